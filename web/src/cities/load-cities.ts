import type { CityRecord } from './city-search.ts';

/**
 * Loads the city catalogue, a separate script fetched only on first use.
 * Every call parses a fresh array, which the caller owns: the page keeps the
 * catalogue only while someone holds it. Rejects when the script cannot be
 * loaded.
 */
export async function loadCities(): Promise<CityRecord[]> {
  const catalogue = await import('virtual:cities');
  return catalogue.default();
}
