import { defineConfig } from 'vitest/config';

// Page tests: the built pages (the test tree's, build/test/web/dist) in
// Debian's Chromium, outside the program. Run with `npm run test:pages`, which
// builds them first (CMake, in that tree).
export default defineConfig({
  test: {
    name: 'pages',
    environment: 'node',
    include: ['tests/pages/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
