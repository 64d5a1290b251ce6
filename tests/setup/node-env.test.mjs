// Which Node.js the set-up builds the front end with (scripts/node-env).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const source = process.env.QUORVEL_SOURCE_DIR ?? new URL('../..', import.meta.url).pathname;
const nodeEnv = join(source, 'scripts/node-env');

// A stand-in node that only answers --version.
function fakeNode(dir, version) {
  mkdirSync(dir, { recursive: true });
  const path = join(dir, 'node');
  writeFileSync(path, `#!/bin/sh\necho ${version}\n`);
  chmodSync(path, 0o755);
  return path;
}

function sh(script, env) {
  try {
    return { ok: true, out: execFileSync('/bin/sh', ['-c', script], { env, encoding: 'utf8' }).trim() };
  } catch {
    return { ok: false, out: '' };
  }
}

// The subset of npm's range syntax the lock's engines fields use; anything
// else throws, so that a new form is noticed rather than misread.
function parseVersion(text) {
  const match = /^v?(\d+|x|\*)(?:\.(\d+|x|\*))?(?:\.(\d+|x|\*))?$/.exec(text);
  if (!match) throw new Error(`unknown version "${text}"`);
  const parts = match.slice(1).map((p) => (p === undefined || p === 'x' || p === '*' ? null : +p));
  return parts;
}
const compare = (a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
function satisfies(version, range) {
  const v = version.replace(/^v/, '').split('.').map(Number);
  return range.split('||').some((alternative) => {
    const comparators = alternative.trim().replace(/(>=|<=|>|<|\^|~|=)\s+/g, '$1').split(/\s+/);
    return comparators.every((comparator) => {
      if (comparator === '' || comparator === '*') return true;
      const [, op, rest] = /^(>=|<=|>|<|\^|~|=)?(.*)$/.exec(comparator);
      const parts = parseVersion(rest);
      const low = parts.map((p) => p ?? 0);
      if (op === '>=') return compare(v, low) >= 0;
      if (op === '>') return compare(v, low) > 0;
      if (op === '<') return compare(v, low) < 0;
      if (op === '<=') return compare(v, low) <= 0;
      let high;
      if (op === '^') {
        const first = parts.findIndex((p, i) => p !== 0 || i === 2 || parts[i + 1] === null);
        high = low.map((p, i) => (i < first ? p : i === first ? p + 1 : 0));
      } else {
        // ~, = and bare versions: the given parts are fixed.
        const fixed = op === '~' ? Math.max(1, parts.filter((p) => p !== null).length - 1) : parts.filter((p) => p !== null).length;
        if (fixed === 3) return compare(v, low) === 0;
        high = low.map((p, i) => (i < fixed - 1 ? p : i === fixed - 1 ? p + 1 : 0));
      }
      return compare(v, low) >= 0 && compare(v, high) < 0;
    });
  });
}

// What every package that npm ci installs on this machine asks of Node.
function lockedEngines() {
  const lock = JSON.parse(readFileSync(join(source, 'web/package-lock.json'), 'utf8'));
  const fits = (list, value) => !list || list.includes(value) || list.every((e) => e.startsWith('!') && e !== `!${value}`);
  return Object.entries(lock.packages)
    .filter(([, p]) => p.engines?.node && fits(p.os, process.platform) && fits(p.cpu, process.arch))
    .filter(([, p]) => !p.libc || p.libc.includes('glibc'))
    .map(([name, p]) => ({ name, range: p.engines.node }));
}

test('the range check agrees with the engines of every locked package', () => {
  const engines = lockedEngines();
  assert.ok(engines.some((e) => e.name.endsWith('/vite')));
  const dir = mkdtempSync(join(tmpdir(), 'quorvel-node-range-'));
  try {
    const versions = ['v18.20.4', 'v20.0.0', 'v20.18.3', 'v20.19.0', 'v20.20.2', 'v21.7.3', 'v22.11.0',
      'v22.12.0', 'v22.24.0', 'v23.11.1', 'v24.0.0', 'v26.15.0'];
    for (const version of versions) {
      const node = fakeNode(join(dir, version), version);
      const unmet = engines.filter((e) => !satisfies(version, e.range)).map((e) => `${e.name} ${e.range}`);
      const checked = sh(`root=/nowhere; . '${nodeEnv}'; node_in_range '${node}'`, process.env).ok;
      assert.equal(checked, unmet.length === 0, `${version}: unmet ${unmet.join(', ') || 'none'}`);
    }
    for (const broken of ['', 'v', 'vx.1.0', 'v22', 'not a version']) {
      const node = fakeNode(join(dir, `broken${broken.length}`), `'${broken}'`);
      assert.equal(sh(`root=/nowhere; . '${nodeEnv}'; node_in_range '${node}'`, process.env).ok, false, broken);
    }
    assert.equal(sh(`root=/nowhere; . '${nodeEnv}'; node_in_range '${join(dir, 'missing')}'`, process.env).ok, false);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the machine\'s node is kept when in range, else the one in tools/node is put first', () => {
  const dir = mkdtempSync(join(tmpdir(), 'quorvel-node-choice-'));
  try {
    const own = join(dir, 'tools/node/node_modules/.bin');
    const cases = [
      { machine: 'v20.20.2', own: 'v22.24.0', chosen: 'machine' },
      { machine: 'v18.20.4', own: 'v22.24.0', chosen: 'own' },
      { machine: null, own: 'v22.24.0', chosen: 'own' },
      { machine: 'v20.18.0', own: null, chosen: null },
      { machine: 'v18.20.4', own: 'v20.10.0', chosen: null },
    ];
    for (const [i, c] of cases.entries()) {
      rmSync(join(dir, 'tools'), { recursive: true, force: true });
      const machineBin = join(dir, `machine${i}`);
      mkdirSync(machineBin);
      if (c.machine) fakeNode(machineBin, c.machine);
      if (c.own) fakeNode(own, c.own);
      const env = { ...process.env, PATH: machineBin };
      const result = sh(`root='${dir}'; . '${nodeEnv}'; use_node && command -v node`, env);
      const expected = c.chosen === 'machine' ? join(machineBin, 'node') : c.chosen === 'own' ? join(own, 'node') : null;
      assert.deepEqual(result, expected ? { ok: true, out: expected } : { ok: false, out: '' }, JSON.stringify(c));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the Node the set-up fetches is pinned, checked and in range', () => {
  const lock = JSON.parse(readFileSync(join(source, 'tools/node/package-lock.json'), 'utf8'));
  // Packages bundled inside npm's own tarball come with it, checked as part of it.
  const pinned = Object.entries(lock.packages).filter(([name, p]) => name.startsWith('node_modules/') && !p.inBundle);
  assert.ok(pinned.length > 0);
  for (const [name, entry] of pinned) {
    assert.match(entry.integrity ?? '', /^sha512-/, name);
  }
  const engines = lockedEngines();
  for (const arch of ['x64', 'arm64']) {
    const entry = lock.packages[`node_modules/node-linux-${arch}`];
    assert.equal(entry.cpu, arch);
    assert.deepEqual(engines.filter((e) => !satisfies(entry.version, e.range)), [], arch);
  }
});
