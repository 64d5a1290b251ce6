// City search over the catalogue: text folding, the precomputed index and the
// ranked substring search that runs on every keystroke of the location picker.

import type { Place } from '../records/stored-state.ts';
import { countryDefaultMethod } from './country-methods.ts';

export type { Place };

/** One catalogue entry, kept as a flat array so the catalogue parses fast. */
export type CityRecord = [
  id: number,
  name: string,
  asciiName: string,
  region: string,
  country: string,
  countryCode: string,
  latitude: number,
  longitude: number,
  timezone: string,
  population: number,
];

export interface CityIndex {
  rows: readonly CityRecord[];
  /** Per row: the folded ASCII name (the folded name when that is empty). */
  names: string[];
  /** Per row: the folded name, ASCII name, region and country. */
  keys: string[];
}

const COMBINING_MARKS = /[\u0300-\u036f]/g;

/**
 * Folds text for matching: canonical decomposition, combining marks removed,
 * lower case. Lower-casing uses the locale-independent Unicode mapping: under
 * Turkic locale rules "I" would become a dotless "ı", and "istanbul" typed on
 * such a system would no longer find Istanbul.
 */
export function foldText(text: string): string {
  return text.normalize('NFD').replace(COMBINING_MARKS, '').toLowerCase();
}

export function buildCityIndex(records: readonly CityRecord[]): CityIndex {
  const names = new Array<string>(records.length);
  const keys = new Array<string>(records.length);
  for (let i = 0; i < records.length; i++) {
    const [, name, asciiName, region, country] = records[i] as CityRecord;
    names[i] = foldText(asciiName === '' ? name : asciiName);
    keys[i] = foldText(`${name} ${asciiName} ${region} ${country}`);
  }
  const index: CityIndex = { rows: records, names, keys };
  scanDataOf(index);
  return index;
}

// What makes the scan fast, derived from an index's keys (an index is never
// changed after it is built). One indexOf over all keys joined jumps from
// match to match, where a call per key would cost more than the test itself;
// per-key character masks settle single-letter tokens without any text search
// and cheaply rule out most keys for the other tokens.
interface ScanData {
  /** The keys joined by "\n"; a token holds no white space, so no match spans two keys. */
  text: string;
  /** Offset of each key in `text`, and one past the end. */
  starts: Int32Array;
  /** Per key: one bit per letter a to z, and six bits shared by all other characters. */
  masks: Int32Array;
}

const scanData = new WeakMap<CityIndex, ScanData>();

function scanDataOf(index: CityIndex): ScanData {
  let data = scanData.get(index);
  if (data === undefined) {
    const { keys } = index;
    const starts = new Int32Array(keys.length + 1);
    const masks = new Int32Array(keys.length);
    let offset = 0;
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i] as string;
      starts[i] = offset;
      masks[i] = characterMask(key);
      offset += key.length + 1;
    }
    starts[keys.length] = offset;
    data = { text: keys.join('\n'), starts, masks };
    scanData.set(index, data);
  }
  return data;
}

function characterMask(text: string): number {
  let mask = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    mask |= code >= 97 && code <= 122 ? 1 << (code - 97) : 1 << (26 + (code % 6));
  }
  return mask;
}

/** A token of one letter a to z: its mask bit alone tells whether a key holds it. */
function isLetter(token: string): boolean {
  return token.length === 1 && token >= 'a' && token <= 'z';
}

/** Splits a query into folded tokens; repeats are dropped, the first stays first. */
function queryTokens(query: string): string[] {
  const pieces = foldText(query).trim().split(/\s+/);
  return [...new Set(pieces)].filter((piece) => piece !== '');
}

/**
 * The best `limit` candidates so far, kept sorted by rank, then population.
 * Rows are offered in catalogue order and admitted only when strictly better
 * than a kept one, so equal candidates stay in catalogue order.
 */
class Leaders {
  readonly rows: number[] = [];
  readonly #ranks: number[] = [];
  readonly #populations: number[] = [];
  readonly #limit: number;

  constructor(limit: number) {
    this.#limit = limit;
  }

  offer(row: number, rank: number, population: number): void {
    let at = this.rows.length;
    while (at > 0) {
      const rankBefore = this.#ranks[at - 1] as number;
      if (rankBefore < rank) break;
      if (rankBefore === rank && (this.#populations[at - 1] as number) >= population) break;
      at--;
    }
    if (at >= this.#limit) return;
    this.rows.splice(at, 0, row);
    this.#ranks.splice(at, 0, rank);
    this.#populations.splice(at, 0, population);
    if (this.rows.length > this.#limit) {
      this.rows.pop();
      this.#ranks.pop();
      this.#populations.pop();
    }
  }
}

/**
 * Finds the places whose index key contains every token of the query, best
 * first: the ASCII name equal to the first token (rank 0), starting with it
 * (rank 1), anything else (rank 2); then larger population first; then
 * catalogue order.
 */
export function searchCities(index: CityIndex, query: string, limit = 8): Place[] {
  const tokens = queryTokens(query);
  const first = tokens[0];
  const count = Math.floor(limit);
  if (first === undefined || !(count > 0)) return [];
  const { rows, names, keys } = index;
  const { text, starts, masks } = scanDataOf(index);
  const leaders = new Leaders(count);
  const firstCode = first.charCodeAt(0);
  let need = 0;
  for (const token of tokens) need |= characterMask(token);

  const offer = (row: number) => {
    const name = names[row] as string;
    const rank = name.charCodeAt(0) !== firstCode ? 2 : name === first ? 0 : name.startsWith(first) ? 1 : 2;
    leaders.offer(row, rank, (rows[row] as CityRecord)[9]);
  };

  if (tokens.every(isLetter)) {
    for (let row = 0; row < keys.length; row++) {
      if (((masks[row] as number) & need) === need) offer(row);
    }
  } else {
    // Jump through the joined keys by the longest token; test the rest per key.
    const scan = tokens.reduce((longest, token) => (token.length > longest.length ? token : longest));
    const others = tokens.filter((token) => token !== scan && !isLetter(token));
    let row = 0;
    let at = 0;
    while (row < keys.length) {
      at = text.indexOf(scan, at);
      if (at < 0) break;
      while ((starts[row + 1] as number) <= at) row++;
      const match = row++;
      at = starts[row] as number;
      if (((masks[match] as number) & need) !== need) continue;
      const key = keys[match] as string;
      if (others.every((token) => key.includes(token))) offer(match);
    }
  }
  return leaders.rows.map((row) => cityToPlace(rows[row] as CityRecord));
}

export function cityToPlace(record: CityRecord): Place {
  const [id, name, , region, country, countryCode, latitude, longitude, timezone] = record;
  const detail = [region === name ? '' : region, country].filter((part) => part !== '').join(', ');
  return {
    id,
    name,
    detail,
    countryCode,
    latitude,
    longitude,
    timezone,
    method: countryDefaultMethod(countryCode).defaultMethod,
  };
}
