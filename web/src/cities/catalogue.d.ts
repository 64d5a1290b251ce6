// The catalogue module, generated at build time by scripts/city-catalogue.ts.
declare module 'virtual:cities' {
  /** Parses the catalogue anew on each call. */
  const catalogue: () => import('./city-search.ts').CityRecord[];
  export default catalogue;
}
