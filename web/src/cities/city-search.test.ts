import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildCityIndex, cityToPlace, foldText, searchCities, type CityRecord } from './city-search.ts';
import { countryDefaultMethod } from './country-methods.ts';

function city(
  id: number,
  name: string,
  asciiName: string,
  region: string,
  country: string,
  countryCode: string,
  population: number,
): CityRecord {
  return [id, name, asciiName, region, country, countryCode, 10, 20, 'Etc/UTC', population];
}

// Mostly by population, as the catalogue is; London, Ontario is out of order
// on purpose so that the search must sort by population itself.
const FIXTURE: CityRecord[] = [
  city(13, 'Istanbul', 'Istanbul', 'Istanbul', 'Türkiye', 'TR', 14_804_116),
  city(1, 'São Paulo', 'Sao Paulo', 'São Paulo', 'Brazil', 'BR', 12_400_232),
  city(2, 'London', 'London', 'England', 'United Kingdom', 'GB', 8_961_989),
  city(14, 'Hong Kong', 'Hong Kong', '', 'Hong Kong', 'HK', 7_482_500),
  city(3, 'Jeddah', 'Jeddah', 'Mecca Region', 'Saudi Arabia', 'SA', 4_697_000),
  city(10, 'Paris', 'Paris', 'Île-de-France', 'France', 'FR', 2_138_551),
  city(4, 'Makkah', 'Makkah', 'Mecca Region', 'Saudi Arabia', 'SA', 1_578_722),
  city(5, 'East London', 'East London', 'Eastern Cape', 'South Africa', 'ZA', 478_676),
  city(6, 'Zürich', 'Zuerich', 'Zurich', 'Switzerland', 'CH', 341_730),
  city(7, 'London', 'London', 'Ontario', 'Canada', 'CA', 346_765),
  city(
    8,
    'Londonderry County Borough',
    'Londonderry County Borough',
    'Northern Ireland',
    'United Kingdom',
    'GB',
    108_000,
  ),
  city(15, 'Springfield', 'Springfield', 'Illinois', 'United States', 'US', 100_000),
  city(17, 'Springfield', 'Springfield', 'Massachusetts', 'United States', 'US', 100_000),
  city(16, 'Springfield', 'Springfield', 'Missouri', 'United States', 'US', 100_000),
  city(9, 'New London', 'New London', 'Connecticut', 'United States', 'US', 27_000),
  city(11, 'Paris', 'Paris', 'Texas', 'United States', 'US', 24_782),
  city(12, 'Zurich', 'Zurich', 'Kansas', 'United States', 'US', 20_000),
  city(18, 'Ørsta', '', 'Møre og Romsdal', 'Norway', 'NO', 16_000),
  city(19, 'Sao', 'Sao', 'Cabo Delgado', 'Mozambique', 'MZ', 15_500),
];

const index = buildCityIndex(FIXTURE);
const found = (query: string, limit?: number) => searchCities(index, query, limit).map((place) => place.id);

describe('foldText', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    ['São Paulo', 'sao paulo'],
    ['Zürich', 'zurich'],
    ['Zu\u0308rich', 'zurich'],
    ['ISTANBUL', 'istanbul'],
    ['İzmir', 'izmir'],
    ['Île-de-France', 'ile-de-france'],
    ['Ørsta', 'ørsta'],
    ['', ''],
  ])('%s folds to %s', (text, folded) => {
    expect(foldText(text)).toBe(folded);
  });

  it('does not depend on the default locale', () => {
    // A Turkish default locale lower-cases "I" to a dotless "ı".
    const original = String.prototype.toLocaleLowerCase;
    vi.spyOn(String.prototype, 'toLocaleLowerCase').mockImplementation(function (this: string) {
      return original.call(this, 'tr');
    });
    expect('I'.toLocaleLowerCase()).toBe('ı');
    expect(foldText('ISTANBUL')).toBe('istanbul');
    expect(found('istanbul')).toEqual([13]);
  });
});

describe('buildCityIndex', () => {
  it('folds the ASCII name and the whole key, and falls back to the name', () => {
    const built = buildCityIndex([FIXTURE[8] as CityRecord, FIXTURE[17] as CityRecord]);
    expect(built.names).toEqual(['zuerich', 'ørsta']);
    expect(built.keys).toEqual(['zurich zuerich zurich switzerland', 'ørsta  møre og romsdal norway']);
    expect(built.rows[0]).toBe(FIXTURE[8]);
  });
});

describe('searchCities', () => {
  it.each([
    // Equal names by population, then prefixes, then the rest by population.
    ['london', [2, 7, 8, 5, 9]],
    ['LONDON', [2, 7, 8, 5, 9]],
    // Every token must occur in the key; the region is part of it.
    ['paris texas', [11]],
    ['  paris   texas ', [11]],
    ['texas paris', [11]],
    ['paris', [10, 11]],
    // Found only through the region: all rank last, by population.
    ['mecca', [3, 4]],
    // Diacritics fold away; a prefix of the ASCII name ranks below an equal name.
    ['sao paulo', [1]],
    ['são', [19, 1]],
    ['sao', [19, 1]],
    // The rank compares with the ASCII name, "Zuerich" for Zürich.
    ['zürich', [12, 6]],
    // Equal rank and population keep catalogue order.
    ['springfield', [15, 17, 16]],
    // Only the first token ranks; repeated tokens change nothing.
    ['united london', [2, 8, 9]],
    ['london london', [2, 7, 8, 5, 9]],
    // An empty ASCII name ranks by the name.
    ['ørsta', [18]],
    ['İstanbul', [13]],
    // Single letters are settled by character masks, longer tokens by text.
    ['london o', [2, 7, 8, 5, 9]],
    ['london u', [2, 8, 5, 9]],
    ['ørsta ø', [18]],
    ['sa o', [1, 19, 3, 4]],
    // A match never runs across two keys (Ørsta's ends "norway", Sao's follows).
    ['norwaysao', []],
    ['wayn', []],
  ])('%s', (query, ids) => {
    expect(found(query)).toEqual(ids);
  });

  it('returns at most the limit, eight by default', () => {
    expect(found('a').length).toBe(8);
    expect(found('a')).toEqual([13, 1, 2, 3, 10, 4, 5, 7]);
    expect(found('london', 2)).toEqual([2, 7]);
    // Every record but Hong Kong holds an "a".
    expect(found('a', 100).length).toBe(FIXTURE.length - 1);
    for (const limit of [0, -1, Number.NaN]) expect(found('london', limit)).toEqual([]);
  });

  it('finds nothing for empty or unusable queries, and never throws', () => {
    const queries = [
      '',
      '   ',
      '\t\n\r\u00a0\u2003\u3000',
      '\u0301\u0308',
      'x'.repeat(1_000_000),
      '\ud800',
      '\udfff abc',
      '\u{10ffff}',
      '\u0000',
      '\ufffe\uffff',
      '🕌',
      'a'.repeat(200) + ' ' + 'b '.repeat(50_000),
    ];
    for (const query of queries) expect(found(query)).toEqual([]);
  });

  it('keeps a correct result around very long white space', () => {
    expect(found(`london${' '.repeat(200_000)}ontario${'\t'.repeat(1000)}`)).toEqual([7]);
  });

  it('searches an empty catalogue', () => {
    expect(searchCities(buildCityIndex([]), 'london')).toEqual([]);
  });
});

describe('cityToPlace', () => {
  it('converts a record into a place with its country default method', () => {
    const [place] = searchCities(index, 'jeddah');
    expect(place).toEqual({
      id: 3,
      name: 'Jeddah',
      detail: 'Mecca Region, Saudi Arabia',
      countryCode: 'SA',
      latitude: 10,
      longitude: 20,
      timezone: 'Etc/UTC',
      method: 'ummAlQura',
    });
  });

  it.each([
    [13, 'Türkiye', 'turkey'],
    [14, 'Hong Kong', 'muslimWorldLeague'],
    [2, 'England, United Kingdom', 'muslimWorldLeague'],
    [11, 'Texas, United States', 'northAmerica'],
  ])('record %i has detail "%s" and method %s', (id, detail, method) => {
    const place = cityToPlace(FIXTURE.find((record) => record[0] === id) as CityRecord);
    expect(place.detail).toBe(detail);
    expect(place.method).toBe(method);
  });

  it('leaves out an empty country too', () => {
    expect(cityToPlace([1, 'A', 'A', 'B', '', 'XX', 0, 0, 'Etc/UTC', 0]).detail).toBe('B');
  });
});

describe('countryDefaultMethod', () => {
  it.each([
    ['sa', 'ummAlQura'],
    ['SA', 'ummAlQura'],
    ['uS', 'northAmerica'],
    ['GB', 'muslimWorldLeague'],
    ['', 'muslimWorldLeague'],
    ['constructor', 'muslimWorldLeague'],
    ['__proto__', 'muslimWorldLeague'],
    ['toString', 'muslimWorldLeague'],
  ])('%s gives %s', (code, method) => {
    expect(countryDefaultMethod(code)).toEqual({ defaultMethod: method });
  });
});
