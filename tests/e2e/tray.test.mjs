// The tray icon as a panel sees it: a StatusNotifier item whose menu is
// exported over D-Bus. A stand-in tray host on the session bus plays the panel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  alive,
  makeHome,
  processTree,
  runTool,
  spawnProgram,
  START_TIMEOUT,
  startTool,
  stderrLine,
  stopProgram,
  visibleWindows,
  waitUntil,
} from './harness.mjs';

test('the tray menu opens the main window and quits with code 0', async () => {
  const host = startTool('watch');
  let program;
  try {
    await host.line(/^watching /);
    program = spawnProgram({ args: ['--background'] });
    // The tray comes with the set-up step, once the data are open.
    const [, bus, path] = (await host.line(/^item /, { timeout: START_TIMEOUT })).split(' ');

    const menu = runTool('menu', bus, path);
    assert.deepEqual(menu[0], 'title Quorvel');
    assert.deepEqual(
      menu.slice(1).map((line) => line.replace(/^item \d+ /, '')),
      ['Show Quorvel', 'Mark prayed', 'Quit'],
    );

    // Started in the background: no window until the tray asks for one.
    assert.deepEqual(visibleWindows('Quorvel'), []);
    runTool('click', bus, path, 'Show Quorvel');
    await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window' });

    const processes = processTree(program.child.pid);
    assert.ok(processes.length > 1, 'the program runs web processes');
    runTool('click', bus, path, 'Quit');
    const { code, signal } = await program.exited;
    assert.equal(signal, null);
    assert.equal(code, 0);
    // Its web processes end with it.
    await waitUntil(() => processes.every((pid) => !alive(pid)), { what: 'the web processes to end' });
    assert.doesNotMatch(program.stderr(), /Tray icon unavailable|Failed to setup app/);
  } finally {
    if (program) await stopProgram(program);
    host.stop();
  }
});

test('without a tray host the program says so once and runs on', async () => {
  const program = spawnProgram();
  try {
    await stderrLine(program, /^Tray icon unavailable: /, { timeout: START_TIMEOUT });
    await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window' });
    assert.ok(alive(program.child.pid));
    assert.equal(program.stderr().match(/Tray icon unavailable/g).length, 1);
  } finally {
    await stopProgram(program);
  }
});

test('a picture that cannot be written costs only the picture, said once', async () => {
  // A leftover temporary file that cannot be replaced, as a full or
  // read-only cache folder would leave the program.
  const home = makeHome();
  const leftover = join(home.root, 'cache', 'com.quorvel.desktop', 'tray', 'com.quorvel.desktop-main.png.tmp');
  mkdirSync(leftover, { recursive: true });
  writeFileSync(join(leftover, 'inside'), 'x');
  const host = startTool('watch');
  let program;
  try {
    await host.line(/^watching /);
    program = spawnProgram({ home, args: ['--background'] });
    const [, bus, path] = (await host.line(/^item /, { timeout: START_TIMEOUT })).split(' ');
    await stderrLine(program, /^Tray icon picture unavailable: .*png\.tmp/);
    // The tray and its menu are there, and they work.
    runTool('click', bus, path, 'Show Quorvel');
    await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window' });
    assert.ok(alive(program.child.pid));
    assert.equal(program.stderr().match(/Tray icon picture unavailable/g).length, 1);
    assert.doesNotMatch(program.stderr(), /Failed to setup app/);
  } finally {
    if (program) await stopProgram(program);
    host.stop();
  }
});
