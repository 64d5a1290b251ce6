// The per-user installer with small stand-in trees: what it asks, where it
// writes, that a failure or a signal keeps one whole version installed (and
// passive, starts it), that two installations into one folder take turns,
// and that a passive run waits for the running program before it switches
// versions and starts the new one, the way the old one ran and with no
// signal ignored. A kill at every step: installer-kill.test.mjs. The real
// program's round trip is tests/e2e/update.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  NEW_ICON,
  env,
  holdLock,
  home,
  installed,
  instanceLock,
  leftBeside,
  makeInstaller,
  read,
  root,
  runInstaller,
  startInstaller,
  started,
  wholeVersion,
} from './stand-ins.mjs';

test('asked first, it installs only on yes, and names the program by its place', () => {
  const installer = makeInstaller('1.0.0');
  for (const answer of ['', 'n', 'no thanks']) {
    const refused = runInstaller(installer, [], `${answer}\n`);
    assert.equal(refused.status, 1);
    assert.match(
      refused.stdout,
      new RegExp(`Quorvel 1\\.0\\.0 will be installed for you alone, into ${home}/\\.local`),
    );
    assert.match(refused.stdout, /Nothing was installed\./);
    assert.equal(existsSync(join(home, '.local')), false, `answer "${answer}"`);
  }

  const accepted = runInstaller(installer, [], 'y\n');
  assert.equal(accepted.status, 0, accepted.stderr);
  assert.equal(wholeVersion(), '1.0.0');
  assert.equal(statSync(installed('bin/quorvel')).mode & 0o777, 0o755);
  const entry = read('share/applications/com.quorvel.desktop.desktop');
  assert.match(entry, new RegExp(`^Exec=${installed('bin/quorvel')} %U$`, 'm'));
  assert.match(entry, new RegExp(`^TryExec=${installed('bin/quorvel')}$`, 'm'));
  assert.deepEqual(leftBeside(), []);
  assert.equal(existsSync(join(home, 'started')), false, 'asked, it does not start the program');
});

test('--prefix installs elsewhere, relative to the current folder', () => {
  const installer = makeInstaller('1.0.0');
  const result = spawnSync('sh', [installer, '--prefix', 'apps'], {
    env,
    input: 'y\n',
    cwd: root,
    encoding: 'utf8',
  });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(wholeVersion(join(root, 'apps')), '1.0.0');
  assert.equal(existsSync(join(home, '.local')), false);
});

test('passive, it waits for the running program to end, replaces it and starts the new one', async () => {
  runInstaller(makeInstaller('1.0.0'), [], 'y\n');
  const update = makeInstaller('2.0.0', {
    script: 'test -f "$HOME/old-ended" && echo after > "$HOME/order"',
  });
  // The running version starts the installer and ends a moment later.
  const running = join(root, 'running', 'quorvel');
  mkdirSync(dirname(running));
  writeFileSync(running, `#!/bin/sh\nsh '${update}' --passive &\nsleep 1\ntouch "$HOME/old-ended"\n`);
  chmodSync(running, 0o755);
  execFileSync(running, { env });

  assert.equal(await started(), '2.0.0');
  assert.equal(readFileSync(join(home, 'order'), 'utf8'), 'after\n', 'the new one started after the old one ended');
  assert.equal(wholeVersion(), '2.0.0');
  assert.deepEqual(leftBeside(), []);
  assert.match(
    readFileSync(join(home, '.cache', 'com.quorvel.desktop', 'installer.log'), 'utf8'),
    /Quorvel 2\.0\.0 is installed/,
  );
});

test('passive, it writes its log through no link planted as the program’s cache folder or as the log', async (t) => {
  for (const planted of ['the folder', 'the log']) {
    // Each subtest has a home of its own.
    await t.test(planted, async () => {
      runInstaller(makeInstaller('1.0.0'), [], 'y\n');
      const cache = join(home, '.cache', 'com.quorvel.desktop');
      const elsewhere = join(root, 'elsewhere');
      mkdirSync(elsewhere);
      if (planted === 'the folder') {
        mkdirSync(dirname(cache), { recursive: true });
        symlinkSync(elsewhere, cache);
      } else {
        mkdirSync(cache, { recursive: true });
        symlinkSync(join(elsewhere, 'installer.log'), join(cache, 'installer.log'));
      }
      const result = runInstaller(makeInstaller('2.0.0'), ['--passive']);
      assert.equal(result.status, 0, result.stderr);
      assert.equal(await started(), '2.0.0');
      assert.deepEqual(readdirSync(elsewhere), [], 'nothing written through the link');
    });
  }
});

test('the program an installation starts ignores no signal, whatever the installer’s parent ignored', async (t) => {
  const cases = [
    {
      name: 'the new version',
      make: () => makeInstaller('2.0.0'),
      status: 0,
      started: '2.0.0',
    },
    {
      name: 'the installed version again, after a failure',
      make: () => {
        const installer = makeInstaller('2.0.0');
        truncateSync(installer, statSync(installer).size - 50);
        return installer;
      },
      status: 1,
      started: '1.0.0',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      runInstaller(makeInstaller('1.0.0'), [], 'y\n');
      // Ignored signals outlive exec: so an older program left them.
      const run = spawnSync('sh', ['-c', `trap '' HUP INT QUIT TERM; exec sh "$0" --passive`, c.make()], {
        env,
        encoding: 'utf8',
      });
      assert.equal(run.status, c.status, run.stderr);
      assert.equal(await started(), c.started);
      assert.equal(readFileSync(join(home, 'ignored'), 'utf8').trim(), '0000000000000000');
    });
  }
});

test('a failure leaves the installed version whole, says so, and passive, starts that version again', async (t) => {
  const failures = [
    {
      name: 'the program cannot be written beside the old one',
      make: () => {
        mkdirSync(installed('bin/.quorvel.quorvel-new/taken'), {
          recursive: true,
        });
        return makeInstaller('2.0.0');
      },
      left: () => [installed('bin/.quorvel.quorvel-new')],
      message: /cannot be written/,
    },
    {
      // Part-way through: the new version's other files would be in place.
      name: 'a folder stands where one of the new version’s files goes',
      make: () => {
        mkdirSync(join(installed(NEW_ICON), 'taken'), { recursive: true });
        return makeInstaller('2.0.0', { extra: [NEW_ICON] });
      },
      left: () => [],
      message: /cannot be written/,
    },
    {
      name: 'the installer is cut short',
      make: () => {
        const installer = makeInstaller('2.0.0');
        truncateSync(installer, statSync(installer).size - 50);
        return installer;
      },
      left: () => [],
      message: /damaged/,
    },
  ];
  for (const { name, make, left, message } of failures) {
    await t.test(name, async () => {
      rmSync(join(home, '.local'), { recursive: true, force: true });
      rmSync(join(home, 'started'), { force: true });
      runInstaller(makeInstaller('1.0.0'), [], 'y\n');
      const installer = make();

      const asked = runInstaller(installer, [], 'y\n');
      assert.equal(asked.status, 1);
      assert.equal(wholeVersion(), '1.0.0');
      assert.match(asked.stderr, message);
      assert.match(asked.stderr, /unchanged/);

      const passive = runInstaller(installer, ['--passive']);
      assert.equal(passive.status, 1);
      assert.equal(await started(), '1.0.0', 'the installed version starts again');
      assert.equal(wholeVersion(), '1.0.0');
      assert.deepEqual(leftBeside(), left());
    });
  }
});

test('two installations into one folder take turns, and each leaves one whole version', async (t) => {
  for (const over of ['1.0.0', null]) {
    await t.test(over ? `over ${over}` : 'into an empty folder', async () => {
      rmSync(join(home, '.local'), { recursive: true, force: true });
      if (over) runInstaller(makeInstaller(over), [], 'y\n');
      mkdirSync(join(home, '.local'), { recursive: true });
      // A third installation holds the folder while both start.
      const release = await holdLock(join(home, '.local'));
      const runs = ['2.0.0', '3.0.0'].map((version) => startInstaller(makeInstaller(version), [], 'y\n'));
      for (const run of runs) await run.said(/Another installation into .* is running: waiting for it to end/);
      assert.equal(wholeVersion(), over);
      assert.deepEqual(leftBeside(), []);
      await release();

      for (const run of runs) {
        const { status, stderr } = await run.done;
        assert.equal(status, 0, stderr);
        assert.doesNotMatch(stderr, /unchanged/);
      }
      // Whichever came last, every file is of its version.
      assert.ok(['2.0.0', '3.0.0'].includes(wholeVersion()));
      assert.deepEqual(leftBeside(), []);
    });
  }
});

test('passive, it switches nothing while the running Quorvel holds its instance lock, then starts the new version the way the old one ran', async () => {
  runInstaller(makeInstaller('1.0.0'), [], 'y\n');
  const release = await holdLock(instanceLock());
  const run = startInstaller(makeInstaller('2.0.0'), ['--passive', '--background']);
  await run.said(/Waiting for the running Quorvel to end/);
  // However long the old one takes to end.
  for (let second = 0; second < 45; second += 1) {
    await sleep(1000);
    assert.equal(wholeVersion(), '1.0.0', `after ${second + 1} s`);
    assert.equal(existsSync(join(home, 'started')), false, 'nothing starts while the old one runs');
  }
  assert.equal(run.child.exitCode, null, 'still waiting');
  await release();
  assert.equal((await run.done).status, 0);
  assert.equal(await started(), '2.0.0 --background');
  assert.equal(wholeVersion(), '2.0.0');
  assert.match(
    readFileSync(join(home, '.cache', 'com.quorvel.desktop', 'installer.log'), 'utf8'),
    /Waiting for the running Quorvel to end/,
  );
});

test('passive and ended by a signal before it starts anything, it starts the installed version again', async (t) => {
  const cases = [
    { signal: 'SIGTERM', args: ['--passive'], status: 143, started: '1.0.0' },
    {
      signal: 'SIGINT',
      args: ['--passive', '--background'],
      status: 130,
      started: '1.0.0 --background',
    },
    { signal: 'SIGHUP', args: ['--passive'], status: 129, started: '1.0.0' },
  ];
  for (const c of cases) {
    await t.test(c.signal, async () => {
      rmSync(join(home, '.local'), { recursive: true, force: true });
      rmSync(join(home, 'started'), { force: true });
      runInstaller(makeInstaller('1.0.0'), [], 'y\n');
      // The old Quorvel is still ending when the signal comes.
      const release = await holdLock(instanceLock());
      const run = startInstaller(makeInstaller('2.0.0'), c.args);
      await run.said(/Waiting for the running Quorvel to end/);
      run.child.kill(c.signal);
      await sleep(300);
      assert.equal(existsSync(join(home, 'started')), false, 'not while the old one runs');
      await release();

      const { status, stderr } = await run.done;
      assert.equal(status, c.status, stderr);
      assert.equal(await started(), c.started);
      assert.equal(wholeVersion(), '1.0.0');
      assert.deepEqual(leftBeside(), []);
    });
  }
});
