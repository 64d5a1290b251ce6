import { defineConfig, searchForWorkspaceRoot, type Plugin } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { cityCatalogue } from './scripts/city-catalogue.ts';

interface AppConfig {
  version: string;
  contentSecurityPolicy: string;
  devServer: string;
}

const appConfig = JSON.parse(
  readFileSync(fileURLToPath(new URL('./app.config.json', import.meta.url)), 'utf8'),
) as AppConfig;

// The pages carry the program's policy too; only the development server's
// pages add its WebSocket origin, so that hot reloading works there.
function pagePolicy(): Plugin {
  const devSocket = appConfig.devServer.replace(/^http/, 'ws');
  const devPolicy = appConfig.contentSecurityPolicy.replace(/(connect-src [^;]*)/, `$1 ${devSocket}`);
  return {
    name: 'quorvel-page-policy',
    transformIndexHtml: (html, context) =>
      html.replace('%QUORVEL_PAGE_POLICY%', context.server ? devPolicy : appConfig.contentSecurityPolicy),
  };
}

// The one version of a build: CMake passes the program's (QUORVEL_VERSION),
// which a release names; elsewhere (tests, the development server) the
// configuration's.
const version = process.env['QUORVEL_VERSION'] || appConfig.version;

export default defineConfig({
  plugins: [svelte(), pagePolicy(), cityCatalogue()],
  define: { __QUORVEL_VERSION__: JSON.stringify(version) },
  build: {
    // Pages go into a build tree, never the source folder: CMake names its
    // tree's folder (--outDir build/<preset>/web/dist); by hand, the test
    // tree's, which the page tests read.
    outDir: '../build/test/web/dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The city catalogue is one large chunk on purpose (loaded on demand).
    chunkSizeWarningLimit: 4096,
    // No module preloads: the web engine fetches a preloaded module again
    // rather than use the preloaded copy (it warns "preloaded … but not
    // used"); a page's imports are fetched once, when they are met.
    modulePreload: false,
    rollupOptions: {
      input: { main: 'index.html', overlay: 'overlay.html' },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        // Everything both pages use goes into one shared chunk.
        codeSplitting: { groups: [{ name: 'format', minShareCount: 2 }] },
      },
    },
  },
  server: {
    port: 5173,
    strictPort: true,
    // The message bundles and the shared lists live beside web/, read by the
    // native program too.
    fs: { allow: [searchForWorkspaceRoot(process.cwd()), '../locales', '../shared'] },
  },
});
