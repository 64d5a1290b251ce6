import { describe, expect, it } from 'vitest';
import { day, MAKKAH, qada, record, recordsOf, tracking } from '../../tests/fixtures.ts';
import {
  buildExport,
  IMPORT_MAX_BYTES,
  IMPORT_MAX_RECORDS,
  IMPORT_MAX_TRACKING_ENTRIES,
  INVALID_EXPORT,
  parseExport,
  type ExportState,
} from './export-file.ts';
import { normalizeSettings } from './settings.ts';

function state(): ExportState {
  return {
    place: { ...MAKKAH },
    settings: normalizeSettings({ breakEnabled: true, pauseOnBreak: false, locale: 'ar', focusPrayers: ['isha'] }),
    records: recordsOf(
      record('2026-03-01', 'fajr'),
      record('2026-03-01', 'isha', 'missed', 1_700_000_000_500, 1_700_000_000_400),
    ),
    tracking: tracking([day('2026-03-01')], [qada('asr', 3)]),
  };
}

interface JsonTree {
  [key: string]: unknown;
}
type Edit = (file: JsonTree) => void;

/** The object at a dotted path ("tracking.qada.0"). */
function node(file: JsonTree, path: string): JsonTree {
  return path === '' ? file : (path.split('.').reduce<unknown>((at, key) => (at as JsonTree)[key], file) as JsonTree);
}
function split(file: JsonTree, path: string): [JsonTree, string] {
  const cut = path.lastIndexOf('.');
  return [node(file, cut < 0 ? '' : path.slice(0, cut)), path.slice(cut + 1)];
}
const set =
  (path: string, value: unknown): Edit =>
  (file) => {
    const [at, key] = split(file, path);
    at[key] = value;
  };
const drop =
  (path: string): Edit =>
  (file) => {
    const [at, key] = split(file, path);
    delete at[key];
  };
const value = (file: JsonTree, path: string): unknown => {
  const [at, key] = split(file, path);
  return at[key];
};

const FAJR = 'records.2026-03-01:fajr';
const ISHA = 'records.2026-03-01:isha';
const DAY = 'tracking.days.2026-03-01';
const QADA = 'tracking.qada.0';

/** The export text of the state, changed by `edit` on its parsed form. */
function fileWith(edit: Edit, base: ExportState = state()): string {
  const file = JSON.parse(buildExport(base, { excludeSensitiveStates: false })) as JsonTree;
  edit(file);
  return JSON.stringify(file);
}

describe('buildExport and parseExport', () => {
  it('round-trips a state in the fixed key orders', () => {
    const original = state();
    const text = buildExport(original, { excludeSensitiveStates: false });
    expect(text.startsWith('{"version":1,"settings":{"catchUpDeferredUntil":0,"locale":"ar","theme":"system",')).toBe(
      true,
    );
    expect(text).not.toContain('\n');
    const file = parseExport(text);
    expect(Object.keys(file)).toEqual(['version', 'settings', 'place', 'records', 'tracking']);
    expect(Object.keys(file.settings).slice(-6)).toEqual([
      'calculation',
      'method',
      'preReminder',
      'sound',
      'closingWarning',
      'autostart',
    ]);
    expect(Object.keys(file.settings.calculation)).toEqual([
      'madhab',
      'highLatitudeRule',
      'polarCircleResolution',
      'adjustments',
      'hijriDayOffset',
    ]);
    expect(Object.keys(file.place ?? {})).toEqual([
      'id',
      'name',
      'detail',
      'countryCode',
      'latitude',
      'longitude',
      'timezone',
      'method',
    ]);
    const [firstRecord] = Object.values(file.records);
    expect(Object.keys(firstRecord ?? {})).toEqual(['id', 'updatedAt', 'deletedAt', 'date', 'prayer', 'status']);
    expect(Object.keys(file.tracking.days['2026-03-01'] ?? {})).toEqual([
      'id',
      'updatedAt',
      'deletedAt',
      'date',
      'break',
      'travel',
      'illness',
      'fast',
      'taraweeh',
    ]);
    expect(Object.keys(file.tracking.qada[0] ?? {})).toEqual(['id', 'updatedAt', 'deletedAt', 'prayer', 'amount']);
    expect(file).toEqual({ version: 1, ...JSON.parse(JSON.stringify(original)) });
    expect(buildExport({ ...original, ...file }, { excludeSensitiveStates: false })).toBe(text);
  });

  it('leaves the day details out on request, and nothing else', () => {
    const file = parseExport(buildExport(state(), { excludeSensitiveStates: true }));
    expect(file.tracking.days).toEqual({});
    expect(file.settings).not.toHaveProperty('breakEnabled');
    expect(file.settings).not.toHaveProperty('pauseOnBreak');
    expect(Object.keys(file.records)).toHaveLength(2);
    expect(file.tracking.qada).toHaveLength(1);
    expect(file.settings.focusPrayers).toEqual(['isha']);
  });

  it('refuses to export a state an import would refuse', () => {
    const bad = state();
    bad.settings = { ...(bad.settings as object), unknownKey: true };
    expect(() => buildExport(bad, { excludeSensitiveStates: false })).toThrow(INVALID_EXPORT);
  });

  it('imports an "excused" record as a deleted "missed" one', () => {
    const text = fileWith((file) => {
      set(`${FAJR}.status`, 'excused')(file);
      set(`${FAJR}.deletedAt`, null)(file);
    });
    const imported = parseExport(text).records['2026-03-01:fajr'];
    expect(imported).toMatchObject({ status: 'missed', deletedAt: imported?.updatedAt });
    expect(parseExport(fileWith(set(`${ISHA}.status`, 'excused'))).records['2026-03-01:isha']).toMatchObject({
      status: 'missed',
      deletedAt: 1_700_000_000_400,
    });
  });

  const astral = '\u{1F319}';
  const moveFajrTo =
    (date: string): Edit =>
    (file) => {
      const records = node(file, 'records');
      records[`${date}:fajr`] = { ...node(file, FAJR), date };
      delete records['2026-03-01:fajr'];
    };
  it.each<[string, Edit]>([
    ['a second top-level key', set('extra', 1)],
    ['version 2', set('version', 2)],
    ['version "1"', set('version', '1')],
    ['settings null', set('settings', null)],
    ['a missing required setting', drop('settings.sound')],
    ['an unknown setting', set('settings.colour', 'red')],
    ['an adjustment of 31 minutes', set('settings.calculation.adjustments.fajr', 31)],
    ['an adjustment of 1.5 minutes', set('settings.calculation.adjustments.fajr', 1.5)],
    ['an adjustment given as text', set('settings.calculation.adjustments.fajr', '0')],
    ['a day offset of 3', set('settings.calculation.hijriDayOffset', 3)],
    ['a calculation with a sixth key', set('settings.calculation.method', 'egyptian')],
    ['jumuah minutes 121', set('settings.jumuahMinutes', 121)],
    ['three focus prayers', set('settings.focusPrayers', ['fajr', 'asr', 'isha'])],
    ['a repeated focus prayer', set('settings.focusPrayers', ['fajr', 'fajr'])],
    ['preReminder 7', set('settings.preReminder', 7)],
    ['a place in a zone the platform does not know', set('place.timezone', 'Mars/Olympus')],
    ['a lower-case country code', set('place.countryCode', 'sa')],
    ['latitude 90.0001', set('place.latitude', 90.0001)],
    ['a place name of 201 characters', set('place.name', 'x'.repeat(201))],
    ['a place name of 101 astral characters', set('place.name', astral.repeat(101))],
    ['a tab in a place name', set('place.name', 'Mec\tca')],
    ['a record under another date', set(`${FAJR}.date`, '2026-03-02')],
    ['a record dated 2025-02-29', moveFajrTo('2025-02-29')],
    [
      'two records whose ids differ only in case',
      (file) => set(`${ISHA}.id`, String(value(file, `${FAJR}.id`)).toUpperCase())(file),
    ],
    ['a day state and a qada entry sharing an id', (file) => set(`${QADA}.id`, value(file, `${DAY}.id`))(file)],
    ['a version 4 id', set(`${QADA}.id`, '0190e0a2-6b1c-4c3d-8e4f-a1b2c3d4e5f6')],
    [
      'deletedAt after updatedAt',
      (file) => set(`${QADA}.deletedAt`, Number(value(file, `${QADA}.updatedAt`)) + 1)(file),
    ],
    ['a qada amount of 0', set(`${QADA}.amount`, 0)],
    ['a qada amount of 1,000,001', set(`${QADA}.amount`, 1_000_001)],
    ['a day without fast', drop(`${DAY}.fast`)],
    ['a day whose fast is ""', set(`${DAY}.fast`, '')],
    ['tracking without comebackShownThrough', drop('tracking.comebackShownThrough')],
    ['comebackShownThrough 2026-02-30', set('tracking.comebackShownThrough', '2026-02-30')],
  ])('refuses %s', (_case, edit) => {
    expect(() => parseExport(fileWith(edit))).toThrow(INVALID_EXPORT);
  });

  it.each<[string, Edit]>([
    ['locale "en-XA"', set('settings.locale', 'en-XA')],
    ['an empty detail', set('place.detail', '')],
    ['a place name of 100 astral characters', set('place.name', astral.repeat(100))],
    ['U+007F in a place name', set('place.name', 'Mecca\u007f')],
    ['no place', set('place', null)],
    [
      'only the six required settings',
      (file) => {
        const settings = node(file, 'settings');
        for (const key of Object.keys(settings)) {
          if (!['calculation', 'method', 'preReminder', 'sound', 'closingWarning', 'autostart'].includes(key)) {
            delete settings[key];
          }
        }
      },
    ],
    ['an upper-case id', (file) => set(`${QADA}.id`, String(value(file, `${QADA}.id`)).toUpperCase())(file)],
  ])('accepts %s', (_case, edit) => {
    expect(() => parseExport(fileWith(edit))).not.toThrow();
  });

  it('refuses what is not a text or not JSON', () => {
    for (const input of [null, 5, {}, '', '{', 'null', '[]']) expect(() => parseExport(input)).toThrow(INVALID_EXPORT);
  });

  it('takes at most four saved sections of text, counting characters and UTF-8 bytes', () => {
    const text = buildExport(state(), { excludeSensitiveStates: false });
    const padded = (length: number): string => text + ' '.repeat(length - text.length);
    expect(() => parseExport(padded(IMPORT_MAX_BYTES))).not.toThrow();
    expect(() => parseExport(padded(IMPORT_MAX_BYTES + 1))).toThrow(INVALID_EXPORT);

    // A repeated key keeps its last value, so the first one can carry any
    // text: here two-byte characters, fewer than the limit but too many bytes.
    const withFiller = (count: number): string => `{"settings":"${'é'.repeat(count)}",${text.slice(1)}`;
    const fits = Math.floor((IMPORT_MAX_BYTES - text.length - 20) / 2);
    expect(() => parseExport(withFiller(fits))).not.toThrow();
    expect(withFiller(fits + 200).length).toBeLessThan(IMPORT_MAX_BYTES);
    expect(() => parseExport(withFiller(fits + 200))).toThrow(INVALID_EXPORT);
  });

  // Whatever the saves store comes back: 20,000 records, and 20,000 day
  // states and qada entries beside them.
  it.each([
    ['records and tracking entries each at their limit', IMPORT_MAX_RECORDS, IMPORT_MAX_TRACKING_ENTRIES, true],
    ['one record too many', IMPORT_MAX_RECORDS + 1, 1, false],
    ['one tracking entry too many', 1, IMPORT_MAX_TRACKING_ENTRIES + 1, false],
  ])('%s', (_case, recordCount, trackingCount, accepted) => {
    const prayers = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'] as const;
    const dateAfter = (days: number): string => new Date(Date.UTC(1990, 0, 1 + days)).toISOString().slice(0, 10);
    const records: ExportState['records'] = {};
    for (let i = 0; i < recordCount; i++) {
      const entry = record(dateAfter(Math.floor(i / 5)), prayers[i % 5]!);
      records[`${entry.date}:${entry.prayer}`] = entry;
    }
    // Half days, half qada entries.
    const days = Array.from({ length: Math.ceil(trackingCount / 2) }, (_, i) => day(dateAfter(i)));
    const entries = Array.from({ length: Math.floor(trackingCount / 2) }, () => qada('asr', 1));
    const full = { ...state(), records, tracking: tracking(days, entries) };
    if (accepted) {
      const file = parseExport(buildExport(full, { excludeSensitiveStates: false }));
      expect(Object.keys(file.records)).toHaveLength(recordCount);
      expect(Object.keys(file.tracking.days).length + file.tracking.qada.length).toBe(trackingCount);
    } else {
      expect(() => buildExport(full, { excludeSensitiveStates: false })).toThrow(INVALID_EXPORT);
    }
  });
});
