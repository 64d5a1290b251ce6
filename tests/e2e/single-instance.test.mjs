// One running instance per data folder: a second launch hands over and ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import { Program, alive, exitWithin, spawnProgram, visibleWindows, waitUntil } from './harness.mjs';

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
  const ended = await exitWithin(second, 15000);
  assert.ok(ended, `the second launch ran on as an instance of its own:\n${second.stderr()}`);
  assert.equal(ended.code, 0, second.stderr());
  await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window again' });
  assert.ok(alive(program.pid), 'the first instance runs on');
});

test('peers that send nothing and a burst of launches at once', async () => {
  // Connections that never write, as a stuck or hostile program would leave.
  const socket = readFileSync(join(program.home.dataDir, 'quorvel.lock'), 'utf8').split('\n')[0];
  const silent = [];
  for (let i = 0; i < 6; i++) {
    const peer = createConnection(socket);
    peer.on('error', () => {});
    silent.push(peer);
  }
  try {
    // Ten launches at once, as a login that starts the program several times.
    const launches = Array.from({ length: 10 }, () =>
      spawnProgram({ home: program.home, args: ['--background'] }),
    );
    const ended = await Promise.all(launches.map((launch) => exitWithin(launch, 30000)));
    ended.forEach((result, i) => {
      assert.ok(result, `launch ${i} did not end:\n${launches[i].stderr()}`);
      assert.equal(result.signal, null);
      assert.equal(result.code, 0, launches[i].stderr());
      assert.doesNotMatch(launches[i].stderr(), /could not open its data|does not answer/);
    });
    assert.ok(alive(program.pid), 'the first instance runs on');
    assert.equal((await program.invoke('load_state')).ok, true);
  } finally {
    for (const peer of silent) peer.destroy();
  }
});
