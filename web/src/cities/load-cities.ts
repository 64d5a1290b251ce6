import type { CityRecord } from './city-search.ts';

/**
 * Loads the city catalogue, a separate script fetched only on first use.
 * Every call gets the same array, which callers must not change. Rejects when
 * the script cannot be loaded.
 */
export async function loadCities(): Promise<CityRecord[]> {
  const catalogue = await import('virtual:cities');
  return catalogue.default;
}
