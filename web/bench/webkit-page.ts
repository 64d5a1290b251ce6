// The city benchmark inside a WebKitGTK page, built by cities-bench.ts and
// opened by webkit-run.c, which prints what the page posts to "done".
//
// ?literal=URL loads that module (the catalogue as an array literal) in place
// of the shipped catalogue chunk; ?load-only skips the index and search runs.

import type { CityRecord } from '../src/cities/city-search.ts';
import { loadCities } from '../src/cities/load-cities.ts';
import { measureIndexAndSearch } from './cities-workload.ts';

interface Host {
  webkit: { messageHandlers: { done: { postMessage(message: string): void } } };
}

const params = new URLSearchParams(location.search);
const literal = params.get('literal');
const post = (message: unknown) =>
  (window as unknown as Host).webkit.messageHandlers.done.postMessage(JSON.stringify(message));

try {
  const start = performance.now();
  const records: CityRecord[] = literal
    ? ((await import(/* @vite-ignore */ literal)) as { default: CityRecord[] }).default
    : await loadCities();
  const load = performance.now() - start;
  post(
    params.has('load-only')
      ? { load, entries: records.length }
      : { load, entries: records.length, ...measureIndexAndSearch(records) },
  );
} catch (error) {
  post({ error: String(error) });
}
