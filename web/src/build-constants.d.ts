// Constants the build writes into the pages (vite.config.ts, `define`).

/** The build's one version: the program's, the package's and About's. */
declare const __QUORVEL_VERSION__: string;
