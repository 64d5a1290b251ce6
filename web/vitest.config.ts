import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config.ts';

// Two kinds of unit tests. Plain modules run in Node. Tests of reactive state
// (`*.svelte.test.ts`) need Svelte's client build, which caches derived
// values and runs effects; its server build, which Node would load, does
// neither. The page tests have a configuration of their own.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      // Generous: the reference sweep and the full catalogue are heavy on a
      // small, busy machine. Speed is measured by the benchmarks, not here.
      testTimeout: 60_000,
      setupFiles: ['tests/all-bundles.ts'],
      projects: [
        {
          extends: true,
          test: {
            name: 'unit',
            environment: 'node',
            include: ['src/**/*.test.ts', 'scripts/**/*.test.ts', 'tests/*.test.ts'],
            exclude: ['src/**/*.svelte.test.ts'],
          },
        },
        {
          extends: true,
          resolve: { conditions: ['browser'] },
          test: { name: 'client', environment: 'jsdom', include: ['src/**/*.svelte.test.ts'] },
        },
      ],
    },
  }),
);
