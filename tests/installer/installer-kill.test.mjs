// A kill (SIGKILL, or a power cut) at any step of an installation leaves
// one whole version installed, and the next run leaves nothing of the
// killed one. The steps are the commands through which the installer
// changes files, each found by standing in for it on PATH.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join, relative } from 'node:path';
import {
  NEW_ICON,
  OLD_ICON,
  env,
  makeInstaller,
  root,
  runInstaller,
  startInstaller,
  trees,
  wholeVersion,
} from './stand-ins.mjs';

/**
 * Commands through which the installer changes files, each standing in for
 * the real one: it writes its command line to the file
 * $QUORVEL_TEST_STEPS, and the one numbered $QUORVEL_TEST_KILL_AT kills the
 * installer's process group (SIGKILL) instead of running. Returns the
 * folder to put first on PATH.
 */
function stepCommands() {
  const folder = join(root, 'steps');
  mkdirSync(folder);
  for (const name of ['cp', 'ln', 'mkdir', 'mktemp', 'mv', 'rm', 'rmdir', 'sed', 'sync', 'tar']) {
    const real = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    writeFileSync(
      join(folder, name),
      [
        '#!/bin/sh',
        'exec 7>>"$QUORVEL_TEST_STEPS"',
        'flock 7',
        'echo "${0##*/} $*" >&7',
        'steps=0',
        'while read -r step; do steps=$((steps + 1)); done <"$QUORVEL_TEST_STEPS"',
        'if [ "$steps" = "${QUORVEL_TEST_KILL_AT:-}" ]; then kill -KILL 0; fi',
        'exec 7>&-',
        `exec ${real} "$@"`,
        '',
      ].join('\n'),
    );
    chmodSync(join(folder, name), 0o755);
  }
  return folder;
}

/** Everything under `folder`: paths, links' targets and files' texts, the versions' folders named by version. */
function listing(folder) {
  const named = (text) => text.replaceAll(folder, 'PREFIX').replace(/\b(\d+\.\d+\.\d+|installed)\.\w{6}\b/g, '$1.*');
  const entries = [];
  const walk = (at) => {
    for (const name of readdirSync(at).sort()) {
      const path = join(at, name);
      const shown = named(relative(folder, path));
      const info = lstatSync(path);
      if (info.isSymbolicLink()) entries.push(`${shown} -> ${named(readlinkSync(path))}`);
      else if (info.isDirectory()) {
        entries.push(`${shown}/`);
        walk(path);
      } else entries.push(`${shown}: ${named(readFileSync(path, 'utf8'))}`);
    }
  };
  walk(folder);
  return entries;
}

/** Runs at most `width` of `tasks` (functions giving promises) at a time; their results in order. */
async function inTurns(tasks, width) {
  const results = [];
  let next = 0;
  const worker = async () => {
    while (next < tasks.length) {
      const index = next;
      next += 1;
      results[index] = await tasks[index]();
    }
  };
  await Promise.all(Array.from({ length: width }, worker));
  return results;
}

test('killed before any step, an installation leaves one whole version, and the next run leaves nothing of it', async (t) => {
  // 2.0.0 has an icon that the versions before lack, and lacks one of 1.0.0.
  const update = makeInstaller('2.0.0', { extra: [NEW_ICON] });
  const old = makeInstaller('1.0.0', { extra: [OLD_ICON] });
  makeInstaller('0.9.0');
  // Each subtest has a home and a scratch folder of its own.
  const base = root;
  const steps = stepCommands();
  const starts = [
    {
      name: 'over a version it installed',
      version: '1.0.0',
      make: (prefix) => assert.equal(runInstaller(old, ['--prefix', prefix], 'y\n').status, 0),
    },
    {
      // An older installer put the files directly under the prefix.
      name: 'over the plain layout of an older installer',
      version: '0.9.0',
      make: (prefix) => execFileSync('cp', ['-a', join(base, 'tree-0.9.0'), prefix]),
    },
  ];
  /** An installation of 2.0.0 over a copy of `initial`, killed at step `killAt` (or never): { prefix, run, steps }. */
  const install = async (initial, killAt) => {
    const folder = mkdtempSync(join(root, 'run-'));
    const prefix = join(folder, 'prefix');
    execFileSync('cp', ['-a', initial, prefix]);
    const log = join(folder, 'steps');
    writeFileSync(log, '');
    const run = await startInstaller(update, ['--prefix', prefix], 'y\n', {
      env: {
        ...env,
        PATH: `${steps}:${env.PATH}`,
        QUORVEL_TEST_STEPS: log,
        QUORVEL_TEST_KILL_AT: killAt ?? '',
      },
      // A process group of its own, which the kill ends.
      detached: true,
    }).done;
    return { prefix, run, steps: readFileSync(log, 'utf8').split('\n').filter(Boolean) };
  };
  const link = (file) => `${'../'.repeat(file.split('/').length - 1)}lib/quorvel-versions/current/${file}`;
  for (const start of starts) {
    await t.test(start.name, async () => {
      const initial = join(base, `initial-${starts.indexOf(start)}`);
      start.make(initial);
      assert.equal(wholeVersion(initial), start.version);
      const whole = await install(initial, null);
      assert.equal(whole.run.status, 0, whole.run.stderr);
      assert.equal(wholeVersion(whole.prefix), '2.0.0');
      const expected = listing(whole.prefix);
      // The program and the desktop's files are links through `current`;
      // of the plain layout nothing is left.
      for (const file of trees.get('2.0.0').filter((path) => !path.startsWith('lib/'))) {
        assert.ok(expected.includes(`${file} -> ${link(file)}`), file);
      }
      assert.deepEqual(
        expected.filter((line) => line.startsWith('lib/') && !/^lib\/quorvel-versions\/2\.0\.0\.\*\/./.test(line)),
        ['lib/', 'lib/quorvel-versions/', 'lib/quorvel-versions/2.0.0.*/', 'lib/quorvel-versions/current -> 2.0.0.*'],
      );

      const killed = await inTurns(
        whole.steps.map((step, index) => async () => {
          const at = await install(initial, index + 1);
          const what = `killed before step ${index + 1}, ${step}`;
          assert.equal(at.run.signal, 'SIGKILL', what);
          const version = wholeVersion(at.prefix);
          const next = await startInstaller(update, ['--prefix', at.prefix], 'y\n').done;
          assert.equal(next.status, 0, `${what}: ${next.stderr}`);
          assert.deepEqual(listing(at.prefix), expected, what);
          rmSync(dirname(at.prefix), { recursive: true });
          return version;
        }),
        6,
      );
      // Every step before one leaves the old version, every step after it 2.0.0.
      const switched = killed.indexOf('2.0.0');
      assert.ok(switched > 0, killed.join(' '));
      assert.deepEqual(
        killed.slice(switched),
        killed.slice(switched).map(() => '2.0.0'),
        whole.steps[switched - 1],
      );
      assert.deepEqual(
        killed.slice(0, switched),
        killed.slice(0, switched).map(() => start.version),
      );
      assert.match(
        whole.steps[switched - 1],
        /^mv -f -T \S+\/lib\/quorvel-versions\/\.current\.quorvel-new \S+\/current$/,
      );
    });
  }
});
