// The data folder of the real program: what other accounts may see of it,
// what copies cut off half-way leave there, and its instance lock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, lstatSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { alive, exitWithin, makeHome, spawnProgram, sql, stopProgram, visibleWindows, waitUntil } from './harness.mjs';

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

test('where the lock in the data folder cannot be opened, a second launch still hands over', async () => {
  // Something that no account, the administrator's included, can open as
  // the lock file: as a disk remounted read-only after errors refuses it.
  const home = makeHome();
  mkdirSync(join(home.dataDir, 'quorvel.lock'), { recursive: true });
  const first = spawnProgram({ home });
  try {
    await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window' });
    const second = spawnProgram({ home, args: ['--background'] });
    const ended = await exitWithin(second, 15000);
    assert.ok(ended, `the second launch ran on as an instance of its own:\n${second.stderr()}`);
    assert.equal(ended.code, 0, second.stderr());
    assert.ok(alive(first.child.pid), 'the first instance runs on');
    assert.equal(visibleWindows('Quorvel').length, 1);
  } finally {
    await stopProgram(first);
  }
});
