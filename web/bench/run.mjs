// Runs a TypeScript benchmark module through Vite's module runner and calls
// its exported `run()`.
//
// Usage, from web/:   node bench/run.mjs bench/<name>.ts
//
// Without a display it restarts itself under xvfb-run, when that exists, so
// that benchmarks with a WebKitGTK part can run.

import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const file = process.argv[2];
if (!file) {
  console.error('usage: node bench/run.mjs bench/<name>.ts');
  process.exit(2);
}

if (!process.env.DISPLAY && !process.env.QUORVEL_BENCH_NO_XVFB) {
  const found = spawnSync('xvfb-run', ['--help'], { stdio: 'ignore' });
  if (!found.error) {
    const self = fileURLToPath(import.meta.url);
    const run = spawnSync('xvfb-run', ['-a', process.execPath, self, file], {
      stdio: 'inherit',
      env: { ...process.env, QUORVEL_BENCH_NO_XVFB: '1' },
    });
    process.exit(run.status ?? 1);
  }
}

const { module } = await runnerImport(resolve(file), { logLevel: 'error' });
await module.run();
