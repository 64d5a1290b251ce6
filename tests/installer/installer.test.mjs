// The per-user installer with small stand-in trees: what it asks, where it
// writes, that a failure or a signal keeps the installed version whole and
// runnable, that two installations into one folder take turns, and that a
// passive run waits for the running program before it starts the new one,
// the way the old one ran. The real program's round trip is
// tests/e2e/update.test.mjs.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  truncateSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const source = process.env.QUORVEL_SOURCE_DIR;
const body = join(source, 'installer/installer.sh.in');
const maker = join(source, 'installer/make_installer.sh');
const arch = execFileSync('uname', ['-m'], { encoding: 'utf8' }).trim();

let root;
let home;
let env;

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), 'quorvel-installer-'));
  home = join(root, 'home');
  mkdirSync(home);
  env = {
    ...process.env,
    HOME: home,
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, 'data'),
  };
  delete env.APPDATA;
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

/**
 * An installer of `version` whose program, when started, writes
 * "<version> <arguments>" to ~/started (after `script`, if any).
 */
function makeInstaller(version, script = '') {
  const tree = join(root, `tree-${version}`);
  const files = {
    'bin/quorvel': `#!/bin/sh\n${script}\necho "${version} $*" > "$HOME/started"\n`,
    'share/applications/com.quorvel.desktop.desktop':
      '[Desktop Entry]\nName=Quorvel\nExec=quorvel %U\nTryExec=quorvel\n',
    'share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg': `<svg>${version}</svg>\n`,
  };
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(tree, path)), { recursive: true });
    writeFileSync(join(tree, path), text);
  }
  chmodSync(join(tree, 'bin/quorvel'), 0o755);
  const installer = join(root, `quorvel-${version}.run`);
  execFileSync('sh', [maker, body, tree, version, arch, installer]);
  return installer;
}

const installed = (path) => join(home, '.local', path);
const read = (path) => readFileSync(installed(path), 'utf8');

function runInstaller(installer, args = [], input = '') {
  return spawnSync('sh', [installer, ...args], {
    env,
    input,
    encoding: 'utf8',
  });
}

/** Files and folders the installer left beside the installed ones. */
function leftBeside() {
  const out = execFileSync(
    'find',
    [join(home, '.local'), '-name', '*.quorvel-new', '-o', '-name', '.quorvel-install.*'],
    {
      encoding: 'utf8',
    },
  );
  return out.split('\n').filter(Boolean);
}

/** An installer run that goes on while the test does: { child, done (its { status, signal, stderr }), said(pattern) }. */
function startInstaller(installer, args = [], input = '') {
  const child = spawn('sh', [installer, ...args], {
    env,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (text) => (stderr += text));
  child.stdin.end(input);
  const done = new Promise((resolve) => child.on('close', (status, signal) => resolve({ status, signal, stderr })));
  const said = async (pattern) => {
    for (let i = 0; i < 200 && !pattern.test(stderr); i += 1) await sleep(50);
    assert.match(stderr, pattern);
  };
  return { child, done, said };
}

/** Holds a lock (flock) on `path` until the returned function is called, as another process would. */
async function holdLock(path) {
  const holder = spawn('flock', [path, 'sh', '-c', 'echo held; read line'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  return async () => {
    holder.stdin.end();
    await new Promise((resolve) => holder.once('close', resolve));
  };
}

/** The instance lock of a running Quorvel of this home. */
const instanceLock = () => {
  mkdirSync(join(home, 'data', 'Quorvel'), { recursive: true });
  return join(home, 'data', 'Quorvel', 'quorvel.lock');
};

async function started() {
  const path = join(home, 'started');
  for (let i = 0; i < 100 && !existsSync(path); i += 1) await sleep(50);
  return readFileSync(path, 'utf8').trim();
}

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
  assert.equal(read('share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg'), '<svg>1.0.0</svg>\n');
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
  assert.equal(existsSync(join(root, 'apps', 'bin', 'quorvel')), true);
});

test('passive, it waits for the running program to end, replaces it and starts the new one', async () => {
  runInstaller(makeInstaller('1.0.0'), [], 'y\n');
  const update = makeInstaller('2.0.0', 'test -f "$HOME/old-ended" && echo after > "$HOME/order"');
  // The running version starts the installer and ends a moment later.
  const running = join(root, 'running', 'quorvel');
  mkdirSync(dirname(running));
  writeFileSync(running, `#!/bin/sh\nsh '${update}' --passive &\nsleep 1\ntouch "$HOME/old-ended"\n`);
  chmodSync(running, 0o755);
  execFileSync(running, { env });

  assert.equal(await started(), '2.0.0');
  assert.equal(readFileSync(join(home, 'order'), 'utf8'), 'after\n', 'the new one started after the old one ended');
  assert.equal(read('share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg'), '<svg>2.0.0</svg>\n');
  assert.deepEqual(leftBeside(), []);
  assert.match(
    readFileSync(join(home, '.cache', 'com.quorvel.desktop', 'installer.log'), 'utf8'),
    /Quorvel 2\.0\.0 is installed/,
  );
});

test('a failure leaves the installed version whole; passive, it starts that version again', async (t) => {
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
      const before = [
        'bin/quorvel',
        'share/applications/com.quorvel.desktop.desktop',
        'share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg',
      ].map(read);
      const installer = make();

      const asked = runInstaller(installer, [], 'y\n');
      assert.equal(asked.status, 1);
      assert.match(asked.stderr, message);
      assert.match(asked.stderr, /unchanged/);

      const passive = runInstaller(installer, ['--passive']);
      assert.equal(passive.status, 1);
      assert.equal(await started(), '1.0.0', 'the installed version starts again');
      assert.deepEqual(
        [
          'bin/quorvel',
          'share/applications/com.quorvel.desktop.desktop',
          'share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg',
        ].map(read),
        before,
      );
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
      const before = existsSync(installed('bin/quorvel')) ? read('bin/quorvel') : null;
      // A third installation holds the folder while both start.
      const release = await holdLock(join(home, '.local'));
      const runs = ['2.0.0', '3.0.0'].map((version) => startInstaller(makeInstaller(version), [], 'y\n'));
      for (const run of runs) await run.said(/Another installation into .* is running: waiting for it to end/);
      assert.equal(existsSync(installed('bin/quorvel')) ? read('bin/quorvel') : null, before);
      assert.deepEqual(leftBeside(), []);
      await release();

      for (const run of runs) {
        const { status, stderr } = await run.done;
        assert.equal(status, 0, stderr);
        assert.doesNotMatch(stderr, /unchanged/);
      }
      // Whichever came last, every file is of its version.
      const version = /^echo "(\S+) /m.exec(read('bin/quorvel'))?.[1];
      assert.ok(['2.0.0', '3.0.0'].includes(version), read('bin/quorvel'));
      assert.equal(read('share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg'), `<svg>${version}</svg>\n`);
      assert.deepEqual(leftBeside(), []);
    });
  }
});

test('passive, it waits for the running Quorvel’s instance lock and starts the new version the way the old one ran', async () => {
  runInstaller(makeInstaller('1.0.0'), [], 'y\n');
  const release = await holdLock(instanceLock());
  const run = startInstaller(makeInstaller('2.0.0'), ['--passive', '--background']);
  await run.said(/Waiting for the running Quorvel to end/);
  await sleep(300);
  assert.equal(existsSync(join(home, 'started')), false, 'nothing starts while the old one runs');
  await release();
  assert.equal((await run.done).status, 0);
  assert.equal(await started(), '2.0.0 --background');
  assert.equal(read('share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg'), '<svg>2.0.0</svg>\n');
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
      const before = read('bin/quorvel');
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
      assert.equal(read('bin/quorvel'), before);
      assert.equal(read('share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg'), '<svg>1.0.0</svg>\n');
      assert.deepEqual(leftBeside(), []);
    });
  }
});
