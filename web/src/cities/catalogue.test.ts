// The search over the real catalogue, loaded the way the page loads it. The
// cases check the ranking rules, not population figures, which change with
// each GeoNames extract.
import { beforeAll, describe, expect, it } from 'vitest';
import { buildCityIndex, foldText, searchCities, type CityIndex, type CityRecord, type Place } from './city-search.ts';
import { loadCities } from './load-cities.ts';

let rows: CityRecord[];
let index: CityIndex;
const byId = new Map<number, CityRecord>();

beforeAll(async () => {
  rows = await loadCities();
  index = buildCityIndex(rows);
  for (const row of rows) byId.set(row[0], row);
}, 60_000);

function rankOf(place: Place, query: string): number {
  const first = foldText(query).trim().split(/\s+/)[0] as string;
  const row = byId.get(place.id) as CityRecord;
  const name = foldText(row[2] === '' ? row[1] : row[2]);
  return name === first ? 0 : name.startsWith(first) ? 1 : 2;
}

/** Asserts rank order, then population order within a rank. */
function expectRanked(places: Place[], query: string): number[] {
  const ranks = places.map((place) => rankOf(place, query));
  for (let i = 1; i < places.length; i++) {
    const [a, b] = [places[i - 1] as Place, places[i] as Place];
    expect(ranks[i - 1]).toBeLessThanOrEqual(ranks[i] as number);
    if (ranks[i - 1] === ranks[i]) {
      expect((byId.get(a.id) as CityRecord)[9]).toBeGreaterThanOrEqual((byId.get(b.id) as CityRecord)[9]);
    }
  }
  return ranks;
}

interface FoldedRows {
  keys: readonly string[];
  names: readonly string[];
}

/** Each row's name and key folded on their own, without the index. */
function foldRows(records: readonly CityRecord[]): FoldedRows {
  return {
    names: records.map(([, name, asciiName]) => foldText(asciiName === '' ? name : asciiName)),
    keys: records.map(([, name, asciiName, region, country]) => foldText(`${name} ${asciiName} ${region} ${country}`)),
  };
}

/** The search as first written: filter, stable sort, cut. */
function referenceSearch(query: string, limit: number, folded: FoldedRows = index): number[] {
  const tokens = foldText(query)
    .trim()
    .split(/\s+/)
    .filter((token) => token !== '');
  const first = tokens[0];
  if (first === undefined) return [];
  const candidates: { row: CityRecord; rank: number }[] = [];
  folded.keys.forEach((key, i) => {
    if (!tokens.every((token) => key.includes(token))) return;
    const name = folded.names[i] as string;
    candidates.push({
      row: index.rows[i] as CityRecord,
      rank: name === first ? 0 : name.startsWith(first) ? 1 : 2,
    });
  });
  candidates.sort((a, b) => a.rank - b.rank || b.row[9] - a.row[9]);
  return candidates.slice(0, limit).map((candidate) => candidate.row[0]);
}

describe('the catalogue', () => {
  it('holds well-formed records sorted by population', () => {
    expect(rows.length).toBeGreaterThan(20_000);
    const ids = new Set<number>();
    const fiveDecimals = (value: number) => Math.round(value * 1e5) / 1e5 === value;
    const faults: string[] = [];
    let previous = Number.POSITIVE_INFINITY;
    for (const row of rows) {
      const [id, name, asciiName, region, country, code, lat, lon, zone, population] = row;
      const fault =
        row.length !== 10
          ? 'length'
          : !Number.isSafeInteger(id) || ids.has(id)
            ? 'id'
            : name === '' || !/^[\x20-\x7e]+$/.test(asciiName)
              ? 'names'
              : typeof region !== 'string' || country === '' || !/^[A-Z]{2}$/.test(code)
                ? 'country'
                : !(Math.abs(lat) <= 90 && Math.abs(lon) <= 180 && fiveDecimals(lat) && fiveDecimals(lon))
                  ? 'coordinates'
                  : !/^[A-Za-z_]+(\/[A-Za-z0-9_+-]+)*$/.test(zone)
                    ? 'time zone'
                    : !Number.isSafeInteger(population) || population > previous
                      ? 'population'
                      : undefined;
      if (fault !== undefined) faults.push(`${id} ${name}: ${fault}`);
      ids.add(id);
      previous = population;
    }
    expect(faults).toEqual([]);
  });

  it('resolves regions and countries', () => {
    const detail = (id: number) =>
      searchCities(index, (byId.get(id) as CityRecord)[1], 50).find((p) => p.id === id)?.detail;
    expect(detail(1566083)).toBe('Ho Chi Minh, Vietnam');
    expect(detail(2643743)).toBe('England, United Kingdom');
    expect(detail(105343)).toBe('Mecca Region, Saudi Arabia');
    const withRegion = rows.filter((row) => row[3] !== '').length;
    expect(withRegion / rows.length).toBeGreaterThan(0.99);
  });

  it('includes small capitals and leaves out abandoned and historical places', () => {
    for (const id of [3042030, 2110394, 6691831]) expect(byId.has(id)).toBe(true); // Vaduz, Funafuti, Vatican City
    for (const id of [7281931, 1864031]) expect(byId.has(id)).toBe(false); // Okanagan (abandoned), Fukayachō (historical)
  });
});

describe('searching the catalogue', () => {
  it('london: equal names by population, then prefixes, then the rest', () => {
    const places = searchCities(index, 'london');
    const ranks = expectRanked(places, 'london');
    expect(places.slice(0, 2).map((p) => [p.name, p.detail])).toEqual([
      ['London', 'England, United Kingdom'],
      ['London', 'Ontario, Canada'],
    ]);
    expect(ranks.slice(0, 3)).toEqual([0, 0, 1]);
    const names = places.map((p) => p.name);
    expect(names).toContain('East London');
    expect(names).toContain('New London');
  });

  it('paris texas: every token must occur, the region counts', () => {
    expect(searchCities(index, 'paris texas').map((p) => [p.name, p.detail])).toEqual([
      ['Paris', 'Texas, United States'],
    ]);
  });

  it('mecca: region matches rank by population after the name', () => {
    const places = searchCities(index, 'mecca');
    expectRanked(places, 'mecca');
    const fromRegion = places.filter((p) => rankOf(p, 'mecca') === 2);
    expect(fromRegion.length).toBeGreaterThan(2);
    expect(fromRegion.every((p) => p.detail === 'Mecca Region, Saudi Arabia')).toBe(true);
    expect(fromRegion[0]?.name).toBe('Jeddah');
  });

  it('sao paulo: diacritics fold away; a prefix ranks 1', () => {
    const places = searchCities(index, 'sao paulo');
    expectRanked(places, 'sao paulo');
    expect(places[0]).toMatchObject({ name: 'São Paulo', countryCode: 'BR' });
    expect(rankOf(places[0] as Place, 'sao paulo')).toBe(1);
  });

  it('new york: names starting with "new" before the other matches', () => {
    const places = searchCities(index, 'new york');
    const ranks = expectRanked(places, 'new york');
    expect(places[0]?.name).toBe('New York City');
    expect(ranks).toContain(2);
    expect(places.filter((p) => rankOf(p, 'new york') === 2).map((p) => p.name)).toContain('Brooklyn');
  });

  it('zürich and zurich find Zürich first', () => {
    for (const query of ['zürich', 'zurich', 'ZÜRICH']) {
      const places = searchCities(index, query);
      expectRanked(places, query);
      expect(places[0]).toMatchObject({ name: 'Zürich', countryCode: 'CH' });
    }
  });

  it('matches the plain filter-and-sort search', () => {
    const queries = [
      'a',
      'e',
      'n',
      'z',
      'ø',
      'é',
      '1',
      '’',
      'al',
      'sa',
      'new',
      'san',
      'ber',
      'kar',
      'ist',
      'x',
      'qq',
      'la ',
      'a b',
      'n y',
      'al m',
      'new y',
      'san j',
      'y new',
      'é a',
      'ø o',
      "ta'if",
      'o london',
      'de la',
    ];
    for (const query of queries) {
      for (const limit of [1, 8, 60]) {
        expect(searchCities(index, query, limit).map((p) => p.id)).toEqual(referenceSearch(query, limit));
      }
    }
  });

  it('finds what each row folded on its own finds, in every script', () => {
    const alone = foldRows(rows);
    expect(index.names).toEqual(alone.names);
    expect(index.keys).toEqual(alone.keys);
    const queries = [
      // Latin with diacritics, typed with and without them.
      'São Paulo',
      'Kraków',
      'łódź',
      'malmö',
      'KÖLN',
      'đà nẵng',
      'ß',
      'ø',
      // Turkish dotted and dotless I.
      'İstanbul',
      'ISTANBUL',
      'ıspar',
      'diyarbakır',
      'izmi',
      // Other scripts.
      'القاهرة',
      'مكة',
      'москва',
      // Several words, apostrophes.
      'new york',
      'rio de janeiro',
      'san jose costa',
      'ho chi minh',
      '’',
      "ta'if",
    ];
    for (const query of queries) {
      expect(searchCities(index, query, 60).map((p) => p.id)).toEqual(referenceSearch(query, 60, alone));
    }
  });
});
