// The catalogue module, generated at build time by scripts/city-catalogue.ts.
declare module 'virtual:cities' {
  /** Reads and parses the catalogue anew on each call. */
  const catalogue: () => import('./city-search.ts').CityRecord[] | Promise<import('./city-search.ts').CityRecord[]>;
  export default catalogue;
}
