// The checks of the native side, as the in-memory native side of the tests
// applies them: the stored-state rules, the tracking reader and the schedule
// decoder, with the program's error texts. native-checks.test.ts holds them to
// the program: it runs the cases of tests/shared/native-checks.json, which the
// C++ tests run against the real checks.

import languages from '../../shared/languages.json';
import methodKeys from '../../shared/methods.json';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

const PRAYERS = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];
// The very lists the native build compiles in.
const METHOD_KEYS: readonly string[] = methodKeys;
const LOCALES = ['system', ...languages.map((language) => language.code)];
export const MAX_RECORD_TIME = 8_640_000_000_000_000;
export const MAX_SCHEDULE_TIME = 253_402_300_799_999;
export const MAX_VALUE_BYTES = 5_242_880;
/** An export file: four sections each as large as a save takes, and its frame. */
export const MAX_EXPORT_BYTES = 4 * MAX_VALUE_BYTES + 1024;
export const MAX_ENTRIES = 20_000;

export class Refusal extends Error {}
export function refuse(text: string): never {
  throw new Refusal(text);
}

export const isObject = (value: Json | undefined): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
export const isInteger = (value: Json | undefined): value is number =>
  typeof value === 'number' && Number.isInteger(value) && Math.abs(value) < 2 ** 63;
const integerIn = (value: Json | undefined, min: number, max: number): boolean =>
  isInteger(value) && value >= min && value <= max;
const inList = (value: Json | undefined, list: readonly string[]): boolean =>
  typeof value === 'string' && list.includes(value);

function isText(value: Json | undefined, limit: number, emptyAllowed: boolean): boolean {
  return (
    typeof value === 'string' &&
    value.length <= limit &&
    (emptyAllowed || value.length > 0) &&
    !/[\u0000-\u001f]/.test(value)
  );
}

export function isValidDate(text: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const [year, month, day] = text.split('-').map(Number) as [number, number, number];
  const date = new Date(Date.UTC(2000, month - 1, day));
  date.setUTCFullYear(year);
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

export const isUuidV7 = (text: string): boolean =>
  /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-7[0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$/.test(text);

export function checkKeys(
  value: Json | undefined,
  required: readonly string[],
  optional: readonly string[] = [],
): JsonObject {
  if (!isObject(value)) refuse('Invalid object');
  for (const key of required) if (!(key in value)) refuse('Invalid fields');
  for (const key of Object.keys(value))
    if (!required.includes(key) && !optional.includes(key)) refuse('Invalid fields');
  return value;
}

export function validateMetadata(entry: JsonObject, seen: Set<string>): void {
  const id = entry['id'];
  if (typeof id !== 'string') refuse('Invalid id');
  const updatedAt = entry['updatedAt'];
  if (!isInteger(updatedAt)) refuse('Invalid timestamp');
  const deletedAt = entry['deletedAt'];
  if (deletedAt !== undefined && deletedAt !== null && !isInteger(deletedAt)) refuse('Invalid tombstone');
  const valid =
    isUuidV7(id) &&
    updatedAt >= 0 &&
    updatedAt <= MAX_RECORD_TIME &&
    (deletedAt === undefined || deletedAt === null || (deletedAt >= 0 && deletedAt <= updatedAt)) &&
    !seen.has(id);
  if (!valid) refuse('Invalid metadata');
  seen.add(id);
}

const PLACE_KEYS = ['id', 'name', 'detail', 'countryCode', 'latitude', 'longitude', 'timezone', 'method'];

export function validatePlace(value: Json | undefined): void {
  if (value === null) return;
  const place = checkKeys(value, PLACE_KEYS);
  const number = (v: Json | undefined, limit: number): boolean =>
    typeof v === 'number' && Number.isFinite(v) && Math.abs(v) <= limit;
  const valid =
    integerIn(place['id'], 0, Number.MAX_SAFE_INTEGER) &&
    isText(place['name'], 200, false) &&
    isText(place['detail'], 200, true) &&
    typeof place['countryCode'] === 'string' &&
    /^[A-Z]{2}$/.test(place['countryCode']) &&
    number(place['latitude'], 90) &&
    number(place['longitude'], 180) &&
    inList(place['method'], METHOD_KEYS) &&
    isText(place['timezone'], 100, false);
  if (!valid) refuse('Invalid place');
}

export function validateRecords(value: Json | undefined, seen: Set<string>): JsonObject {
  if (!isObject(value)) refuse('Invalid records');
  for (const key of Object.keys(value).sort()) {
    const record = checkKeys(value[key], ['id', 'date', 'prayer', 'status', 'updatedAt', 'deletedAt']);
    validateMetadata(record, seen);
    const { date, prayer } = record;
    if (typeof date !== 'string') refuse('Invalid date');
    if (typeof prayer !== 'string') refuse('Invalid prayer');
    const valid =
      isValidDate(date) &&
      PRAYERS.includes(prayer) &&
      key === `${date}:${prayer}` &&
      inList(record['status'], ['on_time', 'late', 'missed', 'excused']);
    if (!valid) refuse('Invalid record');
  }
  return value;
}

const OPTIONAL_BOOLEANS = [
  'automaticUpdates',
  'breakEnabled',
  'pauseOnBreak',
  'travelHints',
  'qadaEnabled',
  'jumuahReminder',
  'preIftarReminder',
  'taraweehEnabled',
];
const OPTIONAL_SETTINGS = [
  ...OPTIONAL_BOOLEANS,
  'focusPrayers',
  'jumuahMinutes',
  'preIftarMinutes',
  'ramadan',
  'hijriOffset',
  'hijriAdjustment',
  'locale',
  'theme',
  'catchUpDeferredUntil',
];

export function validateSettings(value: Json | undefined): void {
  const s = checkKeys(
    value,
    ['calculation', 'method', 'preReminder', 'sound', 'closingWarning', 'autostart'],
    OPTIONAL_SETTINGS,
  );
  const optionalBad = (key: string, test: (v: Json) => boolean): boolean => key in s && !test(s[key] as Json);
  const settingsBad =
    ['sound', 'closingWarning', 'autostart'].some((key) => typeof s[key] !== 'boolean') ||
    OPTIONAL_BOOLEANS.some((key) => optionalBad(key, (v) => typeof v === 'boolean')) ||
    (s['method'] !== null && !inList(s['method'], METHOD_KEYS)) ||
    !(isInteger(s['preReminder']) && [0, 5, 10, 15, 20].includes(s['preReminder']));
  if (settingsBad) refuse('Invalid settings');
  if (
    optionalBad('locale', (v) => inList(v, LOCALES)) ||
    optionalBad('theme', (v) => inList(v, ['system', 'light', 'dark'])) ||
    optionalBad('catchUpDeferredUntil', (v) => integerIn(v, 0, MAX_SCHEDULE_TIME))
  ) {
    refuse('Invalid display or catch-up settings');
  }
  if (
    optionalBad('jumuahMinutes', (v) => integerIn(v, 1, 120)) ||
    optionalBad('preIftarMinutes', (v) => integerIn(v, 1, 120))
  ) {
    refuse('Invalid reminder minutes');
  }
  if (
    optionalBad('hijriAdjustment', (v) => integerIn(v, -1, 1)) ||
    optionalBad('hijriOffset', (v) => integerIn(v, -2, 2)) ||
    optionalBad('ramadan', (v) => inList(v, ['auto', 'on', 'off']))
  ) {
    refuse('Invalid calendar settings');
  }
  if (
    optionalBad(
      'focusPrayers',
      (v) => Array.isArray(v) && v.length <= 2 && v.every((p, i) => inList(p, PRAYERS) && v.indexOf(p) === i),
    )
  ) {
    refuse('Invalid focus prayers');
  }
  const c = checkKeys(s['calculation'], [
    'madhab',
    'highLatitudeRule',
    'polarCircleResolution',
    'adjustments',
    'hijriDayOffset',
  ]);
  const calculationOk =
    inList(c['madhab'], ['shafi', 'hanafi']) &&
    inList(c['highLatitudeRule'], ['twilightAngle', 'middleOfTheNight', 'seventhOfTheNight']) &&
    inList(c['polarCircleResolution'], ['aqrabBalad', 'aqrabYaum']) &&
    integerIn(c['hijriDayOffset'], -2, 2);
  if (!calculationOk) refuse('Invalid calculation');
  const adjustments = checkKeys(c['adjustments'], ['fajr', 'sunrise', 'dhuhr', 'asr', 'maghrib', 'isha']);
  if (Object.values(adjustments).some((v) => !integerIn(v, -30, 30))) refuse('Invalid adjustments');
}

// How a value shows in a reader's error text, as the native side writes it.
export function describe(value: Json): string {
  if (value === null) return 'null';
  if (typeof value === 'boolean') return `boolean \`${value}\``;
  if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
  if (typeof value === 'number') {
    return Number.isInteger(value) && Math.abs(value) < 2 ** 64
      ? `integer \`${BigInt(value)}\``
      : `floating point \`${value}\``;
  }
  return Array.isArray(value) ? 'sequence' : 'map';
}

// The typed reader of the tracking section: unknown keys are refused, the
// array form is read by position, optional fields missing read as null. The
// fields are read in order, each nested record as its field is reached.
type FieldKind = 'string' | 'int' | 'bool' | 'map' | 'seq';
type Field = readonly [name: string, kind: FieldKind, optional: boolean];
export const DAY_FIELDS: readonly Field[] = [
  ['id', 'string', false],
  ['date', 'string', false],
  ['break', 'bool', false],
  ['travel', 'bool', false],
  ['illness', 'bool', false],
  ['fast', 'string', true],
  ['taraweeh', 'bool', false],
  ['updatedAt', 'int', false],
  ['deletedAt', 'int', true],
];
export const QADA_FIELDS: readonly Field[] = [
  ['id', 'string', false],
  ['prayer', 'string', false],
  ['amount', 'int', false],
  ['updatedAt', 'int', false],
  ['deletedAt', 'int', true],
];
const TRACKING_FIELDS: readonly Field[] = [
  ['days', 'map', false],
  ['qada', 'seq', false],
  ['suggestionDismissed', 'bool', false],
  ['comebackShownThrough', 'string', true],
];
const EXPECTED: Record<FieldKind, string> = {
  string: 'a string',
  int: 'a signed 64-bit integer',
  bool: 'a boolean',
  map: 'a map',
  seq: 'a sequence',
};

// The raw values of a record's fields in field order (undefined: missing).
function recordFields(value: Json | undefined, fields: readonly Field[], name: string): (Json | undefined)[] {
  if (isObject(value)) {
    for (const key of Object.keys(value).sort()) {
      if (!fields.some(([field]) => field === key)) {
        refuse(`unknown field \`${key}\`, expected one of ${fields.map(([field]) => `\`${field}\``).join(', ')}`);
      }
    }
    for (const [key, , optional] of fields) if (!optional && !(key in value)) refuse(`missing field \`${key}\``);
    return fields.map(([key]) => value[key]);
  }
  if (Array.isArray(value)) {
    if (value.length !== fields.length)
      refuse(`invalid length ${value.length}, expected struct ${name} with ${fields.length} elements`);
    return [...value];
  }
  return refuse(`invalid type: ${describe(value ?? null)}, expected struct ${name}`);
}

function readField(value: Json | undefined, [name, kind, optional]: Field): Json {
  if (optional && (value === undefined || value === null)) return null;
  const ok =
    kind === 'string'
      ? typeof value === 'string'
      : kind === 'int'
        ? isInteger(value)
        : kind === 'bool'
          ? typeof value === 'boolean'
          : kind === 'map'
            ? isObject(value)
            : Array.isArray(value);
  if (!ok)
    refuse(
      `invalid type: ${describe(value ?? null)}, expected ${EXPECTED[kind]}${optional ? ' or null' : ''} for field \`${name}\``,
    );
  return value as Json;
}

function readStruct(value: Json | undefined, fields: readonly Field[], name: string): JsonObject {
  const raw = recordFields(value, fields, name);
  const result: JsonObject = {};
  fields.forEach((field, i) => (result[field[0]] = readField(raw[i], field)));
  return result;
}

export interface TrackingValue {
  days: Map<string, JsonObject>;
  qada: JsonObject[];
  suggestionDismissed: boolean;
  comebackShownThrough: string | null;
}

export function readTracking(value: Json | undefined): TrackingValue {
  const [days, qada, dismissed, comeback] = TRACKING_FIELDS as readonly [Field, Field, Field, Field];
  const raw = recordFields(value, TRACKING_FIELDS, 'Tracking');
  const dayValues = readField(raw[0], days) as JsonObject;
  const dayStates = new Map<string, JsonObject>();
  for (const key of Object.keys(dayValues).sort())
    dayStates.set(key, readStruct(dayValues[key], DAY_FIELDS, 'DayState'));
  const qadaEvents = (readField(raw[1], qada) as Json[]).map((entry) => readStruct(entry, QADA_FIELDS, 'QadaEvent'));
  return {
    days: dayStates,
    qada: qadaEvents,
    suggestionDismissed: readField(raw[2], dismissed) as boolean,
    comebackShownThrough: readField(raw[3], comeback) as string | null,
  };
}

export function validateTracking(tracking: TrackingValue): void {
  const seen = new Set<string>();
  const metadataOk = (entry: JsonObject): boolean => {
    const id = entry['id'] as string;
    const updatedAt = entry['updatedAt'] as number;
    const deletedAt = entry['deletedAt'] as number | null;
    const ok =
      isUuidV7(id) &&
      !seen.has(id) &&
      updatedAt >= 0 &&
      updatedAt <= MAX_RECORD_TIME &&
      (deletedAt === null || (deletedAt >= 0 && deletedAt <= updatedAt));
    if (ok) seen.add(id);
    return ok;
  };
  for (const key of [...tracking.days.keys()].sort()) {
    const day = tracking.days.get(key) as JsonObject;
    const valid =
      key === day['date'] &&
      isValidDate(key) &&
      metadataOk(day) &&
      [null, 'fasted', 'excused', 'missed'].includes(day['fast'] as string | null);
    if (!valid) refuse('Invalid day state');
  }
  for (const entry of tracking.qada) {
    const amount = entry['amount'] as number;
    const valid =
      metadataOk(entry) && PRAYERS.includes(entry['prayer'] as string) && amount !== 0 && Math.abs(amount) <= 1_000_000;
    if (!valid) refuse('Invalid qada event');
  }
  if (tracking.comebackShownThrough !== null && !isValidDate(tracking.comebackShownThrough))
    refuse('Invalid comeback date');
}

// The schedule decoder: records as objects (unknown keys ignored) or arrays
// read by position; a present value of the wrong type is refused, null too.
type ScheduleKind = 'string' | 'i64' | 'bool' | 'strings';
type ScheduleField = readonly [name: string, kind: ScheduleKind, required: boolean];

function readScheduleValue(value: Json, kind: ScheduleKind, key: string): Json {
  const wrong = (item: Json, expected: string): never =>
    refuse(`${key}: invalid type: ${describe(item)}, expected ${expected}`);
  switch (kind) {
    case 'string':
      return typeof value === 'string' ? value : wrong(value, 'a string');
    case 'bool':
      return typeof value === 'boolean' ? value : wrong(value, 'a boolean');
    case 'i64':
      if (typeof value === 'number' && Number.isInteger(value) && value >= 2 ** 63) {
        refuse(`${key}: invalid value: integer \`${BigInt(value)}\`, expected i64`);
      }
      return isInteger(value) ? value : wrong(value, 'i64');
    case 'strings':
      if (!Array.isArray(value)) wrong(value, 'a sequence');
      for (const item of value as Json[]) if (typeof item !== 'string') wrong(item, 'a string');
      return value;
  }
}

function readScheduleRecord(
  value: Json[] | JsonObject,
  fields: readonly ScheduleField[],
  defaults: JsonObject,
): JsonObject {
  const result: JsonObject = { ...defaults };
  fields.forEach(([key, kind, required], index) => {
    const item = Array.isArray(value) ? value[index] : value[key];
    if (item === undefined) {
      if (required) refuse(`missing field \`${key}\``);
      return;
    }
    result[key] = readScheduleValue(item, kind, key);
  });
  return result;
}

const OPTIONS_FIELDS: readonly ScheduleField[] = [
  ['locale', 'string', false],
  ['catchUpDeferredUntil', 'i64', false],
  ['preReminder', 'i64', false],
  ['closingWarning', 'bool', false],
  ['sound', 'bool', false],
  ['focusPrayers', 'strings', false],
  ['jumuahReminder', 'bool', false],
  ['jumuahMinutes', 'i64', false],
  ['preIftarReminder', 'bool', false],
  ['preIftarMinutes', 'i64', false],
];

export function readOptions(value: Json): JsonObject {
  if (Array.isArray(value) && value.length > 10) {
    refuse(`invalid length ${value.length}, expected struct Options with at most 10 elements`);
  }
  if (!isObject(value) && !Array.isArray(value)) refuse(`invalid type: ${describe(value)}, expected struct Options`);
  return readScheduleRecord(value, OPTIONS_FIELDS, {
    locale: 'en',
    catchUpDeferredUntil: 0,
    preReminder: 0,
    closingWarning: true,
    sound: true,
    focusPrayers: [],
    jumuahReminder: false,
    jumuahMinutes: 30,
    preIftarReminder: false,
    preIftarMinutes: 10,
  });
}

const WINDOW_FIELDS: readonly ScheduleField[] = [
  ['date', 'string', true],
  ['prayer', 'string', true],
  ['start', 'i64', true],
  ['displayTime', 'string', false],
  ['end', 'i64', true],
  ['marked', 'bool', true],
  ['ramadan', 'bool', false],
  ['recorded', 'bool', false],
  ['fastRecorded', 'bool', false],
  ['fasting', 'bool', false],
];

export function readWindow(value: Json): JsonObject {
  if (Array.isArray(value) && (value.length < 6 || value.length > 10)) {
    refuse(`invalid length ${value.length}, expected struct Window with 10 elements`);
  }
  if (!isObject(value) && !Array.isArray(value)) refuse(`invalid type: ${describe(value)}, expected struct Window`);
  return readScheduleRecord(value, WINDOW_FIELDS, {
    displayTime: '',
    ramadan: false,
    recorded: false,
    fastRecorded: false,
    fasting: false,
  });
}

export function readWindows(value: Json): JsonObject[] {
  if (!Array.isArray(value)) refuse(`invalid type: ${describe(value)}, expected a sequence`);
  return value.map(readWindow);
}
export function scheduleInvalid(windows: readonly JsonObject[], options: JsonObject): boolean {
  const deferral = options['catchUpDeferredUntil'] as number;
  const minutes = (key: string): boolean => integerIn(options[key], 0, 120);
  return (
    windows.length > 30 ||
    deferral < 0 ||
    deferral > MAX_SCHEDULE_TIME ||
    ![0, 5, 10, 15, 20].includes(options['preReminder'] as number) ||
    !minutes('jumuahMinutes') ||
    !minutes('preIftarMinutes') ||
    (options['focusPrayers'] as string[]).some((p) => !PRAYERS.includes(p)) ||
    windows.some((w) => {
      const start = w['start'] as number;
      const end = w['end'] as number;
      return !(
        start >= 0 &&
        start < end &&
        end - start <= 172_800_000 &&
        end <= MAX_SCHEDULE_TIME &&
        PRAYERS.includes(w['prayer'] as string) &&
        isValidDate(w['date'] as string)
      );
    })
  );
}
