// The main window's screens as WebKitGTK lays them out, at the window's
// smallest size, in a left-to-right and a right-to-left language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { MAKKAH, saveSection, settings } from './fixtures.mjs';
import { Program, visibleWindows, waitUntil, windowGeometry } from './harness.mjs';

const SMALLEST = { width: 380, height: 600 };

const HOUR = 3600000;

/**
 * Stores the place and the settings, then reloads the page so that it starts
 * from them. The catch-up review is put off for an hour, as its "later" does:
 * else the program asks it by itself as soon as the city's schedule arrives,
 * and its modal dialog would come over the screens at a moment of its own.
 */
async function startWith(program, locale, theme) {
  await saveSection(program, 'place', MAKKAH, '01890a5d-ac96-774b-bcce-b302099a8001');
  await saveSection(
    program,
    'settings',
    settings({ locale, theme, catchUpDeferredUntil: Date.now() + HOUR }),
    '01890a5d-ac96-774b-bcce-b302099a8002',
  );
  await program.session.command('POST', '/refresh', {});
  await program.waitFor('nav .views button');
  assert.equal(await program.execute('return document.documentElement.lang;'), locale);
}

/** Brings the main window to its smallest size and waits until the page has it. */
async function smallestWindow(program) {
  // The overlay's window carries the same name: the main window is the tall one.
  const window = await waitUntil(
    () => visibleWindows('Quorvel').find((id) => windowGeometry(id).height >= SMALLEST.height),
    { what: 'the main window' },
  );
  let size = [];
  // Asked again until the page has it: the window manager may still be
  // placing the window when the first request comes.
  await waitUntil(
    async () => {
      size = await program.execute('return [innerWidth, innerHeight];');
      if (size[0] === SMALLEST.width && size[1] === SMALLEST.height) return true;
      execFileSync('xdotool', ['windowsize', window, String(SMALLEST.width), String(SMALLEST.height)]);
      return false;
    },
    { what: 'the smallest window size', interval: 300 },
  ).catch((error) => {
    throw new Error(`${error.message}; the page is ${size.join(' x ')}`);
  });
}

const showView = (program, index) => program.click(`nav .views button:nth-child(${index + 1})`);

/** The elements of `selector` and below that scroll sideways, as "tag.class: scroll > client". */
const sidewaysScrolling = (program, selector) =>
  program.execute(
    `const root = document.querySelector(arguments[0]);
     return [root, ...root.querySelectorAll('*')]
       .filter((node) => node.scrollWidth > node.clientWidth && getComputedStyle(node).overflowX !== 'visible')
       .map((node) => node.tagName + '.' + node.className + ': ' + node.scrollWidth + ' > ' + node.clientWidth);`,
    selector,
  );

/** WCAG contrast ratio of two opaque colours given as "rgb(r, g, b)". */
function contrast(a, b) {
  const luminance = (colour) => {
    const [r, g, bl] = colour
      .match(/[\d.]+/g)
      .slice(0, 3)
      .map((value) => {
        const c = Number(value) / 255;
        return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

for (const [locale, direction] of [
  ['en', 'ltr'],
  ['ar', 'rtl'],
]) {
  test(`screens at the smallest window in ${locale} (${direction})`, async (t) => {
    const program = await Program.launch();
    try {
      await program.waitFor('#app');
      await startWith(program, locale, 'light');
      assert.equal(await program.execute('return document.documentElement.dir;'), direction);
      await smallestWindow(program);

      await t.test('a view opens at its top after a scrolled one', async () => {
        await showView(program, 2);
        await program.waitFor('details');
        const scrolled = await program.execute(
          `for (const details of document.querySelectorAll('details')) details.open = true;
           const scroller = document.querySelector('.scroll');
           scroller.scrollTop = scroller.scrollHeight;
           return scroller.scrollTop;`,
        );
        assert.ok(scrolled > 200, `Settings scrolled by ${scrolled}`);
        await showView(program, 0);
        await program.waitFor('button.city');
        assert.equal(await program.execute("return document.querySelector('.scroll').scrollTop;"), 0);
        await program.screenshot(`screens-${locale}-today-after-settings`);
      });

      await t.test('the catch-up dialog scrolls only up and down', async () => {
        // A fresh log: every ended prayer of the last days is unanswered.
        // Put off, the review opens with its shortcut.
        execFileSync('xdotool', ['key', 'ctrl+alt+o']);
        await program.waitFor('dialog.catch-up[open] li');
        assert.deepEqual(await sidewaysScrolling(program, 'dialog.catch-up'), []);
        const [left, right] = await program.execute(
          `const box = document.querySelector('dialog.catch-up').getBoundingClientRect();
           return [box.left, box.right];`,
        );
        assert.ok(left >= 0 && right <= SMALLEST.width, `the dialog spans ${left}..${right}`);
        await program.screenshot(`screens-${locale}-catch-up`);
        await program.click('dialog.catch-up .close');
        await waitUntil(() => program.execute("return !document.querySelector('dialog.catch-up').open;"), {
          what: 'the dialog to close',
        });
      });

      await t.test('the active option of a list stands out in the light theme', async () => {
        await showView(program, 2);
        await program.waitFor('details');
        await program.execute(
          `for (const details of document.querySelectorAll('details')) details.open = true;
           document.querySelector('.scroll').scrollTop = 0;`,
        );
        // The list of reminder minutes: its chosen option is the active one.
        const trigger = 'details:nth-of-type(2) button[aria-haspopup="listbox"]';
        await program.click(trigger);
        await program.waitFor('[role="listbox"]:popover-open .option.active');
        const colours = await program.execute(
          `const list = document.querySelector('[role="listbox"]:popover-open');
           const active = list.querySelector('.option.active');
           return [getComputedStyle(list).backgroundColor, getComputedStyle(active).backgroundColor,
                   getComputedStyle(active).color];`,
        );
        const [list, active, text] = colours;
        assert.ok(contrast(active, list) >= 3, `active ${active} on list ${list}: ${contrast(active, list)}`);
        assert.ok(contrast(text, active) >= 4.5, `text ${text} on ${active}: ${contrast(text, active)}`);
        await program.screenshot(`screens-${locale}-active-option`);
      });

      await t.test('the ring of a selected today stays clear of the date below it', async () => {
        await program.execute("document.querySelector('[role=\"listbox\"]:popover-open')?.hidePopover();");
        await showView(program, 1);
        await program.waitFor('button.day.today.selected');
        const gap = await program.execute(
          `const day = document.querySelector('button.day.today.selected');
           const number = day.querySelector('.number');
           const shadows = [...getComputedStyle(number).boxShadow.matchAll(/(-?[\\d.]+)px (-?[\\d.]+)px (-?[\\d.]+)px (-?[\\d.]+)px/g)];
           const reach = Math.max(0, ...shadows.map((match) => Number(match[3]) + Number(match[4])));
           return day.querySelector('.secondary').getBoundingClientRect().top - number.getBoundingClientRect().bottom - reach;`,
        );
        assert.ok(gap >= 0, `the ring reaches ${-gap} px into the date below`);
        await program.screenshot(`screens-${locale}-calendar`);
      });
    } finally {
      await program.close();
    }
  });
}
