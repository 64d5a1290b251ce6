import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { LANGUAGES } from '../../src/i18n/languages.ts';
import { servedPages } from './page-harness.ts';

// The built overlay page as the program runs it: a stand-in for the native
// message handler records the commands, and events are delivered the way the
// native side delivers them, through window.__quorvelEvent.

interface Call {
  command: string;
  args: Record<string, unknown>;
}

declare global {
  interface Window {
    __calls: Call[];
    __quorvelEvent?: (event: string, payload: unknown) => void;
  }
}

const MINUTE = 60_000;

const pages = servedPages();
let page: Page;
let problems: string[];

beforeEach(async () => {
  ({ page, problems } = await pages.openPage());
  await page.setViewportSize({ width: 520, height: 88 });
  await page.addInitScript(() => {
    window.__calls = [];
    const handler = {
      postMessage: (message: string) => {
        window.__calls.push(JSON.parse(message) as Call);
        return Promise.resolve(null);
      },
    };
    Object.assign(window, { webkit: { messageHandlers: { quorvel: handler } } });
  });
  await page.goto(`${pages.server.origin}/overlay.html`);
  await page.waitForFunction(
    () => window.__calls.filter((call) => call.command === 'plugin:event|listen').length === 4,
  );
});

const emit = (event: string, payload: unknown): Promise<void> =>
  page.evaluate(([name, data]) => window.__quorvelEvent?.(name as string, data), [event, payload] as const);

const reminder = (prayer: string, kind: string, start: number, end: number, locale = 'en') => ({
  window: { date: '2025-03-03', prayer, start, displayTime: '12:00', end, marked: false, ramadan: false },
  kind,
  nextAt: end,
  locale,
});

const resizes = (): Promise<Record<string, unknown>[]> =>
  page.evaluate(() => window.__calls.filter((call) => call.command === 'resize_overlay').map((call) => call.args));

/** The pill's box once it has stopped changing size and the last size was reported. */
async function settledBox(selector: string) {
  await page.waitForSelector(selector);
  return page.evaluate(async (target) => {
    const element = document.querySelector(target);
    if (!element) throw new Error(`no ${target}`);
    // Size changes are transitions, which start a frame or two after the
    // content changed (the pill takes its content's size once measured), and
    // the observers report a frame later. Settled: a round of a few frames
    // with no transition that leaves the box as it was.
    const transitions = () => element.getAnimations().filter((animation) => animation instanceof CSSTransition);
    const frames = (count: number): Promise<void> =>
      new Promise((resolve) => (count === 0 ? resolve() : requestAnimationFrame(() => resolve(frames(count - 1)))));
    let last = '';
    for (;;) {
      const running = transitions();
      await Promise.all(running.map((transition) => transition.finished.catch(() => {})));
      await frames(3);
      const rect = element.getBoundingClientRect();
      const box = { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
      if (running.length === 0 && transitions().length === 0 && JSON.stringify(box) === last) return box;
      last = JSON.stringify(box);
    }
  }, selector);
}

describe('the built overlay page in a browser', () => {
  it('draws a reminder pill and asks for a window of exactly its size', async () => {
    const now = Date.now();
    await emit('reminder', reminder('asr', 'closing', now - 95 * MINUTE, now + 25 * MINUTE));
    const box = await settledBox('.pill');
    expect(await page.textContent('.pill .main')).toBe('Only 25m left for Asr');
    expect(await page.textContent('.pill .accent')).toBe('25m');
    // Whole pixels at the window's top left corner: the window can hold it exactly.
    expect(box.x).toBe(0);
    expect(box.y).toBe(0);
    expect(Number.isInteger(box.width) && Number.isInteger(box.height)).toBe(true);
    expect((await resizes()).at(-1)).toEqual({ width: box.width, height: box.height });
    expect(box.width).toBeLessThanOrEqual(440);
    const style = await page.evaluate(() => {
      const pill = getComputedStyle(document.querySelector('.pill') as Element);
      return { background: pill.backgroundColor, radius: pill.borderTopLeftRadius, ring: pill.boxShadow };
    });
    expect(style).toEqual({
      background: 'rgb(23, 26, 32)',
      radius: '22px',
      ring: 'rgb(231, 176, 103) 0px 0px 0px 1px inset',
    });
    expect(problems).toEqual([]);
  });

  it('squares the corners where the window cannot be see-through', async () => {
    await page.addStyleTag({ content: ':root { --window-transparent: 0 }' });
    await emit('reminder', reminder('isha', 'start', Date.now(), Date.now() + 60 * MINUTE));
    await page.waitForSelector('.pill');
    expect(
      await page.evaluate(() => getComputedStyle(document.querySelector('.pill') as Element).borderTopLeftRadius),
    ).toBe('0px');
    await emit('reminder', reminder('isha', 'fasting', Date.now(), Date.now() + 60 * MINUTE));
    await page.waitForSelector('.fasting');
    expect(
      await page.evaluate(() => getComputedStyle(document.querySelector('.fasting') as Element).borderTopLeftRadius),
    ).toBe('0px');
  });

  it('grows and shrinks with its content, reporting each new size', async () => {
    const now = Date.now();
    await emit('reminder', reminder('fajr', 'start', now, now + 60 * MINUTE));
    const small = await settledBox('.pill');
    await emit('catch-up', { prayers: ['isha', 'fajr', 'dhuhr'], locale: 'en' });
    await page.waitForFunction(() => document.querySelector('.pill .main')?.textContent?.startsWith('Did you pray'));
    const large = await settledBox('.pill');
    expect(large.width).toBeGreaterThan(small.width);
    expect((await resizes()).at(-1)).toEqual({ width: large.width, height: large.height });
  });

  it('confirms with an animation that fades the pill out at 1.6 s, or asks to end sooner under reduced motion', async () => {
    await emit('marked', { prayers: ['asr'], generation: 5, locale: 'en' });
    await page.waitForSelector('.pill.confirmed');
    expect(await page.textContent('.pill .main')).toBe('Asr · May Allah accept it');
    const animations = await page.evaluate(() =>
      document
        .querySelector('.pill')
        ?.getAnimations({ subtree: true })
        .filter((animation) => animation instanceof CSSAnimation)
        // Without the prefix that scopes a component's names.
        .map((animation) => [animation.animationName.replace(/^svelte-\w+-/, ''), animation.effect?.getTiming().delay]),
    );
    expect(animations).toEqual(
      expect.arrayContaining([
        ['pill-leave', 1600],
        ['star-in', 0],
        ['check-draw', 140],
        ['band-sweep', 0],
      ]),
    );
    expect(
      (await page.evaluate(() => window.__calls)).some((call) => call.command === 'reduce_confirmation_motion'),
    ).toBe(false);

    // A newer confirmation starts the animation over; the same one again does not.
    const fadeTime = () =>
      page.evaluate(() => {
        const fade = document
          .querySelector('.pill')
          ?.getAnimations()
          .find((animation) => animation instanceof CSSAnimation && animation.animationName.endsWith('pill-leave'));
        return Number(fade?.currentTime ?? -1);
      });
    await page.waitForTimeout(400);
    await emit('marked', { prayers: ['asr'], generation: 5, locale: 'en' });
    expect(await fadeTime()).toBeGreaterThanOrEqual(400);
    await emit('marked', { prayers: ['isha'], generation: 7, locale: 'en' });
    await page.waitForFunction(() => document.querySelector('.pill.confirmed .main')?.textContent?.startsWith('Isha'));
    expect(await fadeTime()).toBeLessThan(300);

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await emit('marked', { prayers: ['maghrib', 'isha'], generation: 6, locale: 'en' });
    await emit('marked', { prayers: ['maghrib', 'isha'], generation: 6, locale: 'en' });
    await page.waitForFunction(() =>
      document.querySelector('.pill .main')?.textContent?.startsWith('Maghrib and Isha'),
    );
    expect(await page.evaluate(() => document.querySelector('.pill')?.getAnimations({ subtree: true }).length)).toBe(0);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('.star') as Element).opacity)).toBe('1');
    expect(
      await page.evaluate(() => window.__calls.filter((call) => call.command === 'reduce_confirmation_motion')),
    ).toEqual([{ command: 'reduce_confirmation_motion', args: { generation: 6 } }]);
  });

  it('turns right to left in Arabic with the keys still in the order Ctrl Alt P', async () => {
    const now = Date.now();
    await emit('reminder', reminder('dhuhr', 'repeat', now - MINUTE, now + 60 * MINUTE));
    await emit('locale-changed', 'ar');
    await page.waitForFunction(() => document.documentElement.dir === 'rtl');
    const keys = await page.evaluate(() =>
      [...document.querySelectorAll('.chip kbd')].map((key) => [key.textContent, key.getBoundingClientRect().x]),
    );
    expect(keys.map(([text]) => text)).toEqual(['Ctrl', 'Alt', 'P']);
    const [ctrl, alt, p] = keys.map(([, x]) => Number(x));
    expect(ctrl).toBeLessThan(alt ?? 0);
    expect(alt).toBeLessThan(p ?? 0);
    expect(await page.textContent('.pill .main')).toContain('الظهر');
  });

  it('fits every pill within the window sizes the program accepts, in every language', async () => {
    const now = Date.now();
    const tooLarge: string[] = [];
    let generation = 0;
    for (const { code: locale } of LANGUAGES) {
      const all = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];
      const events: [string, unknown][] = [
        ['reminder', reminder('maghrib', 'closing', now - 60 * MINUTE, now + 125 * MINUTE, locale)],
        ['reminder', reminder('maghrib', 'repeat', now - 60 * MINUTE, now + 125 * MINUTE, locale)],
        ['reminder', reminder('dhuhr', 'pre', now + 65 * MINUTE, now + 125 * MINUTE, locale)],
        ['catch-up', { prayers: all, locale }],
        ['marked', { prayers: all, generation: ++generation, locale }],
        ['reminder', reminder('maghrib', 'fasting', now, now + 60 * MINUTE, locale)],
      ];
      for (const [event, payload] of events) {
        await emit(event, payload);
        // An event waits for the texts of its language, loaded on first use.
        await page.waitForFunction((code) => document.documentElement.lang === code, locale);
        const box = await settledBox('.pill, .fasting');
        if (box.width > 600 || box.height > 160 || box.width < 80 || box.height < 40) {
          tooLarge.push(`${locale} ${event}: ${box.width} x ${box.height}`);
        }
      }
    }
    expect(tooLarge).toEqual([]);
    expect(problems).toEqual([]);
  });
});

describe('the overlay page outside the program', () => {
  it('previews nothing without a place, and asks nothing', async () => {
    const preview = await pages.browser.context.newPage();
    const errors: string[] = [];
    preview.on('pageerror', (error) => errors.push(error.message));
    await preview.goto(`${pages.server.origin}/overlay.html`);
    await preview.waitForLoadState('networkidle');
    expect(await preview.evaluate(() => document.getElementById('app')?.children.length)).toBe(0);
    expect(errors).toEqual([]);
    await preview.close();
  });
});
