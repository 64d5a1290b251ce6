// The catalogue module, generated at build time by scripts/city-catalogue.ts.
declare module 'virtual:cities' {
  const records: import('./city-search.ts').CityRecord[];
  export default records;
}
