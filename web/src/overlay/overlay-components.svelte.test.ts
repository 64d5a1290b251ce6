import { cleanup, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { overlayHarness, reminderPayload, settle, T0 } from '../../tests/overlay-harness.ts';
import { setLocalePreference } from '../i18n/locale.svelte.ts';
import OverlayApp from './OverlayApp.svelte';
import OverlayPreview, { type PreviewSource } from './OverlayPreview.svelte';

const MINUTE = 60_000;

afterEach(() => {
  cleanup();
  setLocalePreference('en');
});

async function mountApp(onpainted?: () => void) {
  const harness = overlayHarness(setLocalePreference);
  const view = render(OverlayApp, { props: { overlay: harness.overlay, onpainted } });
  await settle();
  const emit = (event: string, payload: unknown) => {
    harness.emit(event, payload);
    flushSync();
  };
  const pill = () => view.container.querySelector<HTMLElement>('.pill');
  return { harness, container: view.container, emit, pill };
}

describe('OverlayApp', () => {
  it('reports its first pill painted once, two frames after it is drawn', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    try {
      const onpainted = vi.fn();
      const { emit } = await mountApp(onpainted);
      const runFrame = () => frames.splice(0).forEach((callback) => callback(0));
      runFrame();
      expect(onpainted).not.toHaveBeenCalled(); // nothing drawn yet: the window stays concealed
      emit('reminder', reminderPayload('asr', 'start', T0, T0 + 60 * MINUTE));
      await settle(); // the fonts are ready
      runFrame();
      expect(onpainted).not.toHaveBeenCalled();
      runFrame();
      expect(onpainted).toHaveBeenCalledTimes(1);
      emit('catch-up', { prayers: ['isha'], locale: 'en' });
      await settle();
      runFrame();
      runFrame();
      expect(onpainted).toHaveBeenCalledTimes(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('draws nothing until an event arrives, then one pill', async () => {
    const { container, emit, pill } = await mountApp();
    expect(container.textContent?.trim()).toBe('');
    emit('reminder', reminderPayload('asr', 'closing', T0 - 95 * MINUTE, T0 + 25 * MINUTE));
    expect(container.querySelectorAll('.pill')).toHaveLength(1);
    expect(pill()?.classList.contains('closing')).toBe(true);
    expect(pill()?.style.getPropertyValue('--accent')).toBe('var(--overlay-sky-asr, var(--overlay-text))');
    expect(pill()?.querySelector('.main')?.textContent).toBe('Only 25m left for Asr');
    expect(pill()?.querySelector('.accent')?.textContent).toBe('25m');
    expect(pill()?.querySelector('[role="status"]')?.textContent).toBe(
      'Only 25m left for Asr · Ctrl Alt P Mark prayed',
    );
  });

  it('counts down every second', async () => {
    const { harness, emit, pill } = await mountApp();
    emit('reminder', reminderPayload('isha', 'repeat', T0 - MINUTE, T0 + 2 * MINUTE));
    expect(pill()?.querySelector('.hint')?.textContent).toContain('2m left');
    harness.advance(61_000);
    flushSync();
    expect(pill()?.querySelector('.hint')?.textContent).toContain('1m left');
  });

  it('shows the catch-up shortcuts as key chips that stay left to right', async () => {
    const { container, emit, pill } = await mountApp();
    emit('catch-up', { prayers: ['isha', 'fajr', 'isha'], locale: 'en' });
    expect(pill()?.querySelector('.main')?.textContent).toBe('Did you pray Isha and Fajr?');
    expect(pill()?.style.getPropertyValue('--accent')).toContain('--overlay-sky-isha');
    const chips = [...container.querySelectorAll('.chip')];
    expect(chips.map((chip) => chip.textContent)).toEqual(['CtrlAltP', 'CtrlAltO']);
    expect(chips.every((chip) => chip.getAttribute('dir') === 'ltr')).toBe(true);

    emit('locale-changed', 'ar');
    expect(document.documentElement.dir).toBe('rtl');
    expect(container.querySelectorAll('.chip[dir="ltr"]')).toHaveLength(2);
    expect(container.querySelector('.hint kbd')?.textContent).toBe('Ctrl');
  });

  it('confirms without hints, as a star over the arch', async () => {
    const { container, emit, pill } = await mountApp();
    emit('reminder', reminderPayload('asr', 'start', T0, T0 + 60 * MINUTE));
    emit('marked', { prayers: ['dhuhr', 'asr'], generation: 2, locale: 'en' });
    await settle();
    flushSync();
    expect(container.querySelectorAll('.pill')).toHaveLength(1);
    expect(pill()?.classList.contains('confirmed')).toBe(true);
    expect(pill()?.classList.contains('closing')).toBe(false);
    expect(pill()?.querySelector('.main')?.textContent).toBe('Dhuhr and Asr · May Allah accept them');
    expect(pill()?.querySelector('.hint')).toBeNull();
    expect(pill()?.querySelector('.star polygon')?.getAttribute('points')?.split(' ')).toHaveLength(16);
  });

  it('shows only the fasting question for a fasting reminder', async () => {
    const { container, emit } = await mountApp();
    emit('reminder', reminderPayload('maghrib', 'fasting', T0, T0 + 60 * MINUTE));
    expect(container.querySelector('.pill')).toBeNull();
    expect(container.querySelector('.fasting strong')?.textContent).toBe('Did you fast today?');
    expect(container.querySelector('.fasting kbd')?.textContent).toBe('Ctrl Alt O');
    expect(container.querySelector('.fasting .review')?.textContent).toBe('Review Ctrl Alt O');
  });
});

describe('OverlayPreview', () => {
  const window = { prayer: 'asr', start: T0, end: T0 + 90 * MINUTE } as const;
  const source = (prayed: boolean, next = true): PreviewSource => ({
    current: { window, date: '2025-03-03' },
    next: next
      ? { window: { prayer: 'maghrib', start: T0 + 90 * MINUTE, end: T0 + 150 * MINUTE }, date: '2025-03-03' }
      : null,
    ramadan: false,
    now: T0 + 30 * MINUTE,
    isPrayed: () => prayed,
  });

  it('previews the open window until it is prayed', () => {
    const open = render(OverlayPreview, { props: { source: source(false) } });
    expect(open.container.querySelector('.main')?.textContent).toBe('Did you pray Asr?');
    expect(open.container.querySelector('.hint')?.textContent).toContain('1h left');
    cleanup();
    for (const shown of [source(true), source(false, false)]) {
      const view = render(OverlayPreview, { props: { source: shown } });
      expect(view.container.querySelector('.pill')).toBeNull();
      cleanup();
    }
  });
});
