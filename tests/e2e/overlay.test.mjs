// The overlay window on the X server: a reminder shows it at the top centre
// of the work area, over the window the user works in, without taking the
// focus, at the size of its pill.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { settings } from './fixtures.mjs';
import {
  Program,
  activeWindow,
  makeHome,
  pictureSpread,
  processTree,
  startPing,
  startTool,
  visibleWindows,
  waitUntil,
  windowGeometry,
} from './harness.mjs';

const MINUTE = 60000;
const PANEL = 30; // a panel along the top of the screen takes this much
const PILL_SURFACE = '23,26,32'; // the overlay's surface colour, #171a20

function workArea() {
  const out = execFileSync('xprop', ['-root', '_NET_WORKAREA'], { encoding: 'utf8' });
  return out.split('=')[1].split(',').slice(0, 4).map(Number);
}

/** The colour of one pixel of a picture, as "r,g,b". */
function pixel(path, x, y) {
  const out = execFileSync('convert', [path, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:'], {
    encoding: 'utf8',
  });
  return out.trim();
}

function overrideRedirect(id) {
  return /Override Redirect State: yes/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }));
}

/**
 * Publishes `windows` until the overlay shows their reminder: the main page
 * publishes its own (empty) schedule once it has loaded, which may come later.
 */
function publishUntilShown(program, windows) {
  return waitUntil(
    async () => {
      const published = await program.invoke('set_schedule', { windows, options: { locale: 'en', sound: false } });
      assert.deepEqual(published, { ok: true, value: null });
      return waitUntil(() => visibleWindows('Quorvel').find(overrideRedirect), { what: 'the overlay', timeout: 3000 });
    },
    { what: 'the overlay', interval: 0 },
  );
}

test('a reminder shows the overlay without taking the focus', async () => {
  const panel = startTool('panel', String(PANEL));
  let other;
  let program;
  try {
    await panel.line(/^panel$/);
    await waitUntil(() => workArea()[1] === PANEL, { what: 'the panel to shrink the work area' });
    program = await Program.launch();

    // Another program's window, where the user works.
    other = spawn('xmessage', ['-geometry', '640x220+320+40', 'Another program, still in use'], {
      stdio: 'ignore',
    });
    const [otherId] = await waitUntil(() => visibleWindows('xmessage').length === 1 && visibleWindows('xmessage'), {
      what: 'the other window',
    });
    execFileSync('xdotool', ['windowactivate', '--sync', otherId]);
    const active = await waitUntil(() => activeWindow() === otherId && otherId, { what: 'the focus' });

    // A window that opened a minute ago: its start reminder falls due at once.
    const now = Date.now();
    const date = new Date(now).toISOString().slice(0, 10);
    const windows = [
      { date, prayer: 'asr', start: now - MINUTE, displayTime: '15:30', end: now + 60 * MINUTE, marked: false },
    ];
    const overlay = await publishUntilShown(program, windows);
    // No window manager handles it, so none can give it the focus.
    assert.equal(activeWindow(), active);

    // The page fits the window to its pill, which the program centres again.
    await program.use('overlay');
    // The pill settled: no size change under way and its web font in (the
    // fallback font lays the text out a few pixels wider until the font is).
    const settledPill = () =>
      waitUntil(
        () =>
          program.execute(`const pill = document.querySelector('.pill');
            if (!pill || document.fonts.status !== 'loaded') return null;
            if (pill.getAnimations().some((a) => a instanceof CSSTransition)) return null;
            const box = pill.getBoundingClientRect();
            return { width: box.width, height: box.height, text: pill.querySelector('.main').textContent };`),
        { what: 'the pill' },
      );
    const pill = await settledPill();
    assert.equal(pill.text, 'Asr time');
    const [, areaTop] = workArea();
    const screenWidth = 1280;
    // The window holds the whole pill in whole pixels.
    const fitting = ({ width: pillWidth, height: pillHeight }) => {
      const width = Math.ceil(pillWidth);
      return {
        x: Math.trunc((screenWidth - width) / 2),
        y: areaTop + 24,
        width,
        height: Math.ceil(pillHeight),
      };
    };
    let expected = fitting(pill);
    // Measured again each time: a font that came in late may still resize it.
    await waitUntil(
      async () => {
        expected = fitting(await settledPill());
        return JSON.stringify(windowGeometry(overlay)) === JSON.stringify(expected);
      },
      { what: 'the overlay to fit its pill' },
    ).catch(() => assert.deepEqual(windowGeometry(overlay), expected));
    assert.equal(activeWindow(), active);

    // Entry animation over, the screen shows the pill's own colour into the
    // window's corners: nothing black around it without a compositing manager.
    await sleep(400);
    const shot = program.screenshot('overlay-over-window');
    assert.ok(pictureSpread(shot) > 0.01);
    const corners = [
      [expected.x, expected.y],
      [expected.x + expected.width - 1, expected.y],
      [expected.x, expected.y + expected.height - 1],
      [expected.x + expected.width - 1, expected.y + expected.height - 1],
    ];
    assert.deepEqual(
      corners.map(([x, y]) => pixel(shot, x, y)),
      corners.map(() => PILL_SURFACE),
    );

    // The showing ends by itself after 12 seconds; the focus never moved.
    await waitUntil(() => !visibleWindows('Quorvel').includes(overlay), {
      what: 'the overlay to hide',
      timeout: 20000,
    });
    assert.equal(activeWindow(), active);
  } finally {
    other?.kill();
    panel.stop();
    await program?.close();
  }
});

test('Ctrl+Alt+P over a reminder confirms on the overlay, which then hides by itself', async () => {
  const program = await Program.launch();
  try {
    const now = Date.now();
    const date = new Date(now).toISOString().slice(0, 10);
    const windows = [
      { date, prayer: 'maghrib', start: now - MINUTE, displayTime: '18:02', end: now + 60 * MINUTE, marked: false },
    ];
    const overlay = await publishUntilShown(program, windows);
    await program.use('overlay');
    await waitUntil(() => program.execute(`return document.querySelector('.pill .main')?.textContent === 'Maghrib time';`), {
      what: 'the reminder pill',
    });
    const reminderSize = windowGeometry(overlay);

    execFileSync('xdotool', ['key', 'ctrl+alt+p']);
    await waitUntil(
      () => program.execute(`return document.querySelector('.pill.confirmed .main')?.textContent === 'Maghrib · May Allah accept it';`),
      { what: 'the confirmation' },
    );
    // The confirmation has no hint line: the window fits the lower pill.
    const confirmed = await waitUntil(
      () => {
        const geometry = windowGeometry(overlay);
        return geometry.height < reminderSize.height && geometry;
      },
      { what: 'the overlay to fit the confirmation' },
    );
    assert.equal(confirmed.y, reminderSize.y);
    program.screenshot('overlay-confirmation');
    await waitUntil(() => !visibleWindows('Quorvel').includes(overlay), {
      what: 'the overlay to hide',
      timeout: 5000,
    });
  } finally {
    await program.close();
  }
});

test('a notification service that never answers holds up neither the overlay nor the windows', async () => {
  // Owns the notification service's name on the session bus and never answers.
  const service = startTool('silent-notifications');
  let program;
  try {
    await service.line(/^notifications$/);
    program = await Program.launch();
    const now = Date.now();
    const date = new Date(now).toISOString().slice(0, 10);
    const asr = { date, prayer: 'asr', start: now - MINUTE, displayTime: '15:30', end: now + 60 * MINUTE, marked: false };
    await publishUntilShown(program, [asr]);

    // Without the overlay, the next reminder falls back to a notification,
    // which reaches the service and stays unanswered.
    await program.use('overlay');
    await program.session.command('DELETE', '/window');
    await program.use('main');
    const maghrib = { ...asr, prayer: 'maghrib', displayTime: '18:02', start: now - MINUTE / 2 };
    await waitUntil(
      async () => {
        const published = await program.invoke('set_schedule', { windows: [asr, maghrib], options: { locale: 'en', sound: true } });
        assert.deepEqual(published, { ok: true, value: null });
        return service.line(/^notify Quorvel\|Maghrib time$/).catch(() => false);
      },
      { what: 'the notification', timeout: 30000, interval: 0 },
    );
    // The service finds the program's icon and settings by its desktop entry.
    await service.line(/^hint desktop-entry com\.quorvel\.desktop$/);

    // The bus would hold a waiting caller for about 25 seconds; the main
    // window answers and draws long before that.
    const answered = await Promise.race([
      program.invoke('load_state').then((reply) => reply.ok),
      sleep(10000).then(() => 'no answer'),
    ]);
    assert.equal(answered, true);
    assert.equal(await program.execute('return document.readyState;'), 'complete');
    program.screenshot('notification-service-hung');
  } finally {
    service.stop();
    await program?.close();
  }
});

test('a language chosen while the overlay is hidden is the one its next reminder shows in', async () => {
  const program = await Program.launch();
  try {
    const arabic = JSON.parse(readFileSync(new URL('../../locales/ar.json', import.meta.url), 'utf8'));
    const now = Date.now();
    const date = new Date(now).toISOString().slice(0, 10);
    const maghrib = { date, prayer: 'maghrib', start: now - MINUTE, displayTime: '18:02', end: now + 60 * MINUTE, marked: false };
    const overlay = await publishUntilShown(program, [maghrib]);
    await program.use('overlay');
    await waitUntil(() => program.execute(`return document.querySelector('.pill .main')?.textContent === 'Maghrib time';`), {
      what: 'the reminder pill',
    });
    // Marked, the confirmation hides the overlay by itself.
    execFileSync('xdotool', ['key', 'ctrl+alt+p']);
    await waitUntil(() => !visibleWindows('Quorvel').includes(overlay), { what: 'the overlay to hide', timeout: 5000 });

    await program.use('main');
    assert.deepEqual(await program.invoke('configure_native', { locale: 'ar' }), { ok: true, value: null });
    const isha = { ...maghrib, prayer: 'isha', displayTime: '19:30', start: Date.now() - MINUTE };
    const published = await program.invoke('set_schedule', { windows: [isha], options: { locale: 'ar', sound: false } });
    assert.deepEqual(published, { ok: true, value: null });
    await program.use('overlay');
    const expected = arabic['overlay.start'].replace('{prayer}', arabic['prayer.isha']);
    const shown = await waitUntil(
      () =>
        program.execute(`const main = document.querySelector('.pill .main');
          return main?.textContent === arguments[0] && { dir: document.documentElement.dir, lang: document.documentElement.lang };`,
        expected),
      { what: `the pill to read ${expected}` },
    );
    assert.deepEqual(shown, { dir: 'rtl', lang: 'ar' });
    // Titled in Arabic now: found by its id.
    const viewable = () => /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', overlay], { encoding: 'utf8' }));
    await waitUntil(viewable, { what: 'the overlay to show' });
    program.screenshot('overlay-language-chosen-while-hidden');
  } finally {
    await program.close();
  }
});

test('deleting all data, an import, a schedule that answers it and the start of a new day each take the reminder off the overlay', async () => {
  const home = makeHome();
  // The program's clock runs this far ahead of the real one.
  const clockFile = join(home.root, 'clock-offset');
  writeFileSync(clockFile, '0');
  home.env.QUORVEL_TEST_CLOCK_FILE = clockFile;
  const program = await Program.launch({ home });
  try {
    const file = {
      version: 1,
      settings: settings(),
      place: null,
      records: {},
      tracking: { days: {}, qada: [], suggestionDismissed: false, comebackShownThrough: null },
    };
    const publish = (windows) => program.invoke('set_schedule', { windows, options: { locale: 'en', sound: false } });
    const cases = [
      ['delete_all_data', 'fajr', () => program.invoke('delete_all_data')],
      ['import_data', 'dhuhr', () => program.invoke('import_data', { payload: file, id: '01900000-0000-7000-8000-000000000001' })],
      // The prayer marked on Today or in the catch-up review: the page
      // publishes its window marked.
      ['a schedule with the prayer marked', 'maghrib', (window) => publish([{ ...window, marked: true }])],
      ['an empty schedule', 'isha', () => publish([])],
      [
        'a new day',
        'asr',
        () => {
          // Five seconds past the next local midnight.
          const now = Date.now();
          const midnight = new Date(now);
          midnight.setHours(24, 0, 5, 0);
          writeFileSync(clockFile, String(midnight.getTime() - now));
          return { ok: true, value: null };
        },
      ],
    ];
    for (const [name, prayer, end] of cases) {
      const now = Date.now();
      const date = new Date(now).toISOString().slice(0, 10);
      const window = { date, prayer, start: now - MINUTE, displayTime: '12:00', end: now + 60 * MINUTE, marked: false };
      const overlay = await publishUntilShown(program, [window]);
      assert.deepEqual(await end(window), { ok: true, value: null }, name);
      // Well before the reminder's own 12 seconds are up, which would find
      // its showing gone.
      await waitUntil(() => !visibleWindows('Quorvel').includes(overlay), { what: `the overlay to hide after ${name}`, timeout: 8000 });
    }
  } finally {
    await program.close();
  }
});

test('a reminder while the web process is stopped holds up no window, and its pill shows once it runs again', async () => {
  const program = await Program.launch();
  const ping = await startPing();
  const webProcess = processTree(program.pid)
    .slice(1)
    .find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
  let stopped = false;
  const stop = (signal) => {
    process.kill(webProcess, signal);
    stopped = signal === 'SIGSTOP';
  };
  try {
    // The overlay's page has not loaded yet: a reminder due in two seconds
    // loads it and shows the window while no page can paint. Published
    // again should the main page's own first schedule have replaced it.
    const { overlay, longest } = await waitUntil(
      async () => {
        const now = Date.now();
        const date = new Date(now).toISOString().slice(0, 10);
        const isha = { date, prayer: 'isha', start: now + 2000, displayTime: '19:30', end: now + 60 * MINUTE, marked: false };
        const published = await program.invoke('set_schedule', { windows: [isha], options: { locale: 'en', sound: false } });
        assert.deepEqual(published, { ok: true, value: null });
        stop('SIGSTOP');
        await ping.read();
        const shown = await waitUntil(() => visibleWindows('Quorvel').find(overrideRedirect), {
          what: 'the overlay',
          timeout: 6000,
        }).catch(() => null);
        if (shown) await sleep(1500);
        const reading = await ping.read();
        stop('SIGCONT');
        return shown && { overlay: shown, longest: reading };
      },
      { what: 'the overlay', interval: 0, timeout: 60000 },
    );
    // The engine, asked for a picture, would wait half a second for one.
    assert.ok(longest < 300, `the main loop went ${longest} ms without answering`);

    await program.use('overlay');
    await waitUntil(() => program.execute(`return document.querySelector('.pill .main')?.textContent === 'Isha time';`), {
      what: 'the reminder pill',
    });
    // The screen shows the pill into the window's corners.
    await waitUntil(
      () => {
        const { x, y, width, height } = windowGeometry(overlay);
        const shot = program.screenshot('overlay-after-stopped-web-process');
        const corners = [[x, y], [x + width - 1, y], [x, y + height - 1], [x + width - 1, y + height - 1]];
        return corners.every(([cx, cy]) => pixel(shot, cx, cy) === PILL_SURFACE);
      },
      { what: 'the pill on the screen' },
    );
  } finally {
    if (stopped) stop('SIGCONT');
    await ping.stop();
    await program.close();
  }
});
