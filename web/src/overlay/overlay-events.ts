// The four events the overlay page acts on, read from their JSON payloads,
// and which pill the page's state draws.

import { TRACKED_PRAYERS, type PrayerName } from '../calc/methods.ts';
import { REMINDER_KINDS, type ReminderKind } from '../bridge/reminder-kinds.ts';
import type { PillInput } from './pill-text.ts';

/** The part of a reminder's prayer window that the pill uses. */
export interface ReminderWindow {
  prayer: PrayerName;
  date: string;
  start: number;
  end: number;
  ramadan: boolean;
}

/** A "reminder" payload, or the record the page makes for a confirmation. */
export interface ShownReminder {
  window: ReminderWindow;
  kind: ReminderKind | 'confirmation';
  nextAt: number;
}

export interface ReminderEvent extends ShownReminder {
  kind: ReminderKind;
  locale: string | null;
}

export interface CatchUpEvent {
  prayers: PrayerName[];
  locale: string | null;
}

export interface MarkedEvent {
  prayers: PrayerName[];
  generation: number;
  locale: string | null;
}

type Fields = Record<string, unknown>;

const isFields = (value: unknown): value is Fields =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isPrayerName = (value: unknown): value is PrayerName =>
  typeof value === 'string' && (TRACKED_PRAYERS as readonly string[]).includes(value);

const isTime = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function readLocale(fields: Fields): string | null {
  return typeof fields['locale'] === 'string' ? fields['locale'] : null;
}

function readPrayers(value: unknown): PrayerName[] | null {
  return Array.isArray(value) && value.every(isPrayerName) ? [...value] : null;
}

export function readReminder(payload: unknown): ReminderEvent | null {
  if (!isFields(payload) || !isFields(payload['window'])) return null;
  const window = payload['window'];
  const kind = payload['kind'];
  const { prayer, start, end } = window;
  if (!isPrayerName(prayer) || !isTime(start) || !isTime(end)) return null;
  if (!(REMINDER_KINDS as readonly unknown[]).includes(kind)) return null;
  return {
    window: {
      prayer,
      date: typeof window['date'] === 'string' ? window['date'] : '',
      start,
      end,
      ramadan: window['ramadan'] === true,
    },
    kind: kind as ReminderKind,
    nextAt: isTime(payload['nextAt']) ? payload['nextAt'] : 0,
    locale: readLocale(payload),
  };
}

export function readCatchUp(payload: unknown): CatchUpEvent | null {
  if (!isFields(payload)) return null;
  const prayers = readPrayers(payload['prayers']);
  return prayers && prayers.length > 0 ? { prayers, locale: readLocale(payload) } : null;
}

export function readMarked(payload: unknown): MarkedEvent | null {
  if (!isFields(payload)) return null;
  const prayers = readPrayers(payload['prayers']);
  const generation = payload['generation'];
  if (!prayers || prayers.length === 0) return null;
  if (typeof generation !== 'number' || !Number.isInteger(generation) || generation < 0) return null;
  return { prayers, generation, locale: readLocale(payload) };
}

/** "locale-changed" carries the bare language code. */
export function readLocaleChanged(payload: unknown): string | null {
  return typeof payload === 'string' ? payload : null;
}

/** The language preference an event brings into force, if any: a question without one is in the system's. */
export function eventLanguage(event: string, payload: unknown): string | null {
  if (event === 'locale-changed') return readLocaleChanged(payload);
  if (!isFields(payload)) return null;
  return readLocale(payload) ?? (event === 'catch-up' ? 'system' : null);
}

/** The record shown for a confirmation of `prayer`. */
export function confirmationRecord(prayer: PrayerName): ShownReminder {
  return { window: { prayer, date: '', start: 0, end: 0, ramadan: false }, kind: 'confirmation', nextAt: 0 };
}

export interface OverlayView {
  reminder: ShownReminder | null;
  prayers: readonly PrayerName[] | null;
  confirmed: boolean;
  now: number;
}

export interface PillProps extends PillInput {
  prayer: PrayerName;
  prayers: readonly PrayerName[];
}

export type DrawnPill = { type: 'fasting' } | { type: 'pill'; props: PillProps } | null;

/** The fasting question, a pill, or nothing. A list of prayers, confirmed or not, is a "catchup" pill. */
export function drawnPill(view: OverlayView): DrawnPill {
  const { reminder, prayers, now, confirmed } = view;
  const window = reminder?.window;
  const times = {
    date: window?.date ?? '',
    ramadan: window?.ramadan ?? false,
    start: window?.start ?? 0,
    end: window?.end ?? 0,
    now,
    confirmed,
  };
  if (reminder?.kind === 'fasting') return { type: 'fasting' };
  const last = prayers?.at(-1);
  if (prayers && last !== undefined) {
    return { type: 'pill', props: { prayer: last, prayers, kind: 'catchup', ...times } };
  }
  if (!reminder) return null;
  return { type: 'pill', props: { prayer: reminder.window.prayer, prayers: [], kind: reminder.kind, ...times } };
}
