// scripts/release and scripts/package as a maintainer runs them, in a copy
// of the scripts beside stand-ins for the set-up, cmake, cpack and lintian
// (the update test of tests/e2e makes real releases): a release carries
// the version, date and notes of its change log entry into the feed, writes
// the entry from --notes when the version has none, refuses a version
// without one, and a failed release leaves the change log and the output
// folder as they were; a package takes the release's version.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const source = process.env.QUORVEL_SOURCE_DIR ?? new URL('../..', import.meta.url).pathname;

let scratch;
let root;
let key;
let otherKey;
let changelog;
const log = () => (existsSync(join(scratch, 'cmake.log')) ? readFileSync(join(scratch, 'cmake.log'), 'utf8') : '');

const OLD_ENTRY = `quorvel (0.2.1) unstable; urgency=medium

  * First release for Linux.

 -- The Quorvel developers <support@quorvel.com>  Mon, 14 Dec 2026 12:00:00 +0000
`;

function tool(name, body) {
  const path = join(scratch, 'bin', name);
  writeFileSync(path, `#!/bin/sh\n${body}\n`);
  chmodSync(path, 0o755);
}

function makeKey(name) {
  const secret = join(scratch, `${name}.key`);
  const pub = join(scratch, `${name}.pub`);
  execFileSync('minisign', ['-G', '-W', '-f', '-s', secret, '-p', pub], {
    stdio: 'ignore',
  });
  return { secret, pub, text: readFileSync(pub).toString('base64') };
}

function release(args, { signWith = key, installerBytes = '' } = {}) {
  return spawnSync(join(root, 'scripts/release'), ['--key', signWith.secret, '--changelog', changelog, ...args], {
    cwd: root,
    encoding: 'utf8',
    env: {
      ...process.env,
      PATH: `${join(scratch, 'bin')}:${process.env.PATH}`,
      STANDIN: scratch,
      PUBKEY: key.text,
      INSTALLER_BYTES: installerBytes,
    },
  });
}

/** Every file under `folder` with its bytes. */
function contents(folder) {
  if (!existsSync(folder)) return null;
  return Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name), 'utf8')]));
}

before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'quorvel-release-'));
  // Copies of the scripts and of the entry's writer; what the set-up would
  // install is there already.
  root = join(scratch, 'root');
  mkdirSync(join(root, 'scripts'), { recursive: true });
  for (const name of ['release', 'package']) copyFileSync(join(source, 'scripts', name), join(root, 'scripts', name));
  writeFileSync(join(root, 'scripts/setup'), '#!/bin/sh\n');
  chmodSync(join(root, 'scripts/setup'), 0o755);
  mkdirSync(join(root, 'packaging'));
  copyFileSync(join(source, 'packaging/release_entry.py'), join(root, 'packaging/release_entry.py'));
  changelog = join(scratch, 'changelog');
  writeFileSync(changelog, OLD_ENTRY);

  mkdirSync(join(scratch, 'bin'));
  // Configuring writes what the build tells scripts/release; building the
  // installer writes one that names its version.
  tool(
    'cmake',
    `printf '%s\\n' "$*" >>"$STANDIN/cmake.log"
build= version=
while [ $# -gt 0 ]; do
  case $1 in
    -B) build=$2; shift ;;
    --build) exit 0 ;;
    --preset) build=build/$2; shift ;;
    -DQUORVEL_VERSION=*) version=\${1#*=} ;;
  esac
  shift
done
mkdir -p "$build"
printf '%s\\n' "$PUBKEY" >"$build/update-pubkey.txt"
echo https://quorvel.test/updates/latest.json >"$build/update-feed.txt"
echo "$version" >"$build/version"
installer="$build/quorvel-$version-linux-x86_64.run"
printf 'installer of %s\\n' "$version" >"$installer"
[ -z "$INSTALLER_BYTES" ] || truncate -s "$INSTALLER_BYTES" "$installer"`,
  );
  tool(
    'cpack',
    `mkdir -p build/package/packages
touch "build/package/packages/quorvel_$(cat build/package/version)_amd64.deb"`,
  );
  tool('lintian', 'exit 0');
  key = makeKey('release');
  otherKey = makeKey('other');
});

after(() => rmSync(scratch, { recursive: true, force: true }));

test('a release writes its entry from --notes and --date, and its feed carries them', () => {
  const out = join(scratch, 'out-9.1.0');
  const made = release([
    '--build',
    join(scratch, 'build'),
    '--out',
    out,
    '--notes',
    'Reminders come on time.\nThe chime is softer.',
    '--date',
    '2026-11-02',
    '9.1.0',
  ]);
  assert.equal(made.status, 0, made.stderr);
  assert.equal(
    readFileSync(changelog, 'utf8'),
    `quorvel (9.1.0) unstable; urgency=medium

  * Reminders come on time.
  * The chime is softer.

 -- The Quorvel developers <support@quorvel.com>  Mon, 02 Nov 2026 12:00:00 +0000

${OLD_ENTRY}`,
  );
  assert.match(log(), new RegExp(`-DQUORVEL_VERSION=9\\.1\\.0 -DQUORVEL_CHANGELOG=${changelog}`));
  const feed = JSON.parse(readFileSync(join(out, 'latest.json'), 'utf8'));
  assert.deepEqual(
    {
      version: feed.version,
      notes: feed.notes,
      pub_date: feed.pub_date,
      url: feed.platforms['linux-x86_64'].url,
    },
    {
      version: '9.1.0',
      notes: 'Reminders come on time.\nThe chime is softer.',
      pub_date: '2026-11-02T12:00:00Z',
      url: 'https://quorvel.test/updates/quorvel-9.1.0-linux-x86_64.run',
    },
  );
  const installer = join(out, 'quorvel-9.1.0-linux-x86_64.run');
  assert.equal(readFileSync(installer, 'utf8'), 'installer of 9.1.0\n');
  execFileSync('minisign', ['-V', '-q', '-p', key.pub, '-m', installer]);
  assert.deepEqual(
    readdirSync(scratch).filter((name) => name.includes('.partial')),
    [],
  );

  // Made again without notes, it takes them from its entry.
  const again = release(['--build', join(scratch, 'build'), '--out', out, '9.1.0']);
  assert.equal(again.status, 0, again.stderr);
  assert.equal(JSON.parse(readFileSync(join(out, 'latest.json'), 'utf8')).notes, feed.notes);
});

test('a version without an entry of its own, or one that contradicts it, is refused before anything is built', () => {
  const cases = [
    {
      name: 'no entry, no notes',
      args: ['9.2.0'],
      error: /has no entry of 9\.2\.0/,
    },
    {
      name: 'not newer than the newest entry',
      args: ['--notes', 'Old.', '0.1.0'],
      error: /not newer/,
    },
    {
      name: 'other notes than its entry',
      args: ['--notes', 'Something else.', '9.1.0'],
      error: /other notes/,
    },
    {
      name: 'another date than its entry',
      args: ['--date', '2026-11-03', '9.1.0'],
      error: /dated 2026-11-02/,
    },
  ];
  for (const { name, args, error } of cases) {
    const before = readFileSync(changelog, 'utf8');
    const logged = log();
    const out = join(scratch, `refused-${name.replaceAll(' ', '-')}`);
    const refused = release(['--build', join(scratch, 'build'), '--out', out, ...args]);
    assert.equal(refused.status, 1, name);
    assert.match(refused.stderr, error, name);
    assert.equal(readFileSync(changelog, 'utf8'), before, name);
    assert.equal(log(), logged, `${name}: nothing built`);
    assert.equal(existsSync(out), false, name);
  }
});

test('a failed release leaves the change log and the output folder as they were', () => {
  const cases = [
    { name: 'signed with the wrong key', options: { signWith: otherKey }, error: /is not the one the program holds/ },
    {
      name: 'an installer larger than the programs download',
      options: { installerBytes: String(16 * 1024 * 1024 + 1) },
      error: /16777217 bytes, more than the 16777216 the programs download/,
    },
  ];
  for (const { name, options, error } of cases) {
    // The folder of an earlier try of this version, with a feed of its own.
    const out = join(scratch, 'out-9.3.0');
    rmSync(out, { recursive: true, force: true });
    mkdirSync(out);
    writeFileSync(join(out, 'latest.json'), '{"version":"9.3.0","notes":"the earlier try"}\n');
    const before = { changelog: readFileSync(changelog, 'utf8'), out: contents(out) };
    const failed = release(
      ['--build', join(scratch, 'build'), '--out', out, '--notes', 'A release that fails.', '9.3.0'],
      options,
    );
    assert.equal(failed.status, 1, name);
    assert.match(failed.stderr, error, name);
    assert.deepEqual({ changelog: readFileSync(changelog, 'utf8'), out: contents(out) }, before, name);
    assert.deepEqual(
      readdirSync(scratch).filter((entry) => entry.startsWith('out-9.3.0.')),
      [],
      `${name}: nothing staged is left`,
    );
  }
});

test('the package of a release is built of the release’s version', () => {
  const made = spawnSync(join(root, 'scripts/package'), ['9.1.0'], {
    cwd: root,
    encoding: 'utf8',
    env: {
      ...process.env,
      PATH: `${join(scratch, 'bin')}:${process.env.PATH}`,
      STANDIN: scratch,
      PUBKEY: key.text,
    },
  });
  assert.equal(made.status, 0, made.stderr);
  assert.equal(made.stdout.trim().split('\n').at(-1), join(root, 'build/package/packages/quorvel_9.1.0_amd64.deb'));
  // Configured for that version before it was built.
  const packageLines = log()
    .split('\n')
    .filter((line) => line.includes('package'));
  assert.match(packageLines.at(-2), /^--preset package -DQUORVEL_VERSION=9\.1\.0$/);
  assert.match(packageLines.at(-1), /^--build --preset package/);
});
