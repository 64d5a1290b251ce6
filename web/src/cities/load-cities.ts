import type { CityRecord } from './city-search.ts';

/**
 * Loads the city catalogue, a data file fetched and parsed on each call (its
 * small module is loaded on first use). Every call gives a fresh array, which
 * the caller owns: the page keeps the catalogue only while someone holds it.
 * Rejects when the catalogue cannot be loaded.
 */
export async function loadCities(): Promise<CityRecord[]> {
  const catalogue = await import('virtual:cities');
  return await catalogue.default();
}
