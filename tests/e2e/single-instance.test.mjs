// One running instance per data folder: a second launch hands over and ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Program, alive, spawnProgram, visibleWindows, waitUntil } from './harness.mjs';

let program;
before(async () => {
  program = await Program.launch();
});
after(async () => {
  await program?.close();
});

test('a second launch exits with 0 and brings the first one forward', async () => {
  await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window' });
  assert.deepEqual(await program.invoke('plugin:window|close'), { ok: true, value: null });
  await waitUntil(() => visibleWindows('Quorvel').length === 0, { what: 'the window to hide' });

  // Even when started for the background, as a start at login is.
  const second = spawnProgram({ home: program.home, args: ['--background'] });
  const started = Date.now();
  const { code, signal } = await second.exited;
  assert.equal(signal, null);
  assert.equal(code, 0, second.stderr());
  assert.ok(Date.now() - started < 10000, 'the second launch ends at once');
  assert.doesNotMatch(second.stderr(), /Tray icon|Shortcut|Failed/);

  await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window again' });
  assert.ok(alive(program.pid), 'the first instance runs on');
});

test('a second launch without a runtime folder still finds the first', async () => {
  // The first runs with XDG_RUNTIME_DIR, as in a desktop session; this one
  // without, as a bare login or a cron job might start it.
  assert.deepEqual(await program.invoke('plugin:window|close'), { ok: true, value: null });
  await waitUntil(() => visibleWindows('Quorvel').length === 0, { what: 'the window to hide' });
  const env = { ...program.home.env };
  delete env.XDG_RUNTIME_DIR;
  const second = spawnProgram({ home: { ...program.home, env } });
  const ended = await Promise.race([
    second.exited,
    new Promise((done) => setTimeout(() => done(null), 15000)),
  ]);
  if (ended === null) second.child.kill('SIGKILL');
  assert.ok(ended, `the second launch ran on as an instance of its own:\n${second.stderr()}`);
  assert.equal(ended.code, 0, second.stderr());
  await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window again' });
  assert.ok(alive(program.pid), 'the first instance runs on');
});
