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

/**
 * The search's view of the catalogue. The folded keys live in one joined
 * string and nowhere else: per-row key and name strings would hold the same
 * text two more times, and the index is the largest thing a picker keeps.
 */
export interface CityIndex {
  readonly rows: readonly CityRecord[];
  /** Per row: the folded ASCII name (the folded name when that is empty). Built on first read; the search does not read it. */
  readonly names: readonly string[];
  /** Per row: the folded name, ASCII name, region and country. Built on first read; the search does not read it. */
  readonly keys: readonly string[];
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

// One indexOf over all keys joined jumps from match to match, where a call per
// key would cost more than the test itself; per-key character masks settle
// single-letter tokens without any text search and cheaply rule out most keys
// for the other tokens. A row's folded name is found inside its key, so the
// rank reads it there too.
class FoldedIndex implements CityIndex {
  readonly rows: readonly CityRecord[];
  /** The keys joined by "\n"; a token holds no white space, so no match spans two keys. */
  readonly text: string;
  /** Offset of each key in `text`, and one past the end. */
  readonly starts: Int32Array;
  /** Per key: one bit per letter a to z, and six bits shared by all other characters. */
  readonly masks: Int32Array;
  /** Per row: where its folded name lies in `text` (-1: not inside its key, see `otherNames`), and its length. */
  readonly nameStarts: Int32Array;
  readonly nameLengths: Int32Array;
  /** Folded names that folding the whole key spelled differently. */
  readonly otherNames = new Map<number, string>();
  #names: string[] | undefined;
  #keys: string[] | undefined;

  constructor(records: readonly CityRecord[]) {
    const count = records.length;
    const keys = new Array<string>(count);
    this.rows = records;
    this.starts = new Int32Array(count + 1);
    this.masks = new Int32Array(count);
    this.nameStarts = new Int32Array(count);
    this.nameLengths = new Int32Array(count);
    let offset = 0;
    for (let i = 0; i < count; i++) {
      const [, name, asciiName, region, country] = records[i] as CityRecord;
      const folded = foldText(asciiName === '' ? name : asciiName);
      const key = foldText(`${name} ${asciiName} ${region} ${country}`);
      const at = key.indexOf(folded);
      if (at < 0) this.otherNames.set(i, folded);
      this.nameStarts[i] = at < 0 ? -1 : offset + at;
      this.nameLengths[i] = folded.length;
      this.starts[i] = offset;
      this.masks[i] = characterMask(key);
      keys[i] = key;
      offset += key.length + 1;
    }
    this.starts[count] = offset;
    this.text = keys.join('\n');
  }

  key(row: number): string {
    return this.text.slice(this.starts[row] as number, (this.starts[row + 1] as number) - 1);
  }

  name(row: number): string {
    const at = this.nameStarts[row] as number;
    return at < 0 ? (this.otherNames.get(row) as string) : this.text.slice(at, at + (this.nameLengths[row] as number));
  }

  /** The rank of a row whose name lies outside its key (see `otherNames`). */
  rankOutside(row: number, first: string): number {
    const name = this.otherNames.get(row) as string;
    return name === first ? 0 : name.startsWith(first) ? 1 : 2;
  }

  get names(): readonly string[] {
    this.#names ??= this.rows.map((_, row) => this.name(row));
    return this.#names;
  }

  get keys(): readonly string[] {
    this.#keys ??= this.rows.map((_, row) => this.key(row));
    return this.#keys;
  }
}

export function buildCityIndex(records: readonly CityRecord[]): CityIndex {
  return new FoldedIndex(records);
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
  const folded = index as FoldedIndex;
  const { rows, text, starts, masks, nameStarts, nameLengths } = folded;
  const leaders = new Leaders(count);
  const firstCode = first.charCodeAt(0);
  const firstLength = first.length;
  let need = 0;
  for (const token of tokens) need |= characterMask(token);

  // Rank 0: the name equals the first token; 1: it starts with it; 2: neither.
  const offer = (row: number) => {
    const at = nameStarts[row] as number;
    const length = nameLengths[row] as number;
    let rank = 2;
    if (at < 0) rank = folded.rankOutside(row, first);
    else if (text.charCodeAt(at) === firstCode && firstLength <= length && text.startsWith(first, at)) {
      rank = firstLength === length ? 0 : 1;
    }
    leaders.offer(row, rank, (rows[row] as CityRecord)[9]);
  };

  if (tokens.every(isLetter)) {
    for (let row = 0; row < rows.length; row++) {
      if (((masks[row] as number) & need) === need) offer(row);
    }
  } else {
    // Jump through the joined keys by the longest token; test the rest per key.
    const scan = tokens.reduce((longest, token) => (token.length > longest.length ? token : longest));
    const others = tokens.filter((token) => token !== scan && !isLetter(token));
    let row = 0;
    let at = 0;
    while (row < rows.length) {
      at = text.indexOf(scan, at);
      if (at < 0) break;
      while ((starts[row + 1] as number) <= at) row++;
      const match = row++;
      at = starts[row] as number;
      if (((masks[match] as number) & need) !== need) continue;
      if (others.length === 0) {
        offer(match);
        continue;
      }
      const key = folded.key(match);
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
