import type { CityRecord } from './city-search.ts';

/**
 * Loads the city catalogue, a data file fetched and parsed on each call (its
 * small module is loaded on first use). Every call gives a fresh array, which
 * the caller owns: the page keeps the catalogue only while someone holds it.
 * Rejects when the catalogue cannot be loaded.
 */
export async function loadCities(): Promise<CityRecord[]> {
  const catalogue = await import('virtual:cities');
  return shareRepeatedTexts(await catalogue.default());
}

/**
 * Makes equal texts of the records one string. The parser gives every value
 * a string of its own, yet a few hundred countries and time zones and a few
 * thousand regions repeat over tens of thousands of rows, and most ASCII
 * names equal the name: sharing them shrinks what a picker holds by several
 * megabytes. The values stay equal, so nothing else changes.
 */
export function shareRepeatedTexts(records: CityRecord[]): CityRecord[] {
  const seen = new Map<string, string>();
  const shared = (text: string): string => {
    const known = seen.get(text);
    if (known !== undefined) return known;
    seen.set(text, text);
    return text;
  };
  for (const record of records) {
    if (record[2] === record[1]) record[2] = record[1];
    record[3] = shared(record[3]);
    record[4] = shared(record[4]);
    record[8] = shared(record[8]);
  }
  return records;
}
