import { describe, expect, it } from 'vitest';
import type { CityRecord } from '../src/cities/city-search.ts';
import { catalogueJson, catalogueModuleSource, parseCatalogue, type CatalogueSources } from './city-catalogue.ts';

interface Line {
  id: number;
  name: string;
  ascii?: string;
  cls?: string;
  code?: string;
  country?: string;
  admin1?: string;
  lat?: string;
  lon?: string;
  population?: string;
  timezone?: string;
}

// One line of the GeoNames cities file (19 columns).
function line(l: Line): string {
  return [
    String(l.id),
    l.name,
    l.ascii ?? l.name,
    'alt one,alt two',
    l.lat ?? '10.5',
    l.lon ?? '-20.25',
    l.cls ?? 'P',
    l.code ?? 'PPL',
    l.country ?? 'GB',
    '',
    l.admin1 ?? 'ENG',
    '',
    '',
    '',
    l.population ?? '20000',
    '',
    '12',
    l.timezone ?? 'Europe/London',
    '2023-01-01',
  ].join('\t');
}

function sources(lines: Line[]): CatalogueSources {
  return {
    cities: lines.map(line).join('\n') + '\n',
    regions: new Map([
      ['GB.ENG', 'England'],
      ['VN.20', 'Ho Chi Minh'],
    ]),
    countries: { GB: 'United Kingdom', VN: 'Vietnam', VA: 'Vatican' },
  };
}

const ids = (records: CityRecord[]) => records.map((record) => record[0]);

describe('parseCatalogue', () => {
  it('keeps places of 15,000 or more and capitals, without retired places', () => {
    const records = parseCatalogue(
      sources([
        { id: 1, name: 'Threshold', population: '15000' },
        { id: 2, name: 'Just below', population: '14999' },
        { id: 3, name: 'Small capital', code: 'PPLC', country: 'VA', admin1: '', population: '800' },
        { id: 4, name: 'Capital without figure', code: 'PPLC', population: '' },
        { id: 5, name: 'Historical', code: 'PPLH', population: '90000' },
        { id: 6, name: 'Abandoned', code: 'PPLQ', population: '90000' },
        { id: 7, name: 'Destroyed', code: 'PPLW', population: '90000' },
        { id: 8, name: 'Old capital', code: 'PPLCH', population: '90000' },
        { id: 9, name: 'A district', code: 'PPLX', population: '30000' },
        { id: 10, name: 'Not a place', cls: 'L', code: 'AREA', population: '90000' },
      ]),
    );
    expect(ids(records).sort((a, b) => a - b)).toEqual([1, 3, 4, 9]);
    expect(records.find((record) => record[0] === 4)?.[9]).toBe(0);
  });

  it('sorts by population, largest first, ties by id', () => {
    const records = parseCatalogue(
      sources([
        { id: 30, name: 'C', population: '20000' },
        { id: 10, name: 'A', population: '50000' },
        { id: 40, name: 'D', population: '20000' },
        { id: 20, name: 'B', population: '20000' },
      ]),
    );
    expect(ids(records)).toEqual([10, 20, 30, 40]);
  });

  it('builds the record fields and resolves regions', () => {
    const [hcmc, london, unknownRegion] = parseCatalogue(
      sources([
        {
          id: 1566083,
          name: 'Ho Chi Minh City',
          country: 'VN',
          admin1: '20',
          population: '8993082',
          lat: '10.82302',
          lon: '106.62965',
          timezone: 'Asia/Ho_Chi_Minh',
        },
        { id: 2643743, name: 'London', population: '8961989', lat: '51.50853', lon: '-0.12574' },
        { id: 3, name: 'Zürich', ascii: '', admin1: '00', population: '300000', lat: '47.366671234' },
      ]),
    );
    expect(hcmc).toEqual([
      1566083,
      'Ho Chi Minh City',
      'Ho Chi Minh City',
      'Ho Chi Minh',
      'Vietnam',
      'VN',
      10.82302,
      106.62965,
      'Asia/Ho_Chi_Minh',
      8993082,
    ]);
    expect(london?.[3]).toBe('England');
    // No region for GeoNames' "00"; an empty ASCII name falls back to the name;
    // coordinates keep five decimals.
    expect(unknownRegion).toEqual([
      3,
      'Zürich',
      'Zürich',
      '',
      'United Kingdom',
      'GB',
      47.36667,
      -20.25,
      'Europe/London',
      300000,
    ]);
  });

  it('refuses malformed selected lines', () => {
    expect(() => parseCatalogue(sources([{ id: 1, name: 'X', country: 'ZZ' }]))).toThrow(/unknown country "ZZ"/);
    expect(() => parseCatalogue(sources([{ id: 1, name: 'X', lat: '91' }]))).toThrow(/coordinate/);
    expect(() => parseCatalogue(sources([{ id: 1, name: 'X', lon: '' }]))).toThrow(/coordinate/);
    expect(() => parseCatalogue(sources([{ id: 1, name: 'X', timezone: '' }]))).toThrow(/time zone/);
    expect(() => parseCatalogue({ ...sources([]), cities: 'a\tb\n' })).toThrow(/2 columns/);
  });
});

describe('catalogueModuleSource', () => {
  const records: CityRecord[] = [
    [1, 'Quote " and \\ backslash', "Ta'if", 'line\u2028sep\u2029para', '${x}`', 'GB', 1.5, -2.25, 'Europe/London', 7],
    [2, 'Zürich', 'Zuerich', 'Ḩalab 𝔸', 'Côte d’Ivoire', 'CI', 0, 0, 'Africa/Abidjan', 0],
  ];

  it('yields a module whose default export parses the records afresh on each call, in ASCII text', async () => {
    const source = catalogueModuleSource(records);
    expect(source).toMatch(/^[\x20-\x7e\n]*$/);
    const module = (await import(`data:text/javascript,${encodeURIComponent(source)}`)) as {
      default: () => CityRecord[];
    };
    const first = module.default();
    expect(first).toEqual(records);
    expect(module.default()).not.toBe(first);
  });

  it('yields the data file the built page fetches: the same records, in ASCII text', () => {
    const json = catalogueJson(records);
    expect(json).toMatch(/^[\x20-\x7e]*$/);
    expect(JSON.parse(json)).toEqual(records);
  });
});
