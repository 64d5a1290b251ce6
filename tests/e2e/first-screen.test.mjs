// The start as a user sees it: the main window appears with its first screen
// drawn (the location picker, or Today once a city is chosen) in the user's
// theme, never empty, even on a loaded machine; and the overlay, whose page loads only for a showing, still shows a
// reminder that is due the moment the program starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  Program,
  makeHome,
  pictureSpread,
  screenshot,
  spawnProgram,
  sql,
  waitUntil,
  windowGeometry,
} from './harness.mjs';
import { placeInTheAfternoon } from './fixtures.mjs';

/** Whether a window is a mapped top-level (not the overlay's popup); windows come and go. */
function mappedTopLevel(id) {
  try {
    const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return /Map State: IsViewable/.test(info) && /Override Redirect State: no/.test(info);
  } catch {
    return false;
  }
}

/** X ids of the program's windows named "Quorvel", mapped or not. */
function programWindows() {
  try {
    return execFileSync('xdotool', ['search', '--name', '^Quorvel$'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .trim()
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * Folders whose database holds `theme` as the chosen theme and, when given,
 * `place` as the chosen city.
 */
async function homeWith({ theme, place }) {
  const home = makeHome();
  const first = spawnProgram({ home });
  const database = join(home.dataDir, 'quorvel.db');
  try {
    await waitUntil(() => existsSync(database) && sql(database, "SELECT value FROM meta WHERE key='schema_version'") === '3', {
      what: 'the database',
    });
  } finally {
    first.child.kill();
    await first.exited;
  }
  const settings = JSON.stringify({ theme });
  sql(database, `INSERT INTO settings VALUES('desktop','${settings}','01890a5d-ac96-774b-bcce-b302099a8058',1,NULL);`);
  if (place) {
    const json = JSON.stringify(place).replaceAll("'", "''");
    sql(
      database,
      `INSERT INTO location VALUES('${place.name}','${place.countryCode}',${place.latitude},${place.longitude},
        '${place.timezone}','manual','${json}','01890a5d-ac96-774b-bcce-b302099a8057',1,NULL);`,
    );
  }
  sql(database, 'PRAGMA wal_checkpoint(TRUNCATE);');
  return home;
}

/**
 * Keeps every processor busy twice over, as a loaded machine is, until the
 * returned function stops it (each loop ends by itself after two minutes).
 */
function loadTheMachine() {
  const loops = Array.from({ length: 2 * availableParallelism() }, () =>
    spawn('timeout', ['120', 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore' }),
  );
  return () => loops.forEach((loop) => loop.kill());
}

/** The mean brightness of a picture, from 0 (black) to 1 (white). */
function pictureBrightness(path) {
  return Number(execFileSync('convert', [path, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
}

/** A picture of what the screen shows where the window `id` is. */
function pictureOf(id, name) {
  const { x, y, width, height } = windowGeometry(id);
  const screen = screenshot(`${name}-screen`);
  const path = join(dirname(screen), `${name}.png`);
  execFileSync('convert', [screen, '-crop', `${width}x${height}+${x}+${y}`, '+repage', path]);
  return path;
}

/**
 * Starts the program on a loaded machine and watches the screen from the
 * launch on: the first pictures of its main window, taken as soon as X
 * reports it viewable.
 */
async function picturesOfTheStart(home, name) {
  const stopLoad = loadTheMachine();
  const program = spawnProgram({ home });
  try {
    const pictures = [];
    const deadline = Date.now() + 90000;
    while (pictures.length < 3 && Date.now() < deadline) {
      const main = programWindows().find(mappedTopLevel);
      if (main) pictures.push(pictureOf(main, `${name}-${pictures.length}`));
      else await sleep(10);
    }
    return pictures;
  } finally {
    stopLoad();
    program.child.kill();
    await program.exited;
    home.remove();
  }
}

test('on a loaded machine the main window is on the screen only with its first screen, in its theme', { timeout: 240000 }, async () => {
  const cases = [
    { name: 'first-start-shown', theme: 'dark', dark: true },
    { name: 'with-city-shown', theme: 'light', place: placeInTheAfternoon(), dark: false },
  ];
  for (const c of cases) {
    const pictures = await picturesOfTheStart(await homeWith(c), c.name);
    assert.ok(pictures.length > 0, `${c.name}: the main window never showed`);
    for (const path of pictures) {
      // An empty window, or the screen behind one, is one flat colour; the
      // picker and Today show text, an arch and controls.
      assert.ok(pictureSpread(path) > 0.05, `${c.name}: the window showed empty (${path})`);
      const brightness = pictureBrightness(path);
      assert.equal(brightness < 0.5, c.dark, `${c.name}: the window showed another theme (${path}: ${brightness})`);
    }
  }
});

test('a reminder due at start reaches the overlay, whose page loads after the main page', async () => {
  const place = placeInTheAfternoon();
  const program = await Program.launch({ home: await homeWith({ theme: 'system', place }) });
  try {
    await program.use('main');
    await program.waitFor('nav');
    const drawnAt = await program.execute(
      `return performance.timeOrigin + performance.getEntriesByName('first-screen')[0].startTime;`,
    );
    await program.use('overlay');
    // The overlay's page loads for the showing: its view holds no page before.
    await waitUntil(
      () => program.execute(`return document.querySelector('.pill .main')?.textContent ?? null;`),
      { what: 'the reminder pill' },
    ).then((text) => assert.equal(text, 'Dhuhr time'));
    const overlayStartedAt = await program.execute('return performance.timeOrigin;');
    assert.ok(overlayStartedAt >= drawnAt, `the overlay page started ${drawnAt - overlayStartedAt} ms early`);
    screenshot('reminder-due-at-start');
  } finally {
    await program.close();
  }
});

test('the overlay page is not loaded while nothing is due, and loads ahead of a showing', async () => {
  const program = await Program.launch();
  const overlayUrl = async () => {
    await program.use('overlay');
    const url = await program.session.url();
    await program.use('main');
    return url;
  };
  const overlayShown = () =>
    programWindows().some((id) => {
      try {
        const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
        return /Map State: IsViewable/.test(info) && /Override Redirect State: yes/.test(info);
      } catch {
        return false;
      }
    });
  try {
    await program.waitFor('#app > *');
    // Well past the main page's first screen, and the scheduler thread's passes.
    await sleep(5000);
    assert.doesNotMatch(await overlayUrl(), /overlay\.html$/);

    // A window whose start is 40 seconds away: the page loads before it shows.
    // Published again while waiting: the main page publishes its own (empty)
    // schedule once it has loaded, which may come later.
    const now = Date.now();
    const date = new Date(now).toISOString().slice(0, 10);
    const windows = [{ date, prayer: 'asr', start: now + 40000, displayTime: '15:30', end: now + 3600000, marked: false }];
    const publish = async () =>
      assert.deepEqual(await program.invoke('set_schedule', { windows, options: { locale: 'en', sound: false } }), {
        ok: true,
        value: null,
      });
    await waitUntil(
      async () => {
        await publish();
        return waitUntil(async () => /overlay\.html$/.test(await overlayUrl()), { what: 'the page', timeout: 4000 });
      },
      { what: 'the overlay page to load', interval: 0, timeout: 30000 },
    );
    assert.equal(overlayShown(), false);
    assert.ok(Date.now() < now + 40000, 'the page loaded only once its reminder was due');
    const pill = async () => {
      await program.use('overlay');
      const text = await program.execute(`return document.querySelector('.pill .main')?.textContent ?? null;`);
      await program.use('main');
      return text;
    };
    await waitUntil(
      async () => {
        await publish();
        return pill();
      },
      { what: 'the reminder pill', timeout: 60000, interval: 3000 },
    ).then((text) => assert.equal(text, 'Asr time'));
    assert.ok(Date.now() >= now + 40000, 'the pill showed before its reminder was due');
    await waitUntil(overlayShown, { what: 'the overlay to show' });
  } finally {
    await program.close();
  }
});
