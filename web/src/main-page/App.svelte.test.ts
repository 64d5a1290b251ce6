import { cleanup, fireEvent, within } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installDomPolyfills } from '../../tests/dom-polyfills.ts';
import { LONDON, MAKKAH, record, tracking } from '../../tests/fixtures.ts';
import { CITY_ROWS, flush, renderApp } from '../../tests/screen-harness.ts';
import { currentLocale, localize, setLocalePreference } from '../i18n/format.ts';
import { keepTogether } from '../i18n/typeset.ts';
import { buildExport } from '../state/export-file.ts';
import { normalizeSettings } from '../state/settings.ts';
import { cityIndexHeld } from './LocationPicker.svelte';

const catalogue = vi.hoisted(() => ({ load: vi.fn() }));
vi.mock('../cities/load-cities.ts', () => ({ loadCities: () => catalogue.load() }));

beforeAll(installDomPolyfills);
afterEach(cleanup);

// Saturday 1 March 2025, noon in Makkah (09:00 UTC).
const NOON = Date.UTC(2025, 2, 1, 9, 0);

const accentOf = (container: HTMLElement): string | undefined =>
  container.querySelector('main')?.style.getPropertyValue('--accent');

describe('location picker', () => {
  it('shows the error line in place of results when the catalogue cannot be loaded', async () => {
    catalogue.load.mockRejectedValueOnce(new Error('catalogue missing'));
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { view } = await renderApp(NOON);
    await flush();
    expect(view.getByRole('alert').textContent).toBe('Something went wrong. Try again.');
    expect(view.getByRole('searchbox', { name: 'Search for a city' })).toBeTruthy();
    expect(logged).toHaveBeenCalledOnce();
    logged.mockRestore();
  });

  it('first run: the method, start at login and the city; choosing the city shows Today', async () => {
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view, store, native } = await renderApp(NOON);
    expect(view.queryByRole('button', { name: 'Back to today' })).toBeNull();
    expect(view.queryByRole('navigation')).toBeNull();
    const field = view.getByRole('searchbox', { name: 'Search for a city' });
    expect(document.activeElement).toBe(field);
    expect(view.getByRole('button', { name: 'Calculation method' }).textContent).toContain('Country default');
    const autostart = view.getByRole('switch', { name: 'Launch at sign-in' }) as HTMLInputElement;
    expect(autostart.disabled).toBe(true);
    expect(document.getElementById(autostart.getAttribute('aria-describedby') ?? '')?.textContent).toBe(
      'Available in the desktop app',
    );

    await fireEvent.input(field, { target: { value: 'me' } });
    const results = view.getAllByRole('listitem').map((item) => item.textContent);
    expect(results).toEqual(['Mecca Makkah Region, Saudi Arabia', 'Medina Al Madinah Region, Saudi Arabia']);
    await fireEvent.click(view.getByRole('button', { name: /^Mecca/ }));
    await flush();
    expect(store.place?.name).toBe('Mecca');
    expect(native.place).toMatchObject({ id: 104515, method: 'ummAlQura', timezone: 'Asia/Riyadh' });
    expect(view.getByRole('button', { name: 'Change city, currently Mecca' })).toBeTruthy();
    expect(view.getByRole('navigation', { name: 'Main' })).toBeTruthy();
  });

  it('lets the catalogue and its index go once the picker closes, and loads them afresh when it comes back', async () => {
    catalogue.load.mockReset();
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view } = await renderApp(NOON);
    await flush();
    expect(cityIndexHeld()).toBe(true);

    // Chosen: nothing of the page holds the catalogue any more.
    await fireEvent.input(view.getByRole('searchbox'), { target: { value: 'mecca' } });
    await fireEvent.click(view.getByRole('button', { name: /^Mecca/ }));
    await flush();
    expect(cityIndexHeld()).toBe(false);

    // Changing the city later loads it again; leaving the picker lets it go again.
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    await flush();
    expect(catalogue.load).toHaveBeenCalledTimes(2);
    expect(cityIndexHeld()).toBe(true);
    await fireEvent.input(view.getByRole('searchbox'), { target: { value: 'medina' } });
    expect(view.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Medina Al Madinah Region, Saudi Arabia',
    ]);
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    await flush();
    expect(cityIndexHeld()).toBe(false);
  });

  it('reopened while the catalogue still loads, waits for that load instead of starting a second', async () => {
    catalogue.load.mockReset();
    let finish: (rows: typeof CITY_ROWS) => void = () => {};
    catalogue.load.mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view } = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }));
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    await flush();
    expect(catalogue.load).toHaveBeenCalledOnce();
    finish(CITY_ROWS);
    await flush();
    await fireEvent.input(view.getByRole('searchbox'), { target: { value: 'medina' } });
    expect(view.getAllByRole('listitem')).toHaveLength(1);
    // Closed after the load: the catalogue goes.
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    await flush();
    expect(cityIndexHeld()).toBe(false);
  });

  it('a shared load that fails is reported by the open picker and tried again by the next', async () => {
    catalogue.load.mockReset();
    let fail: (error: Error) => void = () => {};
    catalogue.load.mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { view } = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }));
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    fail(new Error('catalogue missing'));
    await flush();
    expect(catalogue.load).toHaveBeenCalledOnce();
    expect(view.getByRole('alert').textContent).toBe('Something went wrong. Try again.');
    expect(cityIndexHeld()).toBe(false);
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    await flush();
    expect(catalogue.load).toHaveBeenCalledTimes(2);
    expect(cityIndexHeld()).toBe(true);
    await fireEvent.input(view.getByRole('searchbox'), { target: { value: 'medina' } });
    expect(view.getAllByRole('listitem')).toHaveLength(1);
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    logged.mockRestore();
  });

  it('says "no city" only for a query of two or more characters', async () => {
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view } = await renderApp(NOON);
    const field = view.getByRole('searchbox');
    await fireEvent.input(field, { target: { value: 'q' } });
    expect(view.queryByText('No city found. Try another spelling.')).toBeNull();
    expect(view.queryByRole('list')).toBeNull();
    await fireEvent.input(field, { target: { value: ' qz ' } });
    expect(view.getByText('No city found. Try another spelling.')).toBeTruthy();
  });

  it('stores a chosen method, and null for the country default', async () => {
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view, store, native } = await renderApp(NOON);
    const trigger = view.getByRole('button', { name: 'Calculation method' });
    const list = view.getByRole('listbox', { hidden: true });
    await fireEvent.keyDown(trigger, { key: 'End' });
    await fireEvent.keyDown(list, { key: 'Enter' });
    await flush();
    expect(store.settings.method).toBe('jafari');
    expect(native.settings).toMatchObject({ method: 'jafari' });
    expect(trigger.textContent).toContain(keepTogether('Jafari (16°, 14°)'));
    await fireEvent.keyDown(trigger, { key: 'Enter' });
    await fireEvent.keyDown(list, { key: 'Home' });
    await fireEvent.keyDown(list, { key: 'Enter' });
    await flush();
    expect(store.settings.method).toBeNull();
    expect(native.settings).toMatchObject({ method: null });
  });

  it('changing the city later: a back button and no first-run choices; back returns to Today', async () => {
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view } = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }));
    await fireEvent.click(view.getByRole('button', { name: 'Change city, currently Mecca' }));
    expect(view.getByRole('heading', { name: 'Choose your city' })).toBeTruthy();
    expect(view.queryByRole('button', { name: 'Calculation method' })).toBeNull();
    expect(view.queryByRole('switch')).toBeNull();
    expect(document.activeElement).toBe(view.getByRole('searchbox'));
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    expect(view.getByRole('button', { name: 'Change city, currently Mecca' })).toBeTruthy();
  });

  it('stays open with the error line when the place cannot be written', async () => {
    catalogue.load.mockResolvedValue(CITY_ROWS);
    const { view, store, native } = await renderApp(NOON);
    native.failNext('save_state', 'Invalid data');
    await fireEvent.input(view.getByRole('searchbox'), { target: { value: 'london' } });
    await fireEvent.click(view.getByRole('button', { name: /^London/ }));
    await flush();
    expect(store.place).toBeNull();
    expect(view.getByRole('searchbox')).toBeTruthy();
    expect(view.getByRole('alert').textContent).toBe('Something went wrong. Try again.');
  });
});

describe('main window shell', () => {
  it('shows only the error line when loading fails', async () => {
    const { view, store } = await renderApp(NOON, (native) => native.failNext('load_state', 'Not allowed'));
    expect(store.ready).toBe(false);
    expect(view.queryByRole('status')).toBeNull();
    expect(view.getByRole('alert').textContent).toBe('Something went wrong. Try again.');
  });

  it('navigates between the three views and marks the current one', async () => {
    const { view } = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }));
    const nav = within(view.getByRole('navigation', { name: 'Main' }));
    const names = nav.getAllByRole('button').map((button) => button.getAttribute('aria-label'));
    expect(names.slice(0, 3)).toEqual(['Today', 'Calendar', 'Settings']);
    expect(nav.getByRole('button', { name: 'Today' }).getAttribute('aria-current')).toBe('page');
    await fireEvent.click(nav.getByRole('button', { name: 'Settings' }));
    expect(nav.getByRole('button', { name: 'Settings' }).getAttribute('aria-current')).toBe('page');
    expect(nav.getByRole('button', { name: 'Today' }).getAttribute('aria-current')).toBeNull();
    await fireEvent.click(view.getByRole('button', { name: 'Back to today' }));
    expect(view.getByRole('button', { name: 'Change city, currently Mecca' })).toBeTruthy();
  });

  it('keeps the body’s theme attribute on the setting and removes it with the root', async () => {
    const { view, native } = await renderApp(NOON, (fake) => (fake.settings = { theme: 'light' }));
    expect(native.settings).toMatchObject({ theme: 'light' });
    expect(document.body.dataset['theme']).toBe('light');
    view.unmount();
    expect(document.body.dataset['theme']).toBeUndefined();
  });

  it('passes the language on once loaded', async () => {
    const { native } = await renderApp(NOON);
    // Once by the store's load, once by the root.
    expect(native.commands().filter((command) => command === 'configure_native')).toHaveLength(2);
    expect(native.locale).toBe('en');
  });

  it('takes the colour of the current prayer, else the next: isha from its start to the next fajr', async () => {
    const { view, store, at } = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }));
    // Noon is between sunrise and dhuhr: nothing open, dhuhr next.
    expect(store.current).toBeNull();
    expect(accentOf(view.container)).toBe('var(--sky-dhuhr)');
    const isha = store.days?.today.windows[4];
    if (!isha) throw new Error('no isha');
    await at(isha.start);
    expect(accentOf(view.container)).toBe('var(--sky-isha)');
    expect(view.container.querySelector('main')?.style.getPropertyValue('--accent-fill')).toBe('var(--fill-isha)');
    await at(isha.end - 1);
    expect(accentOf(view.container)).toBe('var(--sky-isha)');
    await at(isha.end);
    expect(accentOf(view.container)).toBe('var(--sky-fajr)');
  });

  it('offers a new city or the method when the times cannot be calculated, and hides Today', async () => {
    catalogue.load.mockResolvedValue(CITY_ROWS);
    // Oslo near midsummer with "middle of the night": isha and the next fajr meet.
    const { view } = await renderApp(Date.UTC(2025, 5, 20, 12), (native) => {
      native.place = {
        ...MAKKAH,
        name: 'Oslo',
        latitude: 59.91273,
        longitude: 10.74609,
        timezone: 'Europe/Oslo',
        method: 'muslimWorldLeague',
      };
      native.settings = { calculation: { highLatitudeRule: 'middleOfTheNight' } };
    });
    expect(view.getByRole('alert').textContent).toContain('Prayer times are unavailable');
    expect(view.queryByRole('button', { name: /^Change city/ })).toBeNull();
    await fireEvent.click(view.getByRole('button', { name: 'Search for a city' }));
    expect(view.getByRole('heading', { name: 'Choose your city' })).toBeTruthy();
    await fireEvent.click(view.getByRole('button', { name: 'Calculation method' }));
    expect(view.getByRole('heading', { name: 'Settings' })).toBeTruthy();
  });
});

describe('an import that changes the language', () => {
  afterEach(() => setLocalePreference('en'));

  const fileIn = (locale: string): string =>
    buildExport(
      {
        place: LONDON,
        settings: { ...normalizeSettings(null), locale: locale as 'fr' },
        records: { '2025-01-10:isha': record('2025-01-10', 'isha') },
        tracking: tracking(),
      },
      { excludeSensitiveStates: false },
    );

  it.each([
    ['fr', 'Importation terminée.', 'Paramètres'],
    ['ar', 'اكتمل الاستيراد.', 'الإعدادات'],
  ])('shows its outcome in the new language (%s), with no file left pending', async (locale, done, settings) => {
    const { view, store } = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }), {
      language: { apply: setLocalePreference, current: currentLocale },
    });
    await fireEvent.click(view.getByRole('button', { name: 'Settings' }));
    const input = view.getByLabelText('Choose a file to import') as HTMLInputElement;
    const text = fileIn(locale);
    const file = Object.assign(new File([text], 'quorvel.json'), { text: () => Promise.resolve(text) });
    Object.defineProperty(input, 'files', { configurable: true, value: [file] });
    await fireEvent.change(input);
    await flush();
    await fireEvent.click(view.getByRole('button', { name: 'Confirm' }));
    await flush();
    await flush();

    expect(store.place).toEqual(LONDON);
    // Rebuilt in the new language, still on the settings screen.
    expect(view.getByRole('heading', { name: settings })).toBeTruthy();
    expect(view.getByRole('status').textContent).toBe(done);
    // The rebuilt screen keeps the data section open, where the line is.
    expect(view.getByRole('status').closest('details')?.open).toBe(true);
    expect(view.queryByRole('group', { name: localize('data.importConfirm') })).toBeNull();

    // Closing the screen ends the line, as ever.
    await fireEvent.click(view.getByRole('button', { name: localize('nav.today') }));
    await fireEvent.click(view.getByRole('button', { name: localize('nav.settings') }));
    await flush();
    expect(view.getByRole('heading', { name: settings })).toBeTruthy();
    expect(view.queryByRole('status')).toBeNull();
  });
});
