import { describe, expect, it } from 'vitest';
import { overlayHarness, reminderPayload, settle, T0 } from '../../tests/overlay-harness.ts';
import { OVERLAY_EVENTS } from './overlay-state.svelte.ts';

describe('OverlayState: listening and the ticker', () => {
  it('listens to the four events and ticks every second until stopped', async () => {
    const harness = overlayHarness();
    const stop = harness.overlay.start();
    await settle();
    expect(harness.listening()).toEqual([...OVERLAY_EVENTS].sort());
    harness.advance(1000);
    expect(harness.overlay.now).toBe(T0 + 1000);
    stop();
    expect(harness.listening()).toEqual([]);
    expect(harness.stopped()).toBe(true);
  });

  it('stops listening also when stopped before the listeners were registered', async () => {
    const harness = overlayHarness();
    harness.overlay.start()();
    await settle();
    expect(harness.listening()).toEqual([]);
  });
});

describe('OverlayState: the ticker and the window being shown', () => {
  it('does not tick while hidden, and shows a fresh time the moment it is shown', async () => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.emit('reminder', reminderPayload('asr', 'closing', T0, T0 + 3_600_000));
    harness.setVisible(false);
    expect(harness.ticking()).toBe(0);
    harness.advance(45_000);
    expect(harness.overlay.now).toBe(T0);
    harness.setVisible(true);
    // Before the first tick: the countdown is already current.
    expect(harness.overlay.now).toBe(T0 + 45_000);
    expect(harness.overlay.drawn).toMatchObject({ props: { now: T0 + 45_000 } });
    harness.advance(1000);
    expect(harness.overlay.now).toBe(T0 + 46_000);
    expect(harness.ticking()).toBe(1);
  });

  it('starts without a ticker when its window is hidden at load, and never runs two', async () => {
    const harness = overlayHarness();
    harness.setVisible(false);
    harness.overlay.start();
    expect(harness.ticking()).toBe(0);
    harness.setVisible(true);
    harness.setVisible(true); // told twice
    expect(harness.ticking()).toBe(1);
  });

  it('no longer follows the window once stopped', async () => {
    const harness = overlayHarness();
    const stop = harness.overlay.start();
    harness.setVisible(false);
    stop();
    harness.setVisible(true);
    expect(harness.ticking()).toBe(0);
  });
});

describe('OverlayState: events', () => {
  it('shows a reminder with the time of its arrival and its language', async () => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.advance(400); // the ticker has not run since
    harness.emit('reminder', reminderPayload('asr', 'closing', T0, T0 + 3_600_000, 'fr'));
    expect(harness.overlay.drawn).toMatchObject({
      type: 'pill',
      props: { prayer: 'asr', kind: 'closing', now: T0 + 400 },
    });
    expect(harness.locales).toEqual(['fr']);
  });

  it('replaces a reminder by a catch-up question and that by a reminder', async () => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.emit('reminder', reminderPayload('asr', 'start', T0, T0 + 1000));
    harness.emit('catch-up', { prayers: ['isha', 'fajr'], locale: 'en' });
    expect(harness.overlay.reminder).toBeNull();
    expect(harness.overlay.drawn).toMatchObject({
      props: { prayer: 'fajr', kind: 'catchup', prayers: ['isha', 'fajr'] },
    });
    harness.emit('reminder', reminderPayload('maghrib', 'pre', T0, T0 + 1000));
    expect(harness.overlay.prayers).toBeNull();
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'maghrib', kind: 'pre' } });
  });

  it('keeps what it shows when an event cannot be read, and logs it', async () => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.emit('reminder', reminderPayload('asr', 'start', T0, T0 + 1000));
    const shown = harness.overlay.drawn;
    harness.emit('reminder', { kind: 'start' });
    harness.emit('catch-up', { prayers: [] });
    harness.emit('marked', { prayers: ['asr'] });
    harness.emit('locale-changed', 5);
    expect(harness.overlay.drawn).toEqual(shown);
    expect(harness.errors).toHaveLength(4);
  });

  it('switches the language on "locale-changed"', async () => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.emit('locale-changed', 'ar');
    expect(harness.locales).toEqual(['ar']);
  });
});

describe('OverlayState: a language changed while the window is hidden', () => {
  const withoutLocale = (payload: object) => ({ ...payload, locale: undefined });
  const cases: { name: string; then: (harness: ReturnType<typeof overlayHarness>) => void; locales: string[] }[] = [
    {
      name: 'is applied when the window shows',
      then: (harness) => harness.setVisible(true),
      locales: ['de'],
    },
    {
      name: 'is applied before a reminder without a language of its own is drawn',
      then: (harness) => harness.emit('reminder', withoutLocale(reminderPayload('asr', 'start', T0, T0 + 1000))),
      locales: ['de'],
    },
    {
      name: 'gives way to the language a reminder carries',
      then: (harness) => harness.emit('reminder', reminderPayload('asr', 'start', T0, T0 + 1000, 'fr')),
      locales: ['fr'],
    },
    {
      name: 'gives way to the language a confirmation carries, also once shown',
      then: (harness) => {
        harness.emit('marked', { prayers: ['asr'], generation: 1, locale: 'ur' });
        harness.setVisible(true);
      },
      locales: ['ur'],
    },
  ];

  it.each(cases)('$name', async ({ then, locales }) => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.emit('reminder', reminderPayload('asr', 'closing', T0, T0 + 3_600_000));
    harness.setVisible(false);
    harness.locales.length = 0;
    harness.emit('locale-changed', 'ar');
    harness.emit('locale-changed', 'de');
    // Nothing is drawn anew while nobody can see it.
    expect(harness.locales).toEqual([]);
    then(harness);
    expect(harness.locales).toEqual(locales);
  });

  it('is applied once: showing again does not apply it a second time', async () => {
    const harness = overlayHarness();
    harness.overlay.start();
    await settle();
    harness.setVisible(false);
    harness.emit('locale-changed', 'ar');
    harness.setVisible(true);
    harness.setVisible(false);
    harness.setVisible(true);
    expect(harness.locales).toEqual(['ar']);
  });
});

describe('OverlayState: languages whose texts are not loaded yet', () => {
  it('shows an event once its language is in, and the events after it in their turn', async () => {
    const arrivals = new Map<string, () => void>();
    const loaded = new Set(['en']);
    const harness = overlayHarness(undefined, (code) =>
      loaded.has(code) ? null : new Promise<void>((resolve) => arrivals.set(code, () => (loaded.add(code), resolve()))),
    );
    harness.overlay.start();
    await settle();
    harness.emit('reminder', reminderPayload('asr', 'start', T0, T0 + 1000, 'ur'));
    harness.emit('catch-up', { prayers: ['isha'], locale: 'en' });
    await settle();
    expect(harness.overlay.drawn).toBeNull();
    expect(harness.locales).toEqual([]);
    arrivals.get('ur')?.();
    await settle();
    expect(harness.locales).toEqual(['ur', 'en']);
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'isha', kind: 'catchup' } });
    // With nothing waiting, a loaded language shows at once.
    harness.emit('reminder', reminderPayload('fajr', 'start', T0, T0 + 1000, 'ur'));
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'fajr', kind: 'start' } });
  });
});

describe('OverlayState: confirmations', () => {
  it('confirms one prayer, and several as a list coloured for the last', async () => {
    const harness = overlayHarness();
    await harness.overlay.showMarked({ prayers: ['asr'], generation: 3, locale: 'en' });
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'asr', kind: 'confirmation', confirmed: true } });
    await harness.overlay.showMarked({ prayers: ['dhuhr', 'asr', 'isha'], generation: 4, locale: 'en' });
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'isha', kind: 'catchup', confirmed: true } });
    expect(harness.calls).toEqual([]);
  });

  it('ignores a repeated delivery of the same generation', async () => {
    const harness = overlayHarness();
    await harness.overlay.showMarked({ prayers: ['asr'], generation: 3, locale: 'en' });
    const hold = harness.holdRender();
    const repeated = harness.overlay.showMarked({ prayers: ['asr'], generation: 3, locale: 'en' });
    // Not drawn unconfirmed first: the animation does not start over.
    expect(harness.overlay.confirmed).toBe(true);
    hold.render();
    await repeated;
    expect(harness.overlay.confirmed).toBe(true);
  });

  it('draws a newer confirmation unconfirmed once before confirming it', async () => {
    const harness = overlayHarness();
    await harness.overlay.showMarked({ prayers: ['asr'], generation: 3, locale: 'en' });
    const hold = harness.holdRender();
    const next = harness.overlay.showMarked({ prayers: ['maghrib'], generation: 4, locale: 'en' });
    expect(harness.overlay.confirmed).toBe(false);
    hold.render();
    await next;
    expect(harness.overlay.confirmed).toBe(true);
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'maghrib' } });
  });

  it('lets the newest of two quick confirmations win', async () => {
    const harness = overlayHarness();
    await harness.overlay.showMarked({ prayers: ['asr'], generation: 3, locale: 'en' });
    const hold = harness.holdRender();
    const second = harness.overlay.showMarked({ prayers: ['maghrib'], generation: 4, locale: 'en' });
    // Not confirmed any more: the third confirms at once.
    await harness.overlay.showMarked({ prayers: ['isha'], generation: 5, locale: 'en' });
    hold.render();
    await second;
    expect(harness.overlay.drawn).toMatchObject({ props: { prayer: 'isha', confirmed: true } });
  });

  it('asks for a shorter confirmation under reduced motion only', async () => {
    const harness = overlayHarness();
    await harness.overlay.showMarked({ prayers: ['asr'], generation: 3, locale: 'en' });
    harness.reduced = true;
    harness.failCommands('Not allowed');
    await harness.overlay.showMarked({ prayers: ['isha'], generation: 4, locale: 'en' });
    await settle();
    expect(harness.calls).toEqual([{ command: 'reduce_confirmation_motion', args: { generation: 4 } }]);
    expect(harness.errors).toEqual(['Not allowed']);
    expect(harness.overlay.confirmed).toBe(true);
  });

  it('leaves a confirmation for a reminder', async () => {
    const harness = overlayHarness();
    await harness.overlay.showMarked({ prayers: ['dhuhr', 'asr'], generation: 3, locale: 'en' });
    harness.overlay.showReminder(reminderPayload('isha', 'pre', T0 + 1000, T0 + 2000));
    expect(harness.overlay.drawn).toMatchObject({
      props: { prayer: 'isha', kind: 'pre', prayers: [], confirmed: false },
    });
  });
});

describe('OverlayState: the window size', () => {
  it('asks for each new size once, in whole pixels within the bounds', async () => {
    const harness = overlayHarness();
    harness.overlay.resize({ width: 261.3, height: 60 });
    harness.overlay.resize({ width: 261.9, height: 59.5 });
    harness.overlay.resize({ width: 700, height: 60 });
    expect(harness.calls).toEqual([
      { command: 'resize_overlay', args: { width: 262, height: 60 } },
      { command: 'resize_overlay', args: { width: 600, height: 60 } },
    ]);
  });

  it('asks again for a size that was refused', async () => {
    const harness = overlayHarness();
    harness.failCommands('Overlay monitor information unavailable');
    harness.overlay.resize({ width: 300, height: 60 });
    await settle();
    harness.failCommands(null);
    harness.overlay.resize({ width: 300, height: 60 });
    expect(harness.calls).toHaveLength(2);
    expect(harness.errors).toEqual(['Overlay monitor information unavailable']);
  });
});
