// Runs the city benchmark (cities-bench.ts) through Vite's module runner.
// Usage, from web/:  node bench/run.mjs
// Without a display it restarts itself under xvfb-run, when that exists, so
// that the WebKitGTK part can run.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const self = fileURLToPath(import.meta.url);
if (!process.env.DISPLAY && !process.env.QUORVEL_BENCH_NO_XVFB) {
  const found = spawnSync('xvfb-run', ['--help'], { stdio: 'ignore' });
  if (!found.error) {
    const run = spawnSync('xvfb-run', ['-a', process.execPath, self], {
      stdio: 'inherit',
      env: { ...process.env, QUORVEL_BENCH_NO_XVFB: '1' },
    });
    process.exit(run.status ?? 1);
  }
}

const bench = fileURLToPath(new URL('./cities-bench.ts', import.meta.url));
const { module } = await runnerImport(bench);
await module.runBenchmark();
