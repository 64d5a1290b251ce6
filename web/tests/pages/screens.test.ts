import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MAKKAH } from '../fixtures.ts';
import { openMainPage, servedPages } from './page-harness.ts';

// Layout, contrast, focus and touch sizes of the main page's screens in
// Chromium, at the main window's smallest size.

// Friday 7 March 2025, 13:00 in Makkah: the prayers of the three days before
// and today's fajr wait in the catch-up review.
const FRIDAY_AFTERNOON = new Date('2025-03-07T10:00:00Z');
const SMALLEST_WINDOW = { width: 380, height: 600 };

const pages = servedPages();
let page: Page;
let problems: string[];

beforeEach(async () => {
  ({ page, problems } = await pages.openPage());
  await page.setViewportSize(SMALLEST_WINDOW);
});

afterEach(() => {
  expect(problems).toEqual([]);
});

async function load(sections: Record<string, unknown>): Promise<void> {
  await page.clock.setFixedTime(FRIDAY_AFTERNOON);
  await openMainPage(page, pages.server.origin, { place: MAKKAH, ...sections }, 'nav');
}

/** The navigation bar's buttons in their order: today, calendar, settings (named in any language). */
const navButton = (index: 0 | 1 | 2) => page.locator('nav .views button').nth(index);

async function openAllSections(): Promise<void> {
  // Settings loads when first opened: wait for its sections.
  await page.locator('details > summary').first().waitFor();
  const closed = page.locator('details:not([open]) > summary');
  while ((await closed.count()) > 0) await closed.first().click();
}

const focused = (): Promise<string> =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'the page';
    return active.getAttribute('aria-label') ?? active.textContent?.trim() ?? active.tagName;
  });

/** WCAG contrast ratio of two opaque colours as the browser computed them ("rgb(r, g, b)"). */
function contrast(a: string, b: string): number {
  const luminance = (colour: string): number => {
    const channels =
      colour
        .match(/[\d.]+/g)
        ?.slice(0, 3)
        .map(Number) ?? [];
    if (channels.length !== 3 || /rgba\(.*,\s*0(\.\d+)?\)$/.test(colour)) throw new Error(`not opaque: ${colour}`);
    const [r = 0, g = 0, b = 0] = channels.map((value) => {
      const c = value / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

describe('the catch-up dialog at the smallest window', () => {
  it.each(['en', 'fr', 'ar', 'ur'])('scrolls its questions only up and down (%s)', async (locale) => {
    await load({ settings: { locale } });
    await page.locator('button.chip').click();
    const dialog = page.locator('dialog.catch-up');
    await dialog.waitFor();
    const overflow = await dialog.evaluate((element) =>
      [element, ...element.querySelectorAll('*')]
        .filter((node) => node.scrollWidth > node.clientWidth && getComputedStyle(node).overflowX !== 'visible')
        .map((node) => `${node.tagName}.${node.className}: ${node.scrollWidth} > ${node.clientWidth}`),
    );
    expect(overflow).toEqual([]);
    // The questions do scroll: the list is longer than the window.
    expect(await dialog.locator('.body').evaluate((body) => body.scrollHeight > body.clientHeight)).toBe(true);
    const box = await dialog.boundingBox();
    expect(box && box.x >= 0 && box.x + box.width <= SMALLEST_WINDOW.width).toBe(true);
  });
});

describe('switching views', () => {
  it.each([
    ['Today', 0],
    ['Calendar', 1],
  ] as const)('opens %s at its top after a scrolled Settings', async (_name, index) => {
    await load({});
    await navButton(2).click();
    await openAllSections();
    const scroller = page.locator('.scroll');
    await scroller.evaluate((element) => (element.scrollTop = element.scrollHeight));
    expect(await scroller.evaluate((element) => element.scrollTop)).toBeGreaterThan(200);
    await navButton(index).click();
    expect(await scroller.evaluate((element) => element.scrollTop)).toBe(0);
  });
});

describe('the active option of a list', () => {
  it.each(['light', 'dark'])('stands out from the list in the %s theme, its text readable', async (theme) => {
    await load({ settings: { theme } });
    await navButton(2).click();
    await page.locator('summary', { hasText: 'Reminders' }).click();
    const trigger = page.getByRole('button', { name: 'Reminder before prayer', exact: true });
    await trigger.focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const colours = await page.getByRole('listbox', { name: 'Reminder before prayer' }).evaluate((list) => {
      const active = list.querySelector('.option.active');
      const other = list.querySelector('.option:not(.active)');
      if (!active || !other) throw new Error('no active option');
      return {
        list: getComputedStyle(list).backgroundColor,
        active: getComputedStyle(active).backgroundColor,
        text: getComputedStyle(active).color,
        other: getComputedStyle(other).backgroundColor,
      };
    });
    expect(colours.other).toBe('rgba(0, 0, 0, 0)');
    expect(contrast(colours.active, colours.list)).toBeGreaterThanOrEqual(3);
    expect(contrast(colours.text, colours.active)).toBeGreaterThanOrEqual(4.5);
  });
});

describe('the keyboard focus stays in place', () => {
  it('moves on to the next question after an answer, and to the close button after the last', async () => {
    const record = {
      id: '0195520a-b000-7000-8000-000000000001',
      date: '2025-03-04',
      prayer: 'isha',
      status: 'on_time',
      updatedAt: 1_740_000_000_000,
      deletedAt: null,
    };
    await load({ settings: { focusPrayers: ['isha'] }, records: { '2025-03-04:isha': record } });
    await page.locator('button.chip').click();
    const dialog = page.getByRole('dialog', { name: 'Catch up' });
    await dialog.getByRole('button', { name: 'Not prayed' }).first().click();
    await expect.poll(() => dialog.locator('li').count()).toBe(1);
    await expect.poll(focused).toBe('Not prayed');
    // The keyboard answers the next one from where the focus went.
    await page.keyboard.press('Enter');
    await dialog.getByText('All caught up').waitFor();
    await expect.poll(focused).toBe('Dismiss');
  });

  it('passes to the other button when a time adjustment reaches its bound', async () => {
    const adjustments = { fajr: 29, sunrise: 0, dhuhr: 0, asr: 0, maghrib: -29, isha: 0 };
    await load({ settings: { calculation: { adjustments } } });
    await navButton(2).click();
    await page.locator('summary', { hasText: 'Prayer times' }).click();
    await page.getByRole('button', { name: 'Fajr: Increase' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('group', { name: 'Fajr' }).getByText('+30').waitFor();
    await expect.poll(focused).toBe('Fajr: Decrease');
    await page.getByRole('button', { name: 'Maghrib: Decrease' }).click();
    await page.getByRole('group', { name: 'Maghrib' }).getByText('-30').waitFor();
    await expect.poll(focused).toBe('Maghrib: Increase');
  });

  it('returns to the city button after Back from the city picker', async () => {
    await load({});
    await page.getByRole('button', { name: 'Change city, currently Mecca' }).click();
    await page.getByRole('button', { name: 'Back to today' }).click();
    await expect.poll(focused).toBe('Change city, currently Mecca');
  });
});

describe('touch sizes', () => {
  it.each([
    ['the catch-up chip', 'button.chip'],
    ['the city button', 'button.city'],
  ])('%s is at least 44 px high and wide', async (_name, selector) => {
    await load({});
    const box = await page.locator(selector).boundingBox();
    expect(box?.height).toBeGreaterThanOrEqual(44);
    expect(box?.width).toBeGreaterThanOrEqual(44);
  });
});

describe('the calendar', () => {
  it.each(['en', 'ar'])('keeps the ring of a selected today clear of the date below it (%s)', async (locale) => {
    await load({ settings: { locale } });
    await navButton(1).click();
    const gap = await page.locator('button.day.today.selected').evaluate((day) => {
      const number = day.querySelector('.number');
      const secondary = day.querySelector('.secondary');
      if (!number || !secondary) throw new Error('no day parts');
      // The ring is a box shadow: its reach is the largest spread plus blur.
      const reach = Math.max(
        0,
        ...[...getComputedStyle(number).boxShadow.matchAll(/(-?[\d.]+)px (-?[\d.]+)px (-?[\d.]+)px (-?[\d.]+)px/g)].map(
          (match) => Number(match[3]) + Number(match[4]),
        ),
      );
      return secondary.getBoundingClientRect().top - (number.getBoundingClientRect().bottom + reach);
    });
    expect(gap).toBeGreaterThanOrEqual(0);
  });
});

describe('the light theme', () => {
  /** The contrast of an element's text with what lies behind it, its translucent backgrounds laid over each other. */
  const textContrast = (selector: string): Promise<number> =>
    page
      .locator(selector)
      .first()
      .evaluate((element) => {
        // Colours such as color-mix() results are written "color(srgb r g b / a)" with channels 0..1.
        const parse = (colour: string): [number, number, number, number] => {
          const values = (colour.match(/[\d.]+/g) ?? []).map(Number);
          const scale = colour.startsWith('color(') ? 255 : 1;
          return [(values[0] ?? 0) * scale, (values[1] ?? 0) * scale, (values[2] ?? 0) * scale, values[3] ?? 1];
        };
        const over = (top: number[], bottom: number[]): number[] =>
          [0, 1, 2].map((i) => (top[i] ?? 0) * (top[3] ?? 1) + (bottom[i] ?? 0) * (1 - (top[3] ?? 1))).concat(1);
        const layers: number[][] = [];
        for (let node: Element | null = element; node; node = node.parentElement) {
          const colour = parse(getComputedStyle(node).backgroundColor);
          if (colour[3] > 0) layers.push(colour);
          if (colour[3] >= 1) break;
        }
        const behind = layers.reverse().reduce((below, layer) => over(layer, below), [255, 255, 255, 1]);
        const text = over(parse(getComputedStyle(element).color), behind);
        const luminance = (colour: number[]): number => {
          const [r = 0, g = 0, b = 0] = colour.map((value) => {
            const c = value / 255;
            return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const [light, dark] = [luminance(text), luminance(behind)].sort((x, y) => y - x) as [number, number];
        return (light + 0.05) / (dark + 0.05);
      });

  it('keeps small text at 4.5:1 or more on tints of its own colour', async () => {
    await load({ settings: { theme: 'light' } });
    const found: Record<string, number> = { 'the catch-up count': await textContrast('.chip .num') };
    // The current row takes the colour of its prayer: each of the five.
    for (const prayer of ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha']) {
      await page
        .locator('main')
        .evaluate((main, name) => main.style.setProperty('--accent', `var(--sky-${name})`), prayer);
      found[`the current ${prayer} row`] = await textContrast('.row.current .name');
    }
    await navButton(1).click();
    await page.locator('[data-date="2025-03-01"]').click();
    found['the "Ramadan begins" chip'] = await textContrast('.events li');
    for (const [what, ratio] of Object.entries(found)) expect(ratio, what).toBeGreaterThanOrEqual(4.5);
  });
});

describe('graphical marks', () => {
  /** The contrast of a colour property of `selector` with the background of the nearest element behind it that has one. */
  const markContrast = (selector: string, property: 'stroke' | 'borderTopColor'): Promise<number> =>
    page
      .locator(selector)
      .first()
      .evaluate((element, name) => {
        // Colours such as color-mix() results are written "color(srgb r g b)" with channels 0..1.
        const parse = (colour: string): number[] => {
          const values = (colour.match(/[\d.]+/g) ?? []).map(Number);
          const scale = colour.startsWith('color(') ? 255 : 1;
          return [0, 1, 2].map((i) => (values[i] ?? 0) * scale);
        };
        let behind: Element | null = element.parentElement;
        while (behind && getComputedStyle(behind).backgroundColor === 'rgba(0, 0, 0, 0)') behind = behind.parentElement;
        const luminance = (colour: number[]): number => {
          const [r = 0, g = 0, b = 0] = colour.map((value) => {
            const c = value / 255;
            return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const mark = parse(getComputedStyle(element)[name]);
        const ground = parse(getComputedStyle(behind ?? document.body).backgroundColor);
        const [light, dark] = [luminance(mark), luminance(ground)].sort((x, y) => y - x) as [number, number];
        return (light + 0.05) / (dark + 0.05);
      }, property);

  it.each(['light', 'dark'])('stand at 3:1 from what is behind them in the %s theme', async (theme) => {
    await load({ settings: { theme } });
    const found: Record<string, number> = {
      "the arch's part still to come": await markContrast('svg.arch .track', 'stroke'),
    };
    await page.locator('button.chip').click();
    await page.locator('dialog.catch-up[open] li').first().waitFor();
    found['the outline of "Not prayed"'] = await markContrast(
      'dialog.catch-up .answers button:not(.primary)',
      'borderTopColor',
    );
    for (const [what, ratio] of Object.entries(found)) expect(ratio, what).toBeGreaterThanOrEqual(3);
  });
});

describe('targets of 44 px', () => {
  it('are the options of a list, the links of About and the close button of the catch-up dialog in Malay', async () => {
    await load({ settings: { locale: 'ms' } });
    await page.locator('button.chip').click();
    const close = await page.locator('dialog.catch-up .close').boundingBox();
    await page.locator('dialog.catch-up .close').click();
    await navButton(2).click();
    await openAllSections();
    await page.locator('details:nth-of-type(2) button[aria-haspopup="listbox"]').click();
    const options = await page
      .locator('[role="listbox"]:popover-open [role="option"]')
      .evaluateAll((list) => list.map((option) => option.getBoundingClientRect().height));
    await page.keyboard.press('Escape');
    const links = await page
      .locator('details.about a')
      .evaluateAll((list) => list.map((link) => link.getBoundingClientRect().height));
    expect(Math.min(close?.width ?? 0, close?.height ?? 0)).toBeGreaterThanOrEqual(44);
    expect(options.length).toBeGreaterThan(0);
    expect(Math.min(...options)).toBeGreaterThanOrEqual(44);
    expect(links.length).toBeGreaterThan(0);
    expect(Math.min(...links)).toBeGreaterThanOrEqual(44);
  });
});
