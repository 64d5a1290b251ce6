// What the installer's tests share: a fresh home for every test, installers
// of stand-in trees whose every file names its version, and the checks of
// what they installed.
import { beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  rmSync,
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

export let root;
export let home;
export let env;

// Subtests run inside their test, each with a scratch folder of its own:
// once one ends, its test's folder is the one in use again.
const scratches = [];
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
  scratches.push({ root, home, env });
});
afterEach(() => {
  rmSync(scratches.pop().root, { recursive: true, force: true });
  if (scratches.length > 0) ({ root, home, env } = scratches.at(-1));
});

// The helpers, in the program's module folder.
export const HELPERS = ['quorvel-http', 'quorvel-chime'];
// Files that only some versions have.
export const NEW_ICON = 'share/icons/hicolor/64x64/apps/com.quorvel.desktop.png';
export const OLD_ICON = 'share/icons/hicolor/22x22/apps/com.quorvel.desktop.png';
// The files of each version made here.
export const trees = new Map();

/**
 * An installer of `version` whose program, when started, writes the
 * signals it ignores (SigIgn) to ~/ignored and then "<version> <arguments>"
 * to ~/started (after `script`, if any). Every file names its version.
 */
export function makeInstaller(version, { script = '', extra = [] } = {}) {
  const tree = join(root, `tree-${version}`);
  const files = {
    'bin/quorvel': [
      '#!/bin/sh',
      script,
      `sed -n 's/^SigIgn:\\t//p' /proc/$$/status > "$HOME/ignored"`,
      `echo "${version} $*" > "$HOME/started.new" && mv "$HOME/started.new" "$HOME/started"`,
      '',
    ].join('\n'),
    'lib/quorvel/quorvel-http': `#!/bin/sh\necho ${version}\n`,
    'lib/quorvel/quorvel-chime': `#!/bin/sh\necho ${version}\n`,
    'share/applications/com.quorvel.desktop.desktop': `[Desktop Entry]\nName=Quorvel\nComment=${version}\nExec=quorvel %U\nTryExec=quorvel\n`,
    'share/icons/hicolor/scalable/apps/com.quorvel.desktop.svg': `<svg>${version}</svg>\n`,
    'share/metainfo/com.quorvel.desktop.metainfo.xml': `<release version="${version}"/>\n`,
    'share/doc/quorvel/copyright': `Quorvel ${version}\n`,
    'share/man/man1/quorvel.1.gz': `quorvel ${version}\n`,
  };
  for (const file of extra) files[file] = `${version}\n`;
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(tree, path)), { recursive: true });
    writeFileSync(join(tree, path), text);
  }
  for (const path of ['bin/quorvel', ...HELPERS.map((name) => `lib/quorvel/${name}`)])
    chmodSync(join(tree, path), 0o755);
  trees.set(version, Object.keys(files));
  const installer = join(root, `quorvel-${version}.run`);
  execFileSync('sh', [maker, body, tree, version, arch, installer]);
  return installer;
}

export const installed = (path) => join(home, '.local', path);
export const read = (path) => readFileSync(installed(path), 'utf8');
export const versionIn = (path) => /\d+\.\d+\.\d+/.exec(readFileSync(path, 'utf8'))?.[0];

/**
 * The version a user and the desktop find under `prefix`, once every file
 * they reach is checked to be of it: the program, the helpers it finds in
 * its own module folder (from its path with the links resolved, as
 * /proc/self/exe gives it) and the desktop's files; none of another version
 * is there. Null when no program is.
 */
export function wholeVersion(prefix = join(home, '.local')) {
  const isFile = (path) => existsSync(path) && statSync(path).isFile();
  const program = join(prefix, 'bin/quorvel');
  const everyFile = [...new Set([...trees.values()].flat())].filter((file) => !file.startsWith('lib/'));
  if (!existsSync(program)) {
    assert.deepEqual(
      everyFile.filter((file) => isFile(join(prefix, file))),
      [],
      'no program, and nothing else',
    );
    return null;
  }
  const version = versionIn(program);
  const modules = join(dirname(realpathSync(program)), '..', 'lib', 'quorvel');
  for (const name of HELPERS) assert.equal(versionIn(join(modules, name)), version, `${name} beside ${version}`);
  for (const file of everyFile) {
    if (trees.get(version).includes(file)) assert.equal(versionIn(join(prefix, file)), version, file);
    else assert.equal(isFile(join(prefix, file)), false, `${file}, which ${version} has not`);
  }
  return version;
}

export function runInstaller(installer, args = [], input = '') {
  return spawnSync('sh', [installer, ...args], {
    env,
    input,
    encoding: 'utf8',
  });
}

/** Files and folders the installer left beside the installed ones. */
export function leftBeside() {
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
export function startInstaller(installer, args = [], input = '', options = {}) {
  const child = spawn('sh', [installer, ...args], {
    env,
    stdio: ['pipe', 'ignore', 'pipe'],
    ...options,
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
export async function holdLock(path) {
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
export const instanceLock = () => {
  mkdirSync(join(home, 'data', 'Quorvel'), { recursive: true });
  return join(home, 'data', 'Quorvel', 'quorvel.lock');
};

export async function started() {
  const path = join(home, 'started');
  for (let i = 0; i < 100 && !existsSync(path); i += 1) await sleep(50);
  return readFileSync(path, 'utf8').trim();
}
