export {
  buildCityIndex,
  cityToPlace,
  foldText,
  searchCities,
  type CityIndex,
  type CityRecord,
  type Place,
} from './city-search.ts';
export { COUNTRY_METHODS, countryDefaultMethod, type CountryDefault, type MethodKey } from './country-methods.ts';
export { loadCities } from './load-cities.ts';
