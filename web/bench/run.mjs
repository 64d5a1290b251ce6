// Runs a TypeScript benchmark module under Node through Vite's module runner
// and calls its exported `run()`.
//
// Usage, from web/:   node bench/run.mjs bench/<name>.ts

import { resolve } from 'node:path';
import { runnerImport } from 'vite';

const file = process.argv[2];
if (!file) {
  console.error('usage: node bench/run.mjs bench/<name>.ts');
  process.exit(2);
}
const { module } = await runnerImport(resolve(file), { configFile: false, logLevel: 'error' });
await module.run();
