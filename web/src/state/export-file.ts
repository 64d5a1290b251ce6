// The export file "quorvel.json": writing it, and checking a chosen file
// completely before anything is replaced. The checker builds a new value from
// the checked fields only, so nothing unchecked reaches the native import.
// Text lengths count UTF-16 code units; only the file's size counts UTF-8
// bytes.

import { EXPORT_VERSION, type ExportFile, type ExportSettings } from '../bridge/export-payload.ts';
import {
  HIGH_LATITUDE_RULES,
  MADHABS,
  METHOD_KEYS,
  normalizeCalculation,
  POLAR_RESOLUTIONS,
  TIME_POINTS,
  TRACKED_PRAYERS,
  type CalculationSettings,
  type PrayerName,
} from '../calc/methods.ts';
import {
  isDateKey,
  type DayState,
  type FastStatus,
  type PrayerRecord,
  type PrayerStatus,
  type QadaEvent,
  type RecordMap,
  type Tracking,
} from '../records/record-model.ts';
import type { Place } from '../records/stored-state.ts';
import { LANGUAGES } from '../i18n/languages.ts';
import { MAX_DEFERRAL } from './settings.ts';

/** The most one saved section may be: 5 MiB of compact JSON. */
const SECTION_MAX_BYTES = 5 * 1024 * 1024;
/**
 * The largest file, text (in UTF-16 units) and UTF-8 encoding accepted: what
 * the saves take, four sections each as large as a save of it may be, and
 * room for the frame around them.
 */
export const IMPORT_MAX_BYTES = 4 * SECTION_MAX_BYTES + 1024;
/** Records: as many as the saves store. */
export const IMPORT_MAX_RECORDS = 20_000;
/** Day states and qada entries together: as many as a saved tracking section holds. */
export const IMPORT_MAX_TRACKING_ENTRIES = 20_000;
export const EXPORT_FILE_NAME = 'quorvel.json';
export const EXPORT_MEDIA_TYPE = 'application/json';

export const INVALID_EXPORT = 'Invalid or unsupported Quorvel data';
export const INVALID_DATA = 'Invalid Quorvel data';

export interface ExportState {
  place: Place | null;
  settings: unknown;
  records: RecordMap;
  tracking: Tracking;
}

export interface ExportOptions {
  /** Leave the day states and the break settings out. */
  excludeSensitiveStates: boolean;
}

class InvalidData extends Error {
  constructor() {
    super(INVALID_DATA);
  }
}

function check(condition: boolean): asserts condition {
  if (!condition) throw new InvalidData();
}

type JsonObject = Record<string, unknown>;

function object(value: unknown): JsonObject {
  check(typeof value === 'object' && value !== null && !Array.isArray(value));
  return value as JsonObject;
}

function exactKeys(value: unknown, keys: readonly string[]): JsonObject {
  const record = object(value);
  const own = Object.keys(record);
  check(own.length === keys.length && keys.every((key) => Object.hasOwn(record, key)));
  return record;
}

const CONTROL_CHARACTER = /[\u0000-\u001f]/;

function text(value: unknown, limit = 200): string {
  check(typeof value === 'string' && value.length > 0 && value.length <= limit && !CONTROL_CHARACTER.test(value));
  return value;
}

function whole(value: unknown, min: number, max: number = Number.MAX_SAFE_INTEGER): number {
  check(typeof value === 'number' && Number.isSafeInteger(value) && value >= min && value <= max);
  return value;
}

function bool(value: unknown): boolean {
  check(typeof value === 'boolean');
  return value;
}

function oneOf<T>(list: readonly T[], value: unknown): T {
  check(list.includes(value as T));
  return value as T;
}

function dateKeyOf(value: unknown): string {
  check(isDateKey(value));
  return value;
}

const prayer = (value: unknown): PrayerName => oneOf(TRACKED_PRAYERS, value);

const ID_FORM = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const MAX_TIME = 8_640_000_000_000_000;

interface Metadata {
  id: string;
  updatedAt: number;
  deletedAt: number | null;
}

/** Ids must differ across records, days and qada entries, whatever their letter case. */
function metadata(entry: JsonObject, seen: Set<string>): Metadata {
  const id = text(entry['id'], 100);
  check(ID_FORM.test(id));
  const lower = id.toLowerCase();
  check(!seen.has(lower));
  seen.add(lower);
  const updatedAt = whole(entry['updatedAt'], 0, MAX_TIME);
  const deletedAt = entry['deletedAt'] === null ? null : whole(entry['deletedAt'], 0, updatedAt);
  return { id, updatedAt, deletedAt };
}

const STATUSES: readonly PrayerStatus[] = ['on_time', 'late', 'missed', 'excused'];
const RECORD_KEYS = ['id', 'date', 'prayer', 'status', 'updatedAt', 'deletedAt'];

function record(key: string, value: unknown, seen: Set<string>): PrayerRecord {
  const entry = exactKeys(value, RECORD_KEYS);
  const { id, updatedAt, deletedAt } = metadata(entry, seen);
  const date = dateKeyOf(entry['date']);
  const name = prayer(entry['prayer']);
  check(key === `${date}:${name}`);
  const status = oneOf(STATUSES, entry['status']);
  // The older status "excused" comes back as a deleted "missed" record.
  if (status === 'excused') {
    return { id, updatedAt, deletedAt: deletedAt ?? updatedAt, date, prayer: name, status: 'missed' };
  }
  return { id, updatedAt, deletedAt, date, prayer: name, status };
}

const DAY_KEYS = ['id', 'date', 'updatedAt', 'deletedAt', 'break', 'travel', 'illness', 'fast', 'taraweeh'];
const FAST_VALUES: readonly FastStatus[] = [null, 'fasted', 'excused', 'missed'];

function dayState(key: string, value: unknown, seen: Set<string>): DayState {
  const entry = exactKeys(value, DAY_KEYS);
  const date = dateKeyOf(entry['date']);
  check(key === date);
  const { id, updatedAt, deletedAt } = metadata(entry, seen);
  return {
    id,
    updatedAt,
    deletedAt,
    date,
    break: bool(entry['break']),
    travel: bool(entry['travel']),
    illness: bool(entry['illness']),
    fast: oneOf(FAST_VALUES, entry['fast']),
    taraweeh: bool(entry['taraweeh']),
  };
}

const QADA_KEYS = ['id', 'updatedAt', 'deletedAt', 'prayer', 'amount'];
const QADA_LIMIT = 1_000_000;

function qadaEvent(value: unknown, seen: Set<string>): QadaEvent {
  const entry = exactKeys(value, QADA_KEYS);
  const { id, updatedAt, deletedAt } = metadata(entry, seen);
  const name = prayer(entry['prayer']);
  const amount = whole(entry['amount'], -QADA_LIMIT, QADA_LIMIT);
  check(amount !== 0);
  return { id, updatedAt, deletedAt, prayer: name, amount };
}

// "en-XA" passes here too; the native import refuses it.
const LOCALES = ['system', ...LANGUAGES.map((language) => language.code), 'en-XA'];
const REQUIRED_SETTINGS = ['calculation', 'method', 'preReminder', 'sound', 'closingWarning', 'autostart'] as const;

/** The optional settings in the order the file lists them, each with its check. */
const OPTIONAL_SETTINGS: readonly (readonly [keyof ExportSettings, (value: unknown) => unknown])[] = [
  ['catchUpDeferredUntil', (value) => whole(value, 0, MAX_DEFERRAL)],
  ['locale', (value) => oneOf(LOCALES, value)],
  ['theme', (value) => oneOf(['system', 'light', 'dark'], value)],
  ['automaticUpdates', bool],
  ['breakEnabled', bool],
  ['pauseOnBreak', bool],
  ['travelHints', bool],
  ['qadaEnabled', bool],
  ['jumuahReminder', bool],
  ['preIftarReminder', bool],
  ['taraweehEnabled', bool],
  ['jumuahMinutes', (value) => whole(value, 1, 120)],
  ['preIftarMinutes', (value) => whole(value, 1, 120)],
  ['hijriAdjustment', (value) => whole(value, -1, 1)],
  ['hijriOffset', (value) => whole(value, -2, 2)],
  ['ramadan', (value) => oneOf(['auto', 'on', 'off'], value)],
  ['focusPrayers', focusPrayers],
];

function focusPrayers(value: unknown): PrayerName[] {
  check(Array.isArray(value) && value.length <= 2);
  const list = (value as unknown[]).map(prayer);
  check(new Set(list).size === list.length);
  return list;
}

/** Only a calculation already in normal form: whole minutes within ±30, a day offset within ±2. */
function calculation(value: unknown): CalculationSettings {
  const stored = exactKeys(value, [
    'madhab',
    'highLatitudeRule',
    'polarCircleResolution',
    'adjustments',
    'hijriDayOffset',
  ]);
  const adjustments = exactKeys(stored['adjustments'], TIME_POINTS);
  oneOf(MADHABS, stored['madhab']);
  oneOf(HIGH_LATITUDE_RULES, stored['highLatitudeRule']);
  oneOf(POLAR_RESOLUTIONS, stored['polarCircleResolution']);
  const normal = normalizeCalculation(stored);
  check(
    normal.madhab === stored['madhab'] &&
      normal.highLatitudeRule === stored['highLatitudeRule'] &&
      normal.polarCircleResolution === stored['polarCircleResolution'] &&
      normal.hijriDayOffset === stored['hijriDayOffset'] &&
      TIME_POINTS.every((point) => normal.adjustments[point] === adjustments[point]),
  );
  return normal;
}

function settings(value: unknown): ExportSettings {
  const stored = object(value);
  const optional = new Set<string>(OPTIONAL_SETTINGS.map(([key]) => key));
  for (const key of REQUIRED_SETTINGS) check(Object.hasOwn(stored, key));
  for (const key of Object.keys(stored))
    check(optional.has(key) || (REQUIRED_SETTINGS as readonly string[]).includes(key));
  const result: Record<string, unknown> = {};
  for (const [key, validate] of OPTIONAL_SETTINGS) {
    if (Object.hasOwn(stored, key)) result[key] = validate(stored[key]);
  }
  result['calculation'] = calculation(stored['calculation']);
  result['method'] = stored['method'] === null ? null : oneOf(METHOD_KEYS, stored['method']);
  result['preReminder'] = oneOf([0, 5, 10, 15, 20], stored['preReminder']);
  result['sound'] = bool(stored['sound']);
  result['closingWarning'] = bool(stored['closingWarning']);
  result['autostart'] = bool(stored['autostart']);
  return result as unknown as ExportSettings;
}

const knownZones = new Set<string>();

function timeZone(value: unknown): string {
  const zone = text(value, 100);
  if (!knownZones.has(zone)) {
    try {
      new Intl.DateTimeFormat('en', { timeZone: zone });
    } catch {
      check(false);
    }
    knownZones.add(zone);
  }
  return zone;
}

function coordinate(value: unknown, limit: number): number {
  check(typeof value === 'number' && Number.isFinite(value) && Math.abs(value) <= limit);
  return value;
}

const PLACE_KEYS = ['id', 'name', 'detail', 'countryCode', 'latitude', 'longitude', 'timezone', 'method'];

function place(value: unknown): Place | null {
  if (value === null) return null;
  const stored = exactKeys(value, PLACE_KEYS);
  const countryCode = stored['countryCode'];
  check(typeof countryCode === 'string' && /^[A-Z]{2}$/.test(countryCode));
  return {
    id: whole(stored['id'], 0),
    name: text(stored['name']),
    detail: stored['detail'] === '' ? '' : text(stored['detail']),
    countryCode,
    latitude: coordinate(stored['latitude'], 90),
    longitude: coordinate(stored['longitude'], 180),
    timezone: timeZone(stored['timezone']),
    method: oneOf(METHOD_KEYS, stored['method']),
  };
}

/** Checks every field of a parsed file and returns a new value built from the checked fields. */
export function validateExport(value: unknown): ExportFile {
  const file = exactKeys(value, ['version', 'settings', 'place', 'records', 'tracking']);
  check(file['version'] === EXPORT_VERSION);
  const records = object(file['records']);
  const tracking = exactKeys(file['tracking'], ['days', 'qada', 'suggestionDismissed', 'comebackShownThrough']);
  const days = object(tracking['days']);
  const qada = tracking['qada'];
  check(Array.isArray(qada));
  const qadaEntries = qada as unknown[];
  check(Object.keys(records).length <= IMPORT_MAX_RECORDS);
  check(Object.keys(days).length + qadaEntries.length <= IMPORT_MAX_TRACKING_ENTRIES);

  const seen = new Set<string>();
  const checkedRecords: RecordMap = {};
  for (const [key, entry] of Object.entries(records)) checkedRecords[key] = record(key, entry, seen);
  const checkedDays: Record<string, DayState> = {};
  for (const [key, entry] of Object.entries(days)) checkedDays[key] = dayState(key, entry, seen);
  const checkedQada = qadaEntries.map((entry) => qadaEvent(entry, seen));
  const comeback = tracking['comebackShownThrough'];

  return {
    version: EXPORT_VERSION,
    settings: settings(file['settings']),
    place: place(file['place']),
    records: checkedRecords,
    tracking: {
      days: checkedDays,
      qada: checkedQada,
      suggestionDismissed: bool(tracking['suggestionDismissed']),
      comebackShownThrough: comeback === null ? null : dateKeyOf(comeback),
    },
  };
}

const utf8 = new TextEncoder();

/** The checked content of a file's text; one error text for every refusal. */
export function parseExport(text: unknown): ExportFile {
  if (typeof text !== 'string' || text.length > IMPORT_MAX_BYTES || utf8.encode(text).byteLength > IMPORT_MAX_BYTES) {
    throw new Error(INVALID_EXPORT);
  }
  try {
    return validateExport(JSON.parse(text));
  } catch {
    throw new Error(INVALID_EXPORT);
  }
}

/**
 * The file's compact JSON text. The state goes through the same check as an
 * import, so an export never holds what an import would refuse; a state that
 * fails makes the export fail.
 */
export function buildExport(state: ExportState, options: ExportOptions): string {
  const file = parseExport(
    JSON.stringify({
      version: EXPORT_VERSION,
      settings: state.settings,
      place: state.place,
      records: state.records,
      tracking: state.tracking,
    }),
  );
  if (options.excludeSensitiveStates) {
    file.tracking.days = {};
    delete file.settings.breakEnabled;
    delete file.settings.pauseOnBreak;
  }
  return JSON.stringify(file);
}
