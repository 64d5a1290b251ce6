// The data folder of the real program: what other accounts may see of it,
// what copies cut off half-way leave there, and its instance lock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, lstatSync, mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  START_TIMEOUT,
  alive,
  exitWithin,
  makeHome,
  spawnProgram,
  sql,
  stopProgram,
  visibleWindows,
  waitUntil,
} from './harness.mjs';

// The usual umask of a desktop session, under which new files are readable to all.
process.umask(0o022);

function localDate(daysAgo = 0) {
  const now = new Date();
  now.setDate(now.getDate() - daysAgo);
  const pad = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

const mode = (path) => lstatSync(path).mode & 0o7777;

/** The data folder as an older version left it: open to every account. */
function olderVersionFolder(home) {
  const backups = join(home.dataDir, 'backups');
  mkdirSync(backups, { recursive: true });
  const database = join(home.dataDir, 'quorvel.db');
  sql(database, 'PRAGMA journal_mode=WAL');
  const yesterday = join(backups, `quorvel-${localDate(1)}.db`);
  sql(database, `VACUUM INTO '${yesterday}'`);
  // A copy that a shutdown cut off half-way, with SQLite's journal of it; its
  // writer has ended.
  const { pid } = spawnSync('true');
  const cutOff = join(backups, `quorvel-${localDate(2)}.db.${pid}.tmp`);
  writeFileSync(cutOff, 'SQLite format 3\0'.padEnd(4096, '\0'));
  writeFileSync(`${cutOff}-journal`, 'journal');
  const lock = join(home.dataDir, 'quorvel.lock');
  writeFileSync(lock, '');
  for (const path of [home.dataDir, backups]) chmodSync(path, 0o755);
  for (const path of [database, lock, yesterday, cutOff, `${cutOff}-journal`]) chmodSync(path, 0o644);
}

for (const [name, prepare] of [
  ['a first start', () => {}],
  ['a start on the folder of an older version', olderVersionFolder],
]) {
  test(`${name} leaves the data folder and every file in it to this user alone`, async () => {
    const home = makeHome();
    prepare(home);
    const program = spawnProgram({ home });
    try {
      await waitUntil(() => visibleWindows('Quorvel').length > 0, { what: 'the main window' });
      const backups = join(home.dataDir, 'backups');
      const files = [
        ...['quorvel.db', 'quorvel.db-wal', 'quorvel.db-shm', 'quorvel.lock'].map((file) =>
          join(home.dataDir, file),
        ),
        ...readdirSync(backups).map((file) => join(backups, file)),
      ];
      assert.ok(existsSync(join(backups, `quorvel-${localDate()}.db`)));
      const modes = Object.fromEntries(files.map((path) => [path, mode(path).toString(8)]));
      assert.deepEqual(modes, Object.fromEntries(files.map((path) => [path, '600'])));
      assert.equal(mode(home.dataDir).toString(8), '700');
      assert.equal(mode(backups).toString(8), '700');
      // Only the day's copies are left in the backups folder.
      assert.ok(
        readdirSync(backups).every((file) => /^quorvel-\d{4}-\d\d-\d\d\.db$/.test(file)),
        readdirSync(backups).join(', '),
      );
    } finally {
      await stopProgram(program);
    }
  });
}

/**
 * A data folder in which no file can be made, as on a disk remounted
 * read-only: what a first start left (cut off, so that SQLite's log files
 * stay, which could not be made now), without the lock file. The runner
 * that launches the program there: the administrator may write anywhere, so
 * it runs without that right.
 */
async function readOnlyDataFolder(home) {
  const database = join(home.dataDir, 'quorvel.db');
  const first = spawnProgram({ home });
  try {
    await waitUntil(
      () =>
        existsSync(`${database}-wal`) &&
        existsSync(`${database}-shm`) &&
        sql(database, "SELECT value FROM meta WHERE key='schema_version'") === '3',
      { what: 'the database', timeout: START_TIMEOUT },
    );
  } finally {
    first.child.kill('SIGKILL');
    await first.exited;
  }
  rmSync(join(home.dataDir, 'quorvel.lock'));
  chmodSync(home.dataDir, 0o500);
  return process.getuid() === 0 ? ['setpriv', '--bounding-set', '-dac_override,-dac_read_search,-fowner', '--'] : [];
}

for (const [name, prepare] of [
  // Something that no account, the administrator's included, can open as the lock file.
  [
    'a folder in the place of the lock file',
    (home) => {
      mkdirSync(join(home.dataDir, 'quorvel.lock'), { recursive: true });
    },
  ],
  ['a read-only data folder', readOnlyDataFolder],
]) {
  test(`with ${name}, launches of any environment meet at one instance`, async () => {
    const home = makeHome();
    const runner = (await prepare(home)) ?? [];
    // A desktop session's launch, then launches with another runtime folder
    // and with none (a bare login, a cron job), each with a temporary folder of its own.
    const environment = (runtime, tmp) => {
      const env = { ...home.env, TMPDIR: join(home.root, tmp) };
      mkdirSync(env.TMPDIR);
      if (runtime === null) {
        delete env.XDG_RUNTIME_DIR;
      } else {
        env.XDG_RUNTIME_DIR = join(home.root, runtime);
        mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
      }
      return { ...home, env };
    };
    const first = spawnProgram({ home: environment('run', 'tmp-first'), runner });
    try {
      await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window', timeout: START_TIMEOUT });
      for (const [runtime, tmp] of [
        ['run-other', 'tmp-other'],
        [null, 'tmp-none'],
      ]) {
        const later = spawnProgram({ home: environment(runtime, tmp), args: ['--background'], runner });
        const ended = await exitWithin(later, 15000);
        assert.ok(ended, `the launch with ${runtime ?? 'no runtime folder'} ran on as an instance of its own:\n${later.stderr()}`);
        assert.equal(ended.code, 0, later.stderr());
      }
      assert.ok(alive(first.child.pid), `the first instance runs on:\n${first.stderr()}`);
      assert.equal(visibleWindows('Quorvel').length, 1);
    } finally {
      chmodSync(home.dataDir, 0o700);
      // The lock the launches met at is named by the data folder's identity
      // and outlives the program, as it must; this one's folder goes now.
      const { dev, ino } = statSync(home.dataDir, { bigint: true });
      const lock = `quorvel-${dev.toString(16)}-${ino.toString(16)}.lock`;
      for (const folder of [`/run/user/${process.getuid()}`, `/tmp/quorvel-${process.getuid()}`]) {
        rmSync(join(folder, lock), { force: true });
      }
      await stopProgram(first);
    }
  });
}
