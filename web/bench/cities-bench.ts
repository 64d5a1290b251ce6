// City catalogue and search benchmark. Run it from web/ with
//
//   node bench/run.mjs bench/cities-bench.ts
//
// It prints medians of:
// - in Node.js: generating the catalogue from the GeoNames packages,
//   buildCityIndex, and one searchCities per keystroke of typical queries;
// - in WebKitGTK, the engine of the desktop program: loading and parsing the
//   catalogue chunk as the production build makes it (JSON.parse of a string),
//   the same data as an array literal for comparison, buildCityIndex and the
//   keystrokes again. This part builds a small page with Vite, compiles
//   webkit-run.c against webkit2gtk-4.1 and needs a display; run.mjs starts
//   Xvfb through xvfb-run when there is none. Without a C compiler or the
//   WebKitGTK development files it is skipped.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';
import { cityCatalogue, parseCatalogue, readCatalogueSources } from '../scripts/city-catalogue.ts';
import type { CityRecord } from '../src/cities/city-search.ts';
import { measureIndexAndSearch, median, timeSync, type IndexAndSearchFigures } from './cities-workload.ts';

const WEB = fileURLToPath(new URL('..', import.meta.url));
const LOAD_RUNS = 7;
const FULL_RUNS = 3;

const ms = (value: number) => `${value.toFixed(value < 10 ? 3 : 1)} ms`;
const line = (label: string, value: number) => console.log(`  ${label.padEnd(50)}${ms(value)}`);

function printIndexAndSearch(figures: IndexAndSearchFigures): void {
  const search = figures.search;
  line('buildCityIndex', figures.index);
  line(`searchCities, all ${search.keystrokes} keystrokes`, search.all);
  line('searchCities, 1 letter', search.oneLetter);
  line('searchCities, 2 letters', search.twoLetters);
  line('searchCities, 3 letters', search.threeLetters);
  line('searchCities, 4 letters or more', search.fourOrMore);
  line(`searchCities, slowest keystroke "${search.slowestQuery}"`, search.slowest);
}

interface PageResult extends Partial<IndexAndSearchFigures> {
  load: number;
  entries: number;
  error?: string;
}

function runPage(harness: string, url: string): PageResult {
  const run = spawnSync(harness, [url], { encoding: 'utf8', timeout: 180_000 });
  const text = run.stdout.trim();
  if (run.status !== 0 || text === '') throw new Error(`webkit-run failed: ${run.stderr.trim()}`);
  const result = JSON.parse(text) as PageResult;
  if (result.error !== undefined) throw new Error(`page failed: ${result.error}`);
  return result;
}

function compileHarness(folder: string): string | string[] {
  const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' });
  if (flags.status !== 0) return 'pkg-config finds no webkit2gtk-4.1';
  const harness = join(folder, 'webkit-run');
  const source = join(WEB, 'bench', 'webkit-run.c');
  const args = ['-O2', '-o', harness, source, ...flags.stdout.trim().split(/\s+/)];
  const compile = spawnSync('cc', args, { encoding: 'utf8' });
  if (compile.status !== 0) return `cc failed: ${compile.stderr || compile.error}`;
  return [harness];
}

async function runWebKit(records: readonly CityRecord[]): Promise<void> {
  console.log('\nWebKitGTK (webkit2gtk-4.1), a fresh page for each run:');
  if (!process.env['DISPLAY']) {
    console.log('  skipped: no display (run through xvfb-run, as run.mjs does)');
    return;
  }
  const folder = mkdtempSync(join(tmpdir(), 'quorvel-cities-bench-'));
  try {
    const compiled = compileHarness(folder);
    if (typeof compiled === 'string') {
      console.log(`  skipped: ${compiled}`);
      return;
    }
    const [harness] = compiled as [string];
    const outDir = join(folder, 'page');
    await build({
      configFile: false,
      root: WEB,
      base: './',
      logLevel: 'warn',
      plugins: [cityCatalogue()],
      build: {
        outDir,
        emptyOutDir: true,
        chunkSizeWarningLimit: 10_000,
        modulePreload: { polyfill: false },
        rollupOptions: { input: join(WEB, 'bench', 'webkit-page.html') },
      },
    });
    const literalFile = join(folder, 'cities-literal.js');
    writeFileSync(literalFile, `export default ${JSON.stringify(records)};\n`);
    const page = pathToFileURL(join(outDir, 'bench', 'webkit-page.html')).href;
    const literal = `${page}?load-only&literal=${encodeURIComponent(pathToFileURL(literalFile).href)}`;

    // Alternate the two forms so that a busy moment of the machine hits both.
    const shipped: number[] = [];
    const asLiteral: number[] = [];
    for (let i = 0; i < LOAD_RUNS; i++) {
      shipped.push(runPage(harness, `${page}?load-only`).load);
      asLiteral.push(runPage(harness, literal).load);
    }
    line('load + parse, JSON.parse of a string (shipped)', median(shipped));
    line('load + parse, array literal (for comparison)', median(asLiteral));

    const full = Array.from({ length: FULL_RUNS }, () => runPage(harness, page));
    const pick = (get: (figures: IndexAndSearchFigures) => number) =>
      median(full.map((result) => get(result as IndexAndSearchFigures)));
    const slowest = full.map((result) => (result as IndexAndSearchFigures).search);
    const worst = slowest.reduce((a, b) => (b.slowest > a.slowest ? b : a));
    printIndexAndSearch({
      index: pick((f) => f.index),
      search: {
        keystrokes: worst.keystrokes,
        all: pick((f) => f.search.all),
        oneLetter: pick((f) => f.search.oneLetter),
        twoLetters: pick((f) => f.search.twoLetters),
        threeLetters: pick((f) => f.search.threeLetters),
        fourOrMore: pick((f) => f.search.fourOrMore),
        slowestQuery: worst.slowestQuery,
        slowest: worst.slowest,
      },
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export async function run(): Promise<void> {
  let records: CityRecord[] = [];
  const generate = timeSync(
    5,
    () => {
      records = parseCatalogue(readCatalogueSources());
    },
    0,
  );
  console.log(`catalogue: ${records.length} entries, ${(JSON.stringify(records).length / 1e6).toFixed(2)} MB as JSON`);
  console.log(`\nNode.js ${process.version}:`);
  line('generate from the packages (read, select, sort)', generate);
  const json = JSON.stringify(records);
  line(
    'JSON.parse of the catalogue text',
    timeSync(11, () => JSON.parse(json)),
  );
  printIndexAndSearch(measureIndexAndSearch(records));

  await runWebKit(records);
  console.log('\ngoals: keystroke median under 2 ms, buildCityIndex under 100 ms');
}
