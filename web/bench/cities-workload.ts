// Measurements shared by the Node.js run and the WebKitGTK page run of the
// city benchmark. No Node.js or DOM imports: this runs in both.

import { buildCityIndex, searchCities, type CityIndex, type CityRecord } from '../src/cities/city-search.ts';

export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  if (sorted.length === 0) return Number.NaN;
  return sorted.length % 2 === 1
    ? (sorted[middle] as number)
    : ((sorted[middle - 1] as number) + (sorted[middle] as number)) / 2;
}

/**
 * Median time of one call, in milliseconds, over `samples` samples. WebKit
 * rounds its clock to whole milliseconds, so each sample times a batch of
 * calls that lasts at least `sampleMs`; finding the batch size also warms up.
 */
export function timeSync(samples: number, task: () => unknown, sampleMs = 10): number {
  let batch = 0;
  const start = performance.now();
  do {
    task();
    batch++;
  } while (performance.now() - start < sampleMs);
  const times: number[] = [];
  for (let sample = 0; sample < samples; sample++) {
    const begin = performance.now();
    for (let call = 0; call < batch; call++) task();
    times.push((performance.now() - begin) / batch);
  }
  return median(times);
}

// Each keystroke of these is one search: prefixes of 1, 2, 3 … letters.
export const TYPED = [
  'london',
  'new york',
  'jakarta',
  'karachi',
  'istanbul',
  'san francisco',
  'sao paulo',
  'zürich',
  'kuala lumpur',
  'mecca',
  'berlin',
  'almaty',
  'dhaka',
  'el paso',
];

export interface SearchFigures {
  keystrokes: number;
  /** Medians over the keystrokes of each keystroke's median time. */
  all: number;
  oneLetter: number;
  twoLetters: number;
  threeLetters: number;
  fourOrMore: number;
  slowestQuery: string;
  slowest: number;
}

export interface IndexAndSearchFigures {
  index: number;
  search: SearchFigures;
}

/** Times buildCityIndex, then one search per keystroke of TYPED. */
export function measureIndexAndSearch(records: readonly CityRecord[]): IndexAndSearchFigures {
  const indexTime = timeSync(11, () => buildCityIndex(records));
  const index: CityIndex = buildCityIndex(records);
  const keystrokes: { query: string; letters: number; time: number }[] = [];
  for (const word of TYPED) {
    for (let end = 1; end <= word.length; end++) {
      const query = word.slice(0, end);
      if (query.trim() === '') continue;
      const time = timeSync(9, () => searchCities(index, query));
      keystrokes.push({ query, letters: query.replace(/\s/g, '').length, time });
    }
  }
  const times = (test: (letters: number) => boolean) => keystrokes.filter((k) => test(k.letters)).map((k) => k.time);
  const slowest = keystrokes.reduce((a, b) => (b.time > a.time ? b : a));
  return {
    index: indexTime,
    search: {
      keystrokes: keystrokes.length,
      all: median(keystrokes.map((k) => k.time)),
      oneLetter: median(times((n) => n === 1)),
      twoLetters: median(times((n) => n === 2)),
      threeLetters: median(times((n) => n === 3)),
      fourOrMore: median(times((n) => n >= 4)),
      slowestQuery: slowest.query,
      slowest: slowest.time,
    },
  };
}
