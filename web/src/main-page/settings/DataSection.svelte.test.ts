import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { day, LONDON, MAKKAH, record, tracking } from '../../../tests/fixtures.ts';
import { settle } from '../../../tests/store-harness.ts';
import { renderView, type ViewOptions } from '../../../tests/view-harness.ts';
import { nativeSave } from '../../state/data-actions.svelte.ts';
import { buildExport } from '../../state/export-file.ts';
import { normalizeSettings } from '../../state/settings.ts';
import KeyedSettingsView from '../../../tests/KeyedSettingsView.svelte';
import { currentLocale, setLocalePreference } from '../../i18n/format.ts';
import SettingsView from './SettingsView.svelte';

beforeAll(installDomPolyfills);
// Refused files and writes are logged; the tests read what the section shows.
beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const NOON = Date.UTC(2025, 2, 1, 9, 0);
const FAJR = record('2025-02-27', 'fajr');
const FAST = day('2025-02-28');

function renderData(options: Partial<ViewOptions> = {}) {
  return renderView(
    { time: NOON, stored: { records: { '2025-02-27:fajr': FAJR }, tracking: tracking([FAST]) }, ...options },
    ({ store, services, context }) =>
      render(SettingsView, { props: { place: store.place ?? MAKKAH, onback: () => {}, services }, context }),
  );
}

type Screen = Awaited<ReturnType<typeof renderData>>;

const flush = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await settle();
};

/** A valid export of another state: London, one isha record, autostart on. */
const OTHER = buildExport(
  {
    place: LONDON,
    settings: { ...normalizeSettings(null), autostart: true, theme: 'light' },
    records: { '2025-01-10:isha': record('2025-01-10', 'isha') },
    tracking: tracking(),
  },
  { excludeSensitiveStates: false },
);

async function chooseFile(screen: Screen, text: string): Promise<void> {
  const input = screen.view.getByLabelText('Choose a file to import') as HTMLInputElement;
  // jsdom's files cannot read themselves.
  const file = Object.assign(new File([text], 'quorvel.json'), { text: () => Promise.resolve(text) });
  Object.defineProperty(input, 'files', { configurable: true, value: [file] });
  await fireEvent.change(input);
  await flush();
}

const status = (screen: Screen): string | null | undefined => screen.view.queryByRole('status')?.textContent;
const importGroup = (screen: Screen) =>
  screen.view.queryByRole('group', { name: 'Replace all data on this device with this file? This cannot be undone.' });
const deleteGroup = (screen: Screen) =>
  screen.view.queryByRole('group', { name: 'Delete all data on this device? This cannot be undone.' });

describe('export', () => {
  it('offers all the data as quorvel.json, with day details left out when asked', async () => {
    const screen = await renderData();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Export data' }));
    expect(screen.services.download).toHaveBeenCalledOnce();
    const [text, name, type] = screen.services.download.mock.calls[0] ?? [];
    expect([name, type]).toEqual(['quorvel.json', 'application/json']);
    const file = JSON.parse(text ?? '') as { place: unknown; records: unknown; tracking: { days: unknown } };
    expect(file.place).toEqual(MAKKAH);
    expect(file.records).toEqual({ '2025-02-27:fajr': FAJR });
    expect(file.tracking.days).toEqual({ '2025-02-28': FAST });

    await fireEvent.click(screen.view.getByRole('switch', { name: 'Leave day details out' }));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Export data' }));
    const [second] = screen.services.download.mock.calls[1] ?? [];
    expect(JSON.parse(second ?? '')).toMatchObject({ records: { '2025-02-27:fajr': FAJR }, tracking: { days: {} } });
    expect(status(screen)).toBeUndefined();
  });

  it('in the program: names the file it saved, and shows a refusal as a failed export', async () => {
    const screen = await renderData({ desktop: true });
    screen.services.download.mockImplementation(nativeSave(screen.native));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Export data' }));
    await flush();
    expect(status(screen)).toBe('Saved as \u2068/home/user/Downloads/quorvel.json\u2069');
    expect(JSON.parse(screen.native.exports[0] ?? '')).toMatchObject({ version: 1, place: MAKKAH });
    screen.native.failNext('export_data', 'Not a directory');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Export data' }));
    await flush();
    expect(status(screen)).toBe('Export failed. Try again.');
  });
});

describe('export, clicked twice', () => {
  it('in the program: saves one file, the button disabled until it is saved', async () => {
    const screen = await renderData({ desktop: true });
    screen.services.download.mockImplementation(nativeSave(screen.native));
    const release = screen.native.hold('export_data');
    const button = screen.view.getByRole('button', { name: 'Export data' }) as HTMLButtonElement;
    await fireEvent.click(button);
    await fireEvent.click(button);
    expect(button.disabled).toBe(true);
    release();
    await flush();
    expect(screen.native.exports).toHaveLength(1);
    expect(status(screen)).toBe('Saved as \u2068/home/user/Downloads/quorvel.json\u2069');
    expect(button.disabled).toBe(false);
  });
});

describe('import', () => {
  it('refuses a file that is not an export, keeping a pending one', async () => {
    const screen = await renderData();
    await chooseFile(screen, OTHER);
    expect(importGroup(screen)).toBeTruthy();
    await chooseFile(screen, '{"version":2}');
    expect(status(screen)).toBe('Import failed. Check the file and try again.');
    expect(importGroup(screen)).toBeTruthy();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Cancel' }));
    expect(importGroup(screen)).toBeNull();
    expect(screen.store.place).toEqual(MAKKAH);
  });

  it('replaces all data in a plain browser once confirmed', async () => {
    const screen = await renderData();
    await chooseFile(screen, OTHER);
    await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
    await flush();
    expect(status(screen)).toBe('Import complete.');
    expect(importGroup(screen)).toBeNull();
    expect(screen.store.place).toEqual(LONDON);
    expect(Object.keys(screen.store.records)).toEqual(['2025-01-10:isha']);
    expect(screen.store.settings.theme).toBe('light');
    expect(JSON.parse(screen.storage.getItem('quorvel:place') ?? 'null')).toEqual(LONDON);
  });

  it('in the program: the file goes to import_data, then start at login follows it', async () => {
    const screen = await renderData({ desktop: true });
    await chooseFile(screen, OTHER);
    screen.native.failNext('import_data', 'Invalid import');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
    await flush();
    // Refused: nothing changes and the file stays offered.
    expect(status(screen)).toBe('Import failed. Check the file and try again.');
    expect(importGroup(screen)).toBeTruthy();
    expect(screen.store.place).toEqual(MAKKAH);
    await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
    await flush();
    expect(status(screen)).toBe('Import complete.');
    expect(screen.native.place).toEqual(LONDON);
    expect(screen.native.autostart).toBe(true);
  });

  it('in the program: a refused start at login after an import in another language is told in that language', async () => {
    const screen = await renderView(
      { time: NOON, desktop: true, language: { apply: setLocalePreference, current: currentLocale } },
      ({ store, services, context }) =>
        render(KeyedSettingsView, { props: { place: store.place ?? MAKKAH, onback: () => {}, services }, context }),
    );
    try {
      const german = JSON.stringify({
        ...JSON.parse(OTHER),
        settings: { ...JSON.parse(OTHER).settings, locale: 'de' },
      });
      await chooseFile(screen, german);
      screen.native.failNext('set_autostart', 'autostart unavailable');
      await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
      await flush();
      await flush();
      expect(currentLocale()).toBe('de');
      expect(screen.view.getByRole('heading', { name: 'Einstellungen' })).toBeTruthy();
      expect(status(screen)).toBe('Daten importiert, aber der Start bei der Anmeldung konnte nicht geändert werden.');
      expect(screen.native.place).toEqual(LONDON);
    } finally {
      setLocalePreference('en');
    }
  });
});

describe('delete all data', () => {
  it('asks first; cancel hides the question', async () => {
    const screen = await renderData();
    expect(deleteGroup(screen)).toBeNull();
    await fireEvent.click(screen.view.getByRole('button', { name: 'Delete all data' }));
    const group = deleteGroup(screen);
    expect(group?.textContent).toContain('Delete all data on this device? This cannot be undone.');
    const cancel = [...(group?.querySelectorAll('button') ?? [])].find(
      (button) => button.textContent?.trim() === 'Cancel',
    );
    await fireEvent.click(cancel as HTMLButtonElement);
    expect(deleteGroup(screen)).toBeNull();
    expect(screen.storage.getItem('quorvel:place')).not.toBeNull();
    expect(screen.services.reload).not.toHaveBeenCalled();
  });

  it('in a plain browser removes the four sections and reloads', async () => {
    const screen = await renderData();
    screen.storage.setItem('quorvel:other', 'kept');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Delete all data' }));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
    await flush();
    expect([...screen.storage.items.keys()]).toEqual(['quorvel:other']);
    expect(screen.services.reload).toHaveBeenCalledOnce();
  });

  it('in the program turns start at login off, empties the database and reloads', async () => {
    const screen = await renderData({ desktop: true, prepare: (native) => (native.autostart = true) });
    await fireEvent.click(screen.view.getByRole('button', { name: 'Delete all data' }));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
    await flush();
    const calls = screen.native.calls.map((call) => call.command);
    expect(calls.slice(calls.indexOf('set_autostart'))).toEqual(['set_autostart', 'delete_all_data']);
    expect(screen.native.autostart).toBe(false);
    expect(screen.native.place).toBeNull();
    expect(screen.services.reload).toHaveBeenCalledOnce();
  });

  it('a refused deletion says so and does not reload', async () => {
    const screen = await renderData({ desktop: true });
    screen.native.failNext('delete_all_data', 'database is locked');
    await fireEvent.click(screen.view.getByRole('button', { name: 'Delete all data' }));
    await fireEvent.click(screen.view.getByRole('button', { name: 'Confirm' }));
    await flush();
    expect(status(screen)).toBe('Deletion failed. Restart the app and try again.');
    expect(screen.services.reload).not.toHaveBeenCalled();
    expect(screen.native.place).toEqual(MAKKAH);
  });
});
