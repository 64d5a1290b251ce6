// Default calculation method of a country, fixed into a place when the user
// picks a city. Countries not listed use the Muslim World League's method.

import type { MethodKey } from '../calc/methods.ts';

export type { MethodKey };

export const FALLBACK_METHOD: MethodKey = 'muslimWorldLeague';

/** Upper-case ISO 3166-1 alpha-2 code → default method. */
export const COUNTRY_METHODS: Readonly<Record<string, MethodKey>> = Object.freeze({
  AE: 'dubai',
  AF: 'karachi',
  BH: 'gulf',
  BD: 'karachi',
  CA: 'northAmerica',
  DZ: 'algeria',
  EG: 'egyptian',
  FR: 'france',
  ID: 'indonesia',
  IN: 'karachi',
  IR: 'tehran',
  JO: 'jordan',
  KW: 'kuwait',
  MA: 'morocco',
  MY: 'malaysia',
  OM: 'gulf',
  PK: 'karachi',
  PT: 'portugal',
  QA: 'qatar',
  RU: 'russia',
  SA: 'ummAlQura',
  SG: 'singapore',
  TN: 'tunisia',
  TR: 'turkey',
  US: 'northAmerica',
});

export interface CountryDefault {
  defaultMethod: MethodKey;
}

/** The country's default method; the code is matched case-insensitively. */
export function countryDefaultMethod(code: string): CountryDefault {
  const key = code.toUpperCase();
  // Own keys only: "constructor" or "__proto__" must not reach the prototype.
  const method = Object.hasOwn(COUNTRY_METHODS, key) ? COUNTRY_METHODS[key] : undefined;
  return { defaultMethod: method ?? FALLBACK_METHOD };
}
