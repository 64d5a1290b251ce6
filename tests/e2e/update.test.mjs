// The update's whole round: version A, installed with its per-user installer
// into a fresh home, finds version B on a feed served over HTTPS on
// 127.0.0.1, downloads and verifies it, runs its installer and ends; B
// starts by itself, with the same records, the way A ran (in the background
// when A was) and where A was installed (also a folder named with --prefix),
// and start at login starts B. Each names its own version everywhere: the
// program, About, the installed metainfo and the Debian package, and each
// carries the notes and date its release was made with (into the change log,
// the metainfo and the feed; the releases write their entries into a copy of
// the checkout's change log, which stays as it is). Feeds that must be
// refused are refused and A runs on, and an installation that cannot write
// its files leaves A installed and starts it again. A and B are built and
// signed by scripts/release from this tree, in a build folder of their own
// that a new version recompiles one file (and the pages) of. The same folder
// then builds A as a distribution's package (no feed), which offers no update
// action in Settings or the tray, whatever its cache folder holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { gunzipSync } from 'node:zlib';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { MAKKAH, saveSection, settings } from './fixtures.mjs';
import { Program, alive, makeHome, processTree, runTool, startTool, visibleWindows, waitUntil } from './harness.mjs';

const VERSION_A = '7.1.0';
const VERSION_B = '7.2.0';
// What each release is made with, and what its entry then says.
const ENTRIES = {
  [VERSION_A]: {
    version: VERSION_A,
    date: '2027-01-05',
    notes: 'Test release 7.1.0.',
  },
  [VERSION_B]: {
    version: VERSION_B,
    date: '2027-02-01',
    notes: 'Reminders come on time.\nThe chime is softer.',
  },
};
const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const releaseBuild = process.env.QUORVEL_RELEASE_BUILD;

const RECORDS = {
  '2026-02-03:fajr': {
    id: '019c2000-0000-7000-8000-000000000001',
    updatedAt: 1770100000000,
    deletedAt: null,
    date: '2026-02-03',
    prayer: 'fajr',
    status: 'on_time',
  },
  '2026-02-03:asr': {
    id: '019c2000-0000-7000-8000-000000000002',
    updatedAt: 1770100000001,
    deletedAt: null,
    date: '2026-02-03',
    prayer: 'asr',
    status: 'late',
  },
};
const SAVE_ID = '019c2000-0000-7000-8000-0000000000ff';
const PLACE_ID = '019c2000-0000-7000-8000-0000000000fe';

let scratch;
let home;
let server;
let origin;
let feed = null;
let installedA;
let changelog;
const files = new Map(); // served path -> file
const releases = {};

const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
const run = (command, args, options = {}) => execFileSync(command, args, { encoding: 'utf8', ...options });

/** Makes a minisign key pair without a password: { secret, public, text (base64 of the .pub) }. */
function makeKey(name) {
  const secret = join(scratch, `${name}.key`);
  const pub = join(scratch, `${name}.pub`);
  run('minisign', ['-G', '-W', '-f', '-s', secret, '-p', pub]);
  return { secret, pub, text: readFileSync(pub).toString('base64') };
}

/** Builds and signs `version` with scripts/release: { installer, signature, feed }. */
function release(version, key) {
  const out = join(scratch, version);
  run(
    join(sourceDir, 'scripts/release'),
    [
      '--build',
      releaseBuild,
      '--key',
      key.secret,
      '--url',
      `${origin}/files/`,
      '--out',
      out,
      '--notes',
      ENTRIES[version].notes,
      '--date',
      ENTRIES[version].date,
      '--changelog',
      changelog,
      version,
      '--',
      // The test build's options, so that the compiler cache serves it.
      '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
      // Its package is made of what the installer's build made.
      '-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON',
      '-DQUORVEL_AUTOMATION=ON',
      '-DQUORVEL_WERROR=ON',
      `-DQUORVEL_UPDATE_PUBKEY=${key.text}`,
      // The package's build below names no feed; a release names the default one.
      '-UQUORVEL_UPDATE_FEED',
    ],
    { stdio: ['ignore', 'pipe', 'inherit'], timeout: 1200000 },
  );
  const name = `quorvel-${version}-linux-x86_64.run`;
  const made = {
    installer: join(out, name),
    signature: join(out, `${name}.minisig`),
    feed: join(out, 'latest.json'),
  };
  files.set(`/files/${name}`, made.installer);
  return made;
}

/** A feed document offering `version`, served as `/files/<name>` with `signature` (a .minisig file). */
function feedFor(version, installer, signature) {
  const name = `${basename(installer)}.${basename(signature)}`;
  files.set(`/files/${name}`, installer);
  return {
    version,
    notes: '',
    pub_date: '2026-12-01T00:00:00Z',
    platforms: {
      'linux-x86_64': {
        url: `${origin}/files/${name}`,
        signature: readFileSync(signature).toString('base64'),
      },
    },
  };
}

// Where the installer puts versions by default; the second round trip names
// a folder of its own.
let prefix;
const installedProgram = () => join(prefix, 'bin', 'quorvel');
const cacheFolder = () => join(home.root, 'cache', 'com.quorvel.desktop', 'updater');

/** Runs an installer by hand, answering its question with `answer`. */
function runInstaller(installer, answer, args = []) {
  return spawnSync('sh', [installer, ...args], {
    env: home.env,
    input: `${answer}\n`,
    encoding: 'utf8',
  });
}

/** The releases of a metainfo document, newest first: { version, date, notes (one change a line) }. */
function releasesOf(metainfo) {
  const text = (xml) => xml.replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&amp;', '&');
  return [...metainfo.matchAll(/<release version="([^"]+)" date="([^"]+)">([\s\S]*?)<\/release>/g)].map(
    ([, version, date, description]) => ({
      version,
      date,
      notes: [...description.matchAll(/<(?:p|li)>([^<]*)<\/(?:p|li)>/g)].map(([, note]) => text(note)).join('\n'),
    }),
  );
}

/** The change log's first entry: its version and its changes, one a line. */
function firstEntryOf(changeLog) {
  const entry = changeLog.split(/\n(?=\S)/)[0];
  return {
    version: /^quorvel \(([^)]+)\) /.exec(entry)?.[1],
    notes: [...entry.matchAll(/^ {2}\* (.*)$/gm)].map(([, note]) => note).join('\n'),
  };
}

/**
 * What the installed program says of its release: the metainfo's newest
 * releases (as many as `count`) and the change log's first entry. Every
 * version has one release there, never another's notes or date.
 */
function installedReleases(count) {
  const share = join(prefix, 'share');
  const releases = releasesOf(readFileSync(join(share, 'metainfo', 'com.quorvel.desktop.metainfo.xml'), 'utf8'));
  const versions = releases.map((each) => each.version);
  assert.equal(new Set(versions).size, versions.length, `one release of each version: ${versions.join(', ')}`);
  const changeLog = gunzipSync(readFileSync(join(share, 'doc', 'quorvel', 'changelog.gz'))).toString('utf8');
  return {
    releases: releases.slice(0, count),
    changeLog: firstEntryOf(changeLog),
  };
}

/**
 * The Settings view as the page shows it, once it knows where updates come
 * from: About's version line, the switches, and the update panel's texts and
 * buttons. A place is stored for the view and removed again, so that the
 * page publishes no reminder that could hold an installation back.
 */
async function settingsView(program, ready) {
  await saveSection(program, 'place', MAKKAH, PLACE_ID);
  try {
    await program.session.command('POST', '/refresh', {});
    await program.waitFor('nav .views button');
    await program.click('nav .views button:nth-child(3)');
    await program.waitFor('details');
    return await waitUntil(
      async () => {
        const view = await program.execute(
          `for (const details of document.querySelectorAll('details')) details.open = true;
           const panel = document.querySelector('.updates');
           const text = (node) => node.textContent.replace(/\\s+/g, ' ').trim();
           return {
             about: text(document.querySelector('.about .version')),
             privacy: [...document.querySelectorAll('.about p')].map(text).find((line) => line.startsWith('Free and accountless')),
             switches: [...document.querySelectorAll('input[role="switch"]')].map((input) => text(input.closest('label'))),
             panel: [...panel.querySelectorAll('p')].map(text).filter(Boolean),
             buttons: [...panel.querySelectorAll('button')].map(text),
           };`,
        );
        return ready(view) && view;
      },
      { what: 'the Settings view' },
    );
  } finally {
    await saveSection(program, 'place', null, PLACE_ID);
  }
}

/** The tray menu's entries as a panel shows them (a stand-in tray host). */
async function trayEntries(host) {
  const [, bus, path] = (await host.line(/^item /)).split(' ');
  return runTool('menu', bus, path)
    .slice(1)
    .map((line) => line.replace(/^item \d+ /, ''));
}

/**
 * Process ids whose program is one installed in the home (the kernel names
 * the version's own folder, where the link of bin/ leads).
 */
function installedProcesses() {
  const installs = `${join(home.root, 'home')}/`;
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const exe = readlinkSync(`/proc/${pid}/exe`);
        return exe.startsWith(installs) && exe.endsWith('/bin/quorvel');
      } catch {
        return false;
      }
    })
    .map(Number);
}

/** Whether the process `pid` holds the instance lock of the home's data folder. */
function holdsInstanceLock(pid) {
  const { ino } = statSync(join(home.dataDir, 'quorvel.lock'));
  // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a
  // waiting lock reads "1: -> FLOCK ...".
  return readFileSync('/proc/locks', 'utf8')
    .split('\n')
    .some((line) => {
      const held = /^\d+: FLOCK\s+\S+\s+WRITE\s+(\d+)\s+[0-9a-f]+:[0-9a-f]+:(\d+)\s/.exec(line);
      return held !== null && Number(held[1]) === pid && Number(held[2]) === ino;
    });
}

/**
 * Waits for the installed program to have been started by itself and show
 * its window, or, started in the background, to run with "--background" and
 * no window; returns its pid.
 */
async function startedByItself(what, { background = false } = {}) {
  const found = () => installedProcesses().length === 1 && installedProcesses();
  const [pid] = await waitUntil(found, { what, timeout: 60000 }).catch((error) => {
    const log = join(home.root, 'cache', 'com.quorvel.desktop', 'installer.log');
    throw new Error(`${error.message}; installer.log: ${existsSync(log) ? readFileSync(log, 'utf8') : '-'}`);
  });
  const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(1, -1);
  assert.deepEqual(args, background ? ['--background'] : [], `${what}: its arguments`);
  if (background) {
    // Once it holds its instance lock it has started; a window would show
    // within moments of that. Looked up, never tried: taking the lock even
    // for a moment would be a launch the program has to see through.
    await waitUntil(() => holdsInstanceLock(pid), {
      what: `${what}: its lock`,
    });
    await new Promise((done) => setTimeout(done, 3000));
    assert.deepEqual(visibleWindows('Quorvel'), [], `${what}: no window`);
  } else {
    await waitUntil(() => visibleWindows('Quorvel').length >= 1, {
      what: `${what}: its window`,
      timeout: 30000,
    });
  }
  return pid;
}

/** Ends a program that the installer started, and its web processes. */
async function stop(pid) {
  const tree = processTree(pid);
  process.kill(pid, 'SIGTERM');
  await waitUntil(() => tree.every((each) => !alive(each)), {
    what: 'the program to end',
  }).catch(() => tree.forEach((each) => alive(each) && process.kill(each, 'SIGKILL')));
}

/** The installed program under a WebDriver session. */
async function launchInstalled(args = []) {
  const program = await Program.launch({
    home,
    program: installedProgram(),
    args,
  });
  await program.waitFor('#app');
  return program;
}

async function status(program) {
  const reply = await program.invoke('updater_status');
  assert.equal(reply.ok, true);
  return reply.value;
}

/**
 * Checks the feed as the user does. A check or download already running (the
 * program's own periodic check, or the download a check started) makes it
 * end at once, saying what runs: then ask again.
 */
async function check(program, phases = ['available', 'current', 'ready']) {
  return waitUntil(
    async () => {
      assert.deepEqual(await program.invoke('updater_check', { manual: true }), { ok: true, value: null });
      const checked = await status(program);
      return phases.includes(checked.phase) && checked;
    },
    { what: 'a check', timeout: 60000, interval: 1000 },
  );
}

/** Downloads the release on offer, asking again while a check runs. */
async function download(program) {
  return waitUntil(
    async () => {
      assert.deepEqual(await program.invoke('updater_download'), {
        ok: true,
        value: null,
      });
      const downloaded = await status(program);
      return downloaded.phase !== 'available' && downloaded;
    },
    { what: 'a download', timeout: 60000, interval: 1000 },
  );
}

/** Checks the version and the records that a program reports. */
async function assertReports(program, version) {
  assert.deepEqual(await program.invoke('plugin:app|version'), {
    ok: true,
    value: version,
  });
  const state = await program.invoke('load_state');
  assert.equal(state.ok, true);
  assert.deepEqual(state.value.records, RECORDS);
}

/** Starts installing the ready release and waits for the program to end. */
async function install(program) {
  const pid = program.pid;
  assert.deepEqual(await program.invoke('updater_install'), {
    ok: true,
    value: null,
  });
  await waitUntil(() => !alive(pid), {
    what: 'the program to end for its update',
    timeout: 30000,
  });
  await program.close();
}

/** The installer waits for a quiet scheduler: an empty schedule is quiet. */
async function quietSchedule(program) {
  const published = await program.invoke('set_schedule', {
    windows: [],
    options: { locale: 'en', sound: false },
  });
  assert.deepEqual(published, { ok: true, value: null });
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'quorvel-update-'));
  run(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:prime256v1',
      '-nodes',
      '-days',
      '2',
      '-subj',
      '/CN=127.0.0.1',
      '-addext',
      'subjectAltName=IP:127.0.0.1',
      '-keyout',
      join(scratch, 'key.pem'),
      '-out',
      join(scratch, 'cert.pem'),
    ],
    { stdio: 'ignore' },
  );
  server = createServer(
    {
      key: readFileSync(join(scratch, 'key.pem')),
      cert: readFileSync(join(scratch, 'cert.pem')),
    },
    (request, response) => {
      if (request.url === '/updates/latest.json' && feed !== null) {
        response.writeHead(200, { 'content-type': 'application/json' });
        response.end(JSON.stringify(feed));
      } else if (files.has(request.url)) {
        response.writeHead(200, { 'content-type': 'application/octet-stream' });
        response.end(readFileSync(files.get(request.url)));
      } else {
        response.writeHead(404);
        response.end();
      }
    },
  );
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  origin = `https://127.0.0.1:${server.address().port}`;

  // The checkout's change log as it is: the releases write their entries into it.
  changelog = join(scratch, 'changelog');
  writeFileSync(changelog, readFileSync(join(sourceDir, 'packaging', 'changelog')));
  const key = makeKey('release');
  releases.other = makeKey('other');
  releases.a = release(VERSION_A, key);
  releases.b = release(VERSION_B, key);

  home = makeHome();
  // Folders stay across the program's starts; removed at the end.
  const removeHome = home.remove;
  home.remove = () => {};
  home.removeAll = removeHome;
  mkdirSync(join(home.root, 'home'));
  home.env.HOME = join(home.root, 'home');
  prefix = join(home.env.HOME, '.local');
  // Honoured only by builds that a WebDriver session drives.
  home.env.QUORVEL_TEST_UPDATE_FEED = `${origin}/updates/latest.json`;
  home.env.QUORVEL_TEST_UPDATE_CA = join(scratch, 'cert.pem');
});

after(async () => {
  if (home) for (const pid of installedProcesses()) await stop(pid);
  server?.close();
  home?.removeAll();
  rmSync(scratch, { recursive: true, force: true });
});

test('each release carries the notes and date it was made with into the change log and its feed', () => {
  const checkout = readFileSync(join(sourceDir, 'packaging', 'changelog'), 'utf8');
  const written = readFileSync(changelog, 'utf8');
  // B's entry, then A's, on top of what the checkout had.
  assert.ok(written.endsWith(`\n\n${checkout}`), written);
  const [b, a] = written.slice(0, -checkout.length).split(/\n\n(?=quorvel )/);
  assert.deepEqual(
    [firstEntryOf(b), firstEntryOf(a)],
    [
      { version: VERSION_B, notes: ENTRIES[VERSION_B].notes },
      { version: VERSION_A, notes: ENTRIES[VERSION_A].notes },
    ],
  );
  for (const [version, made] of [
    [VERSION_A, releases.a],
    [VERSION_B, releases.b],
  ]) {
    const { notes, pub_date } = JSON.parse(readFileSync(made.feed, 'utf8'));
    assert.deepEqual(
      { notes, pub_date },
      {
        notes: ENTRIES[version].notes,
        pub_date: `${ENTRIES[version].date}T12:00:00Z`,
      },
    );
  }
});

test('the installer says what it does and asks first', () => {
  const refused = runInstaller(releases.a.installer, 'n');
  assert.equal(refused.status, 1);
  assert.match(
    refused.stdout,
    new RegExp(`Quorvel ${VERSION_A} will be installed for you alone, into ${home.env.HOME}/\\.local`),
  );
  assert.match(refused.stdout, /Nothing was installed\./);
  assert.equal(existsSync(installedProgram()), false);

  const accepted = runInstaller(releases.a.installer, 'y');
  assert.equal(accepted.status, 0, accepted.stderr);
  installedA = sha256(installedProgram());
  assert.deepEqual(installedReleases(1), {
    releases: [ENTRIES[VERSION_A]],
    changeLog: { version: VERSION_A, notes: ENTRIES[VERSION_A].notes },
  });
  // Nothing is left beside the installed files.
  assert.deepEqual(
    run('find', [join(home.env.HOME, '.local'), '-name', '*.quorvel-new', '-o', '-name', '.quorvel-install.*']),
    '',
  );
});

test('feeds signed by another key or with an older signed version are refused, and A runs on', async () => {
  const program = await launchInstalled();
  try {
    // Seeded through the page; every later start must give them back.
    await saveSection(program, 'settings', settings({ automaticUpdates: false }), SAVE_ID);
    await saveSection(program, 'records', RECORDS, SAVE_ID);
    await assertReports(program, VERSION_A);
    const cases = [
      {
        name: 'signed by another key',
        feed: () => {
          const signature = join(scratch, 'other.minisig');
          run('minisign', [
            '-S',
            '-s',
            releases.other.secret,
            '-t',
            `version:${VERSION_B}`,
            '-m',
            releases.b.installer,
            '-x',
            signature,
          ]);
          return feedFor(VERSION_B, releases.b.installer, signature);
        },
        error: /^Download or signature verification failed: /,
      },
      {
        name: 'A offered as B (an older signed version)',
        feed: () => feedFor(VERSION_B, releases.a.installer, releases.a.signature),
        error: new RegExp(`^Download or signature verification failed: .*${VERSION_A.replaceAll('.', '\\.')}`),
      },
    ];
    for (const { name, feed: make, error } of cases) {
      feed = make();
      assert.deepEqual(
        await check(program, ['available']),
        { phase: 'available', version: VERSION_B, percent: null, error: null },
        name,
      );
      const refused = await download(program);
      assert.equal(refused.phase, 'error', name);
      assert.match(refused.error, error, name);
      assert.deepEqual(await program.invoke('updater_install'), {
        ok: false,
        error: 'No verified update is ready',
      });
      assert.equal(existsSync(join(cacheFolder(), 'release.json')), false, name);
      assert.ok(alive(program.pid), `${name}: A runs on`);
    }
    // A feed that offers the running version offers nothing.
    feed = JSON.parse(readFileSync(releases.a.feed, 'utf8'));
    assert.equal((await check(program, ['current'])).phase, 'current');
    await assertReports(program, VERSION_A);

    // About names the release's version too, and the program's own updates
    // have their switch and button.
    const view = await settingsView(program, (shown) => shown.buttons.length > 0);
    assert.equal(view.about, `Quorvel ${VERSION_A}`);
    assert.match(view.privacy, /; only the updater connects to the internet\.$/);
    assert.ok(view.switches.includes('Automatic updates'), view.switches.join(', '));
    assert.deepEqual(view.buttons, ['Check for updates']);
  } finally {
    await program.close();
  }
});

test('an installation that cannot write its files keeps A and starts it again', async () => {
  const before = sha256(installedProgram());
  // Where the new program would be written beside the old one, a folder.
  const blocker = join(home.env.HOME, '.local', 'bin', '.quorvel.quorvel-new');
  mkdirSync(join(blocker, 'taken'), { recursive: true });
  feed = JSON.parse(readFileSync(releases.b.feed, 'utf8'));
  let program = await launchInstalled();
  await saveSection(program, 'settings', settings({ automaticUpdates: false }), SAVE_ID);
  await quietSchedule(program);
  assert.deepEqual(await check(program, ['available']), {
    phase: 'available',
    version: VERSION_B,
    percent: null,
    error: null,
  });
  assert.equal((await download(program)).phase, 'ready');
  await install(program);

  const restarted = await startedByItself('A to start again');
  assert.equal(sha256(installedProgram()), before, 'A is installed as it was');
  await stop(restarted);
  rmSync(blocker, { recursive: true });

  program = await launchInstalled();
  try {
    await assertReports(program, VERSION_A);
    // The attempt is over: its download is gone.
    assert.equal((await status(program)).phase, 'idle');
    assert.equal(existsSync(join(cacheFolder(), 'release.json')), false);
  } finally {
    await program.close();
  }
});

for (const automatic of [false, true]) {
  // With automatic updates A runs as when started at login.
  const background = automatic;
  test(`A updates itself to B from Settings, automatic updates ${automatic ? 'on, started in the background' : 'off'}`, async () => {
    const local = sha256(installedProgram());
    if (automatic) {
      // Back to A, installed by hand into a folder of its own: B must land
      // there too.
      prefix = join(home.env.HOME, 'apps');
      const reinstalled = runInstaller(releases.a.installer, 'y', ['--prefix', prefix]);
      assert.equal(reinstalled.status, 0, reinstalled.stderr);
      assert.equal(sha256(installedProgram()), installedA);
      assert.equal(installedReleases(1).releases[0].version, VERSION_A);
    }
    feed = JSON.parse(readFileSync(releases.b.feed, 'utf8'));
    let program = await launchInstalled(background ? ['--background'] : []);
    await assertReports(program, VERSION_A);
    await saveSection(program, 'settings', settings({ automaticUpdates: automatic }), SAVE_ID);
    assert.deepEqual(await program.invoke('set_autostart', { enabled: true }), {
      ok: true,
      value: null,
    });
    await quietSchedule(program);

    const checked = await check(program, [automatic ? 'ready' : 'available']);
    if (automatic) {
      // The check downloads by itself.
      assert.deepEqual(checked, {
        phase: 'ready',
        version: VERSION_B,
        percent: null,
        error: null,
      });
    } else {
      assert.deepEqual(checked, {
        phase: 'available',
        version: VERSION_B,
        percent: null,
        error: null,
      });
      assert.deepEqual(await download(program), {
        phase: 'ready',
        version: VERSION_B,
        percent: null,
        error: null,
      });
    }
    assert.deepEqual(readdirSync(cacheFolder()).sort(), ['installer.exe', 'release.json']);
    await install(program);

    const started = await startedByItself('B to start by itself', {
      background,
    });
    assert.notEqual(sha256(installedProgram()), installedA, 'B is installed');
    assert.deepEqual(installedReleases(2), {
      releases: [ENTRIES[VERSION_B], ENTRIES[VERSION_A]],
      changeLog: { version: VERSION_B, notes: ENTRIES[VERSION_B].notes },
    });
    if (automatic) {
      assert.equal(sha256(join(home.env.HOME, '.local', 'bin', 'quorvel')), local, 'nothing else was installed');
    }
    // Start at login, switched on by A, starts what is installed now.
    const autostart = readFileSync(join(home.root, 'config', 'autostart', 'com.quorvel.desktop.desktop'), 'utf8');
    assert.match(autostart, new RegExp(`^TryExec=${installedProgram()}$`, 'm'));
    assert.match(autostart, new RegExp(`^Exec="${installedProgram()}" --background$`, 'm'));
    await stop(started);
    program = await launchInstalled();
    try {
      await assertReports(program, VERSION_B);
      // The next start threw the installed download away.
      assert.equal(existsSync(join(cacheFolder(), 'release.json')), false);
      const view = await settingsView(program, (shown) => shown.about !== '');
      assert.equal(view.about, `Quorvel ${VERSION_B}`);
    } finally {
      await program.close();
    }
  });
}

test('the Debian package of the last release carries its version, notes and date', () => {
  // Where the build's packages go (packaging/CMakeLists.txt).
  const out = join(releaseBuild, 'packages');
  rmSync(out, { recursive: true, force: true });
  run('cpack', ['-G', 'DEB', '--config', join(releaseBuild, 'CPackConfig.cmake'), '-B', join(scratch, 'cpack')], {
    stdio: ['ignore', 'pipe', 'inherit'],
    timeout: 600000,
  });
  const packages = readdirSync(out).filter((name) => name.endsWith('.deb'));
  assert.deepEqual(packages, [`quorvel_${VERSION_B}_amd64.deb`]);
  assert.equal(run('dpkg-deb', ['-f', join(out, packages[0]), 'Version']).trim(), VERSION_B);
  const packaged = (path) =>
    execFileSync('sh', ['-c', 'dpkg-deb --fsys-tarfile "$1" | tar -xOf - "$2"', 'sh', join(out, packages[0]), path]);
  const metainfo = packaged('./usr/share/metainfo/com.quorvel.desktop.metainfo.xml').toString('utf8');
  assert.deepEqual(releasesOf(metainfo).slice(0, 2), [ENTRIES[VERSION_B], ENTRIES[VERSION_A]]);
  const changeLog = gunzipSync(packaged('./usr/share/doc/quorvel/changelog.gz')).toString('utf8');
  assert.deepEqual(firstEntryOf(changeLog), {
    version: VERSION_B,
    notes: ENTRIES[VERSION_B].notes,
  });
});

test('a package of A names the package manager and offers no update action, whatever its cache folder holds', async () => {
  // The release folder's A, built as a distribution's package is: no feed.
  run('cmake', ['-S', sourceDir, '-B', releaseBuild, `-DQUORVEL_VERSION=${VERSION_A}`, '-DQUORVEL_UPDATE_FEED='], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  run('cmake', ['--build', releaseBuild, '--target', 'quorvel', '-j', process.env.CMAKE_BUILD_PARALLEL_LEVEL ?? '4'], {
    stdio: ['ignore', 'ignore', 'inherit'],
    timeout: 1200000,
  });
  // B's verified download, as a per-user installation of A would leave it
  // in the cache folder both share, and a feed that offers B. Only these:
  // what the tests before left there is no part of this one.
  rmSync(cacheFolder(), { recursive: true, force: true });
  mkdirSync(cacheFolder(), { recursive: true });
  writeFileSync(join(cacheFolder(), 'installer.exe'), readFileSync(releases.b.installer));
  writeFileSync(join(cacheFolder(), 'release.json'), JSON.stringify(JSON.parse(readFileSync(releases.b.feed, 'utf8'))));
  feed = JSON.parse(readFileSync(releases.b.feed, 'utf8'));
  const installed = sha256(installedProgram());

  const host = startTool('watch');
  let program;
  try {
    await host.line(/^watching /);
    program = await Program.launch({
      home,
      program: join(releaseBuild, 'src', 'main', 'quorvel'),
    });
    await program.waitFor('#app');
    await saveSection(program, 'settings', settings({ automaticUpdates: true }), SAVE_ID);
    const view = await settingsView(program, (shown) => shown.panel.length > 0);
    assert.equal(view.about, `Quorvel ${VERSION_A}`);
    // Nothing in a package connects to the internet, and About says so.
    assert.match(view.privacy, /; the app never connects to the internet\.$/);
    assert.deepEqual(view.panel, ['Updates come through your system’s package manager.']);
    assert.deepEqual(view.buttons, []);
    assert.ok(!view.switches.includes('Automatic updates'), view.switches.join(', '));
    assert.ok(view.switches.includes('Launch at sign-in'), view.switches.join(', '));

    // Asked anyway, the updater does nothing: no check, no restore, no install.
    assert.deepEqual(await program.invoke('updater_check', { manual: true }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await status(program), {
      phase: 'idle',
      version: null,
      percent: null,
      error: null,
    });
    assert.deepEqual(await program.invoke('updater_source'), {
      ok: true,
      value: 'package',
    });
    assert.deepEqual(await trayEntries(host), ['Show Quorvel', 'Mark prayed', 'Quit']);
    assert.deepEqual(readdirSync(cacheFolder()).sort(), ['installer.exe', 'release.json']);
    assert.equal(sha256(installedProgram()), installed, 'no installer ran');
  } finally {
    await program?.close();
    host.stop();
  }
});
