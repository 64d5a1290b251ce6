// The start of the real program: its data folder, database and daily copy,
// and the message shown when the data cannot be opened.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  makeHome,
  screenshot,
  spawnProgram,
  stderrLine,
  sql,
  stopProgram,
  visibleWindows,
  waitUntil,
} from './harness.mjs';

function localDate(daysAgo = 0) {
  const now = new Date();
  now.setDate(now.getDate() - daysAgo);
  const pad = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

test('a first start creates the data folder, the database and the day’s copy', async () => {
  const program = spawnProgram();
  try {
    await waitUntil(() => visibleWindows('Quorvel').length > 0, { what: 'the main window' });
    const database = join(program.home.dataDir, 'quorvel.db');
    assert.ok(existsSync(database));
    // Bytes 18 and 19 of the header are 2 for a database in write-ahead-log mode.
    const header = readFileSync(database).subarray(18, 20);
    assert.deepEqual([...header], [2, 2]);
    assert.equal(sql(database, "SELECT value FROM meta WHERE key='schema_version'"), '3');
    assert.ok(existsSync(join(program.home.dataDir, 'backups', `quorvel-${localDate()}.db`)));
  } finally {
    await stopProgram(program);
  }
});

/** The window of the message box a failed start shows. */
async function messageBox() {
  const [dialog] = await waitUntil(() => {
    const found = visibleWindows('Quorvel');
    return found.length > 0 && found;
  }, { what: 'the message box' });
  return dialog;
}

test('a file that is not a database stops the start with a message', async () => {
  const home = makeHome();
  mkdirSync(home.dataDir, { recursive: true });
  const garbage = 'this is not a database, just some words\n'.repeat(200);
  writeFileSync(join(home.dataDir, 'quorvel.db'), garbage);
  const program = spawnProgram({ home });
  try {
    const dialog = await messageBox();
    screenshot('start-failure-message');
    execFileSync('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']);
    const { code } = await program.exited;
    // Ending with a failure code lets whatever started the program see that it did not start.
    assert.equal(code, 1);
    assert.equal(readFileSync(join(home.dataDir, 'quorvel.db'), 'utf8'), garbage);
    assert.equal(existsSync(join(home.dataDir, 'backups', `quorvel-${localDate()}.db`)), false);
  } finally {
    await stopProgram(program);
  }
});

test('stored data that cannot be read stops the start with a message and stays as it was', async () => {
  // A first start makes the database and the day's copy; then the settings
  // are damaged, as a failing disk or another program might.
  const home = makeHome();
  const first = spawnProgram({ home });
  await waitUntil(() => visibleWindows('Quorvel').length > 0, { what: 'the main window' });
  first.child.kill();
  await first.exited;
  const database = join(home.dataDir, 'quorvel.db');
  // Yesterday's copy holds sound data; today's is of the new, empty file.
  const yesterday = `quorvel-${localDate(1)}.db`;
  sql(database, `VACUUM INTO '${join(home.dataDir, 'backups', yesterday)}'`);
  sql(database, "INSERT INTO settings VALUES('desktop','{not json','x',1,NULL)");
  const before = readFileSync(database);

  const program = spawnProgram({ home });
  try {
    const dialog = await messageBox();
    screenshot('unreadable-data-message');
    const message = await stderrLine(program, /^Newest copy that can be read: /);
    assert.equal(message, `Newest copy that can be read: ${yesterday}`);
    const text = program.stderr();
    assert.match(text, /^Quorvel could not open its data\.$/m);
    assert.ok(text.includes(`Database file:\n${database}\n`), text);
    assert.ok(text.includes(`Daily backups are kept in:\n${join(home.dataDir, 'backups')}\n`), text);
    // The box says it in a plain sentence; the parser's own text goes only
    // to standard error, on a line of its own.
    const box = text.slice(text.indexOf('Quorvel could not open'), text.indexOf(message));
    assert.ok(
      box.startsWith(
        'Quorvel could not open its data.\n\n' +
          'Some of the stored data is damaged and cannot be read.\n\nDatabase file:\n',
      ),
      box,
    );
    assert.doesNotMatch(box, /json|parse/i);
    assert.match(text, /^Stored data cannot be read: .*parse error/m);
    // Nothing of the program shows beside the message: no main window, no overlay.
    assert.equal(visibleWindows('Quorvel').length, 1);

    execFileSync('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']);
    const { code } = await program.exited;
    assert.equal(code, 1);
    assert.match(program.stderr(), /^Failed to setup app: /m);
    assert.deepEqual(readFileSync(database), before);
  } finally {
    await stopProgram(program);
  }
});
