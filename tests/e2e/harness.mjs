// Starts the real program for end-to-end tests, with folders of its own, and
// drives it through WebKitWebDriver. The tests run on a virtual display with
// a session bus and a window manager (see run.sh).

import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, rmSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session } from './webdriver.mjs';

export const binary = process.env.QUORVEL_BINARY;
export const artifactsDir = resolve(process.env.QUORVEL_TEST_ARTIFACTS ?? 'test-artifacts');

/** A fresh set of the program's folders: data, cache, config and runtime. */
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'quorvel-e2e-'));
  const home = {
    root,
    appdata: join(root, 'appdata'),
    dataDir: join(root, 'appdata', 'Quorvel'),
    env: {
      ...process.env,
      APPDATA: join(root, 'appdata'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_CONFIG_HOME: join(root, 'config'),
      XDG_RUNTIME_DIR: join(root, 'run'),
      NO_AT_BRIDGE: '1',
    },
    // The web engine's helper processes may still be writing as they end.
    remove: () => rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }),
  };
  for (const dir of ['appdata', 'cache', 'config', 'run']) mkdirSync(join(root, dir));
  chmodSync(join(root, 'run'), 0o700);
  return home;
}

async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

/** Runs one statement on a database with the sqlite3 tool; its output, trimmed. */
export function sql(database, statement) {
  return execFileSync('sqlite3', [database, statement], { encoding: 'utf8' }).trim();
}

/**
 * The bound of a wait that spans the program's start. A first start creates
 * its data with a few synced writes, and on a busy machine each of those can
 * wait seconds for the disk: such a wait is bounded generously, unlike one
 * for a reaction of a running program.
 */
export const START_TIMEOUT = 60000;

export async function waitUntil(check, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

/** The running program under a WebDriver session, looking at its main page. */
export class Program {
  constructor(home, driver, session) {
    this.home = home;
    this.driver = driver;
    this.session = session;
    this.handles = {};
  }

  /** Starts `program` (the build's, unless another is named) with `args`. */
  static async launch({ args = [], home = makeHome(), program: programBinary = binary } = {}) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: home.env,
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const baseUrl = `http://127.0.0.1:${port}`;
    await waitUntil(async () => (await fetch(`${baseUrl}/status`)).ok, { what: 'the driver' });
    const session = await Session.create(baseUrl, {
      'webkitgtk:browserOptions': { binary: programBinary, args: ['--automation', ...args] },
    });
    const program = new Program(home, driver, session);
    // The set-up step adds the overlay's view after the main one; wait until
    // both views are there and tell them apart by the main page's address
    // (the overlay's page loads only when a showing is near).
    await waitUntil(
      async () => {
        const pages = {};
        const others = [];
        for (const handle of await session.windowHandles()) {
          await session.switchTo(handle);
          const url = await session.url();
          if (url.endsWith('/index.html')) pages.main = handle;
          else others.push(handle);
        }
        if (others.length === 1) pages.overlay = others[0];
        program.handles = pages;
        return pages.main && pages.overlay;
      },
      // The overlay's view comes with the set-up step, once the data are open.
      { what: 'the main page and the overlay view', timeout: START_TIMEOUT },
    );
    await program.use('main');
    return program;
  }

  /** The program's process id (the driver's child). */
  get pid() {
    const out = execFileSync('pgrep', ['-P', String(this.driver.pid)], { encoding: 'utf8' });
    return Number(out.trim().split('\n')[0]);
  }

  /** Makes `window` ("main" or "overlay") the page that later calls act on. */
  async use(window) {
    await this.session.switchTo(this.handles[window]);
  }

  execute(script, ...args) {
    return this.session.execute(script, ...args);
  }

  /** Calls a native command from the current page; never throws for a refusal. */
  invoke(command, args = {}) {
    return this.session.executeAsync(
      `const [command, args, done] = arguments;
       window.webkit.messageHandlers.quorvel.postMessage({ command, args }).then(
         (value) => done({ ok: true, value: JSON.parse(value) }),
         (error) => done({ ok: false, error: error.message }));`,
      command,
      args,
    );
  }

  waitFor(selector, options) {
    return waitUntil(
      () => this.execute('return document.querySelector(arguments[0]) !== null;', selector),
      { what: selector, ...options },
    );
  }

  click(selector) {
    return this.session.click(selector);
  }

  type(selector, text) {
    return this.session.type(selector, text);
  }

  /** Saves what the screen shows as a test artifact; returns its path. */
  screenshot(name) {
    return screenshot(name);
  }

  async close() {
    let pid;
    try {
      pid = this.pid;
    } catch {
      // the program has ended already
    }
    try {
      await this.session.delete();
    } finally {
      this.driver.kill();
      await new Promise((done) => (this.driver.exitCode !== null ? done() : this.driver.once('exit', done)));
      // The program and its web processes may still be writing their folders.
      if (pid !== undefined) {
        await waitUntil(() => !alive(pid), { what: 'the program to end' }).catch(() => process.kill(pid, 'SIGKILL'));
      }
      this.home.remove();
    }
  }
}

/**
 * Starts the program directly (no driver), to watch its process and exit
 * code; through `runner` (a command and its arguments that then run the
 * program in its own process, as setpriv does) when given.
 */
export function spawnProgram({ args = [], home = makeHome(), runner = [] } = {}) {
  const [command, ...rest] = [...runner, binary, ...args];
  const child = spawn(command, rest, { env: home.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdout.resume();
  const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  return { child, home, exited, stderr: () => stderr };
}

/** Ends with a spawned launch's exit, or with null after `ms` (the launch is then killed). */
export async function exitWithin(launch, ms) {
  const ended = await Promise.race([launch.exited, sleep(ms).then(() => null)]);
  if (ended === null) launch.child.kill('SIGKILL');
  return ended;
}

/**
 * Saves a picture of the whole virtual screen (or of one X window) as a test
 * artifact and returns its path. Taken from the X server, so it shows what a
 * user would see, the overlay over other windows included.
 */
export function screenshot(name, window = 'root') {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  execFileSync('import', ['-window', window, path]);
  return path;
}

/** The standard deviation of a picture's pixels (0 for a blank one). */
export function pictureSpread(path) {
  return Number(execFileSync('convert', [path, '-format', '%[fx:standard_deviation]', 'info:'], { encoding: 'utf8' }));
}

/** X window ids of windows whose name is exactly `name`, visible ones only. */
export function visibleWindows(name) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], {
      encoding: 'utf8',
    }).trim();
    return out ? out.split('\n') : [];
  } catch (error) {
    if (error.status === 1) return []; // xdotool found nothing
    throw error;
  }
}

export const desktopTool = process.env.QUORVEL_DESKTOP_TOOL;

/** Runs a short command of the desktop tool and returns its output lines. */
export function runTool(...args) {
  return execFileSync(desktopTool, args, { encoding: 'utf8' }).trim().split('\n');
}

/**
 * Starts a long-running command of the desktop tool (a tray host, a grab, a
 * panel); `line(pattern)` waits for an output line that matches.
 */
export function startTool(...args) {
  const child = spawn(desktopTool, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  return {
    child,
    line: (pattern, options) =>
      waitUntil(() => output.split('\n').find((line) => pattern.test(line)), {
        what: `${pattern} from desktop_tool ${args.join(' ')}`,
        ...options,
      }),
    stop: () => child.kill(),
  };
}

/**
 * Pings the program's main loop as a window manager does, through the main
 * window (or `window`); `read()` gives the longest wait for an answer since
 * the last reading, a wait still running included.
 */
export async function startPing(window) {
  const target =
    window ?? (await waitUntil(() => visibleWindows('Quorvel')[0], { what: 'a window of the program' }));
  const child = spawn(desktopTool, ['ping', target], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const pending = [];
  lines.on('line', (line) => pending.shift()?.(Number(line.split(' ')[1])));
  const read = () =>
    new Promise((resolve) => {
      pending.push(resolve);
      child.stdin.write('\n');
    });
  await read();
  return {
    read,
    stop: async () => {
      child.stdin.end();
      await once(child, 'exit');
    },
  };
}

/** Waits for a line on a spawned program's standard error. */
export function stderrLine(program, pattern, options) {
  return waitUntil(() => program.stderr().split('\n').find((line) => pattern.test(line)), {
    what: `${pattern} on standard error`,
    ...options,
  });
}

/** Position and size of an X window. */
export function windowGeometry(id) {
  const out = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  const value = (key) => Number(out.match(new RegExp(`^${key}=(\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

/** The X window the window manager reports as active. */
export function activeWindow() {
  return execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
}

/** The program's own process ids: itself and its web processes. */
export function processTree(pid) {
  let children = [];
  try {
    children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).trim().split('\n');
  } catch {
    // pgrep exits 1 when there are none
  }
  return [pid, ...children.filter(Boolean).map(Number)];
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Stops a spawned program that is still running. */
export async function stopProgram(program) {
  const running = program.child.exitCode === null && program.child.signalCode === null;
  // The web processes outlive the program for a moment and may still be
  // writing into its folders: wait for them before removing the folders.
  const helpers = running ? processTree(program.child.pid).slice(1) : [];
  if (running) program.child.kill();
  await program.exited;
  await waitUntil(() => helpers.every((pid) => !alive(pid)), { what: 'the web processes to end' }).catch(
    () => helpers.forEach((pid) => alive(pid) && process.kill(pid, 'SIGKILL')),
  );
  program.home.remove();
}
