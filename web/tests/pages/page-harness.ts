// Serves the built pages on the loopback address and opens them in a fresh
// headless Chromium profile.

import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';

// The pages the test tree built (build/test/web/dist).
export const DIST = fileURLToPath(new URL('../../../build/test/web/dist/', import.meta.url));
const CHROMIUM = process.env['CHROMIUM'] ?? '/usr/bin/chromium';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
};

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

/** Serves the files of `root` read-only on 127.0.0.1 at a free port. */
export async function serveStatic(root: string = DIST): Promise<StaticServer> {
  if (!existsSync(join(root, 'index.html')))
    throw new Error(`No built pages in ${root}: run "npm run test:pages", which builds them first`);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root.endsWith(sep) ? root : root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

/** Chromium with a new profile of its own, removed on close. */
export async function openBrowser(): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'quorvel-pages-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Collects what goes wrong on a page: script errors, console errors and
 * failed requests. A test ends by expecting the list to be empty.
 */
export function watchProblems(page: Page): string[] {
  const problems: string[] = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    // Failed loads are taken from the responses, which name the file.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(message.text());
    }
  });
  page.on('response', (response) => {
    // The browser asks for an icon that the program never serves.
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      problems.push(`${response.status()} ${response.url()}`);
    }
  });
  return problems;
}

/** A page of its own for one test, and what went wrong on it so far. */
export interface WatchedPage {
  page: Page;
  problems: string[];
}

export interface ServedPages {
  readonly server: StaticServer;
  readonly browser: Browser;
  /** Opens a new page that is watched from the start and closed after the test. */
  openPage(): Promise<WatchedPage>;
}

/**
 * Serves the built pages and opens one browser for a whole test file; the
 * server and browser are filled in before the file's first test.
 */
export function servedPages(): ServedPages {
  const opened: Page[] = [];
  const pages = {
    async openPage(): Promise<WatchedPage> {
      const page = await pages.browser.context.newPage();
      opened.push(page);
      return { page, problems: watchProblems(page) };
    },
  } as { server: StaticServer; browser: Browser; openPage(): Promise<WatchedPage> };
  beforeAll(async () => {
    pages.server = await serveStatic();
    pages.browser = await openBrowser();
  });
  afterEach(async () => {
    await Promise.all(opened.splice(0).map((page) => page.close()));
  });
  afterAll(async () => {
    await pages.browser?.close();
    await pages.server?.close();
  });
  return pages;
}

let seeds = 0;

/**
 * Opens the main page with these sections in local storage (nothing else)
 * and waits for `ready`. The sections are written before the page's scripts
 * run, once: a reload afterwards finds what the page itself stored.
 */
export async function openMainPage(
  page: Page,
  origin: string,
  sections: Record<string, unknown>,
  ready: string,
): Promise<void> {
  seeds += 1;
  await page.addInitScript(
    ({ entries, flag }) => {
      if (sessionStorage.getItem(flag)) return;
      sessionStorage.setItem(flag, 'seeded');
      localStorage.clear();
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(`quorvel:${key}`, JSON.stringify(value));
    },
    { entries: sections, flag: `quorvel-test-seed-${seeds}` },
  );
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector(ready);
}

/** A section as the page stored it in local storage, or null. */
export function storedSection(page: Page, key: string): Promise<unknown> {
  return page.evaluate((name) => JSON.parse(localStorage.getItem(`quorvel:${name}`) ?? 'null') as unknown, key);
}
