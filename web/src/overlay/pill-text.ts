// What an overlay pill says: its main text with the part drawn in the
// prayer's colour, the hint line that names the shortcuts, and the line read
// out to assistive technology. The language services are passed in.

import type { MessageParams } from '../i18n/message-format.ts';

/** Reminder kinds, plus what the page itself shows: a list of prayers, a confirmation, the preview. */
export type PillKind =
  'pre' | 'start' | 'closing' | 'repeat' | 'jumuah' | 'iftar' | 'catchup' | 'confirmation' | 'window';

export interface PillInput {
  prayer: string;
  prayers: readonly string[];
  /** The window's date key (YYYY-MM-DD), or empty. */
  date: string;
  ramadan: boolean;
  start: number;
  end: number;
  kind: PillKind;
  now: number;
  confirmed: boolean;
}

export interface TextServices {
  t(key: string, params?: MessageParams): string;
  duration(ms: number): string;
  /** Joins names the way the language lists them ("Isha and Fajr"). */
  list(items: readonly string[]): string;
  /** Joins the parts of a line ("Dhuhr · May Allah accept it"). */
  parts(items: readonly string[]): string;
  /** What `parts` puts between two parts: " · ", or "، " in a right-to-left language. */
  separator(): string;
}

export type ShortcutLetter = 'P' | 'O';

export type HintItem =
  | { type: 'text'; text: string }
  | { type: 'chip'; letter: ShortcutLetter }
  /** The language's separator between two hints ("·"), hidden from assistive technology. */
  | { type: 'separator'; text: string };

export interface TextPiece {
  text: string;
  accent: boolean;
}

export interface PillText {
  main: string;
  /** The main text cut at each occurrence of the accented part. */
  pieces: TextPiece[];
  /** Empty once confirmed. */
  hints: HintItem[];
  /** What the live region reads. */
  status: string;
}

const BEFORE_START_KINDS: ReadonlySet<PillKind> = new Set<PillKind>(['pre', 'jumuah', 'iftar']);
const NO_TIME_LEFT_KINDS: ReadonlySet<PillKind> = new Set<PillKind>(['start', 'jumuah', 'iftar', 'closing']);

/** Whether the date key, taken at noon UTC, is a Friday. */
export function isFridayDate(date: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return false;
  return new Date(`${date}T12:00:00Z`).getUTCDay() === 5;
}

/** Reminders of a Ramadan maghrib that are about breaking the fast, and so say Iftar. */
const IFTAR_NAMED_KINDS: ReadonlySet<PillKind> = new Set<PillKind>(['pre', 'start', 'iftar']);

/**
 * The prayer as the pill names it: Jumu'ah on a Friday noon; Iftar at a
 * Ramadan maghrib only where the reminder is about the meal (before it, at
 * it). The question, the closing warning and the repeat ask about the prayer,
 * and there is no prayer called Iftar.
 */
export function pillName(input: PillInput, t: TextServices['t']): string {
  if (input.kind === 'jumuah' || (input.prayer === 'dhuhr' && isFridayDate(input.date))) return t('prayer.jumuah');
  if (input.kind === 'iftar' || (input.prayer === 'maghrib' && input.ramadan && IFTAR_NAMED_KINDS.has(input.kind))) {
    return t('ramadan.iftar');
  }
  return t(`prayer.${input.prayer}`);
}

/** Splits `text` at every occurrence of `accent`; an empty accent leaves it whole. */
export function splitAccent(text: string, accent: string): TextPiece[] {
  if (accent === '') return [{ text, accent: false }];
  const pieces: TextPiece[] = [];
  text.split(accent).forEach((plain, index) => {
    if (index > 0) pieces.push({ text: accent, accent: true });
    if (plain !== '') pieces.push({ text: plain, accent: false });
  });
  return pieces;
}

/**
 * A hint followed by the separator of the language: a middle dot stands
 * apart between spaces, a comma ("، ") follows its word without one.
 */
function separated(text: string, separator: string): HintItem[] {
  const mark = separator.trim();
  return separator.startsWith(' ')
    ? [
        { type: 'text', text },
        { type: 'separator', text: mark },
      ]
    : [{ type: 'text', text: text + mark }];
}

export function pillText(input: PillInput, services: TextServices): PillText {
  const { t, parts } = services;
  const catchup = input.kind === 'catchup';
  const single = catchup && input.prayers.length === 1;
  const name = pillName(input, t);
  const listed = [...new Set(input.prayers)];
  // How many prayers the text names: some languages' wording follows it.
  const count = catchup ? listed.length : 1;
  const subject = catchup
    ? services.list(listed.map((prayer) => t(`prayer.${prayer}`)))
    : input.confirmed
      ? t(`prayer.${input.prayer}`)
      : name;
  const beforeStart = BEFORE_START_KINDS.has(input.kind) && input.now < input.start;
  const timeLeft = services.duration(input.end - input.now);

  let main: string;
  if (input.confirmed) main = parts([subject, t('state.acceptance', { count })]);
  else if (catchup) {
    main =
      input.prayers.length === 1 && input.prayers[0] === 'fajr'
        ? t('catchUp.fajr')
        : t('overlay.catchUp', { prayers: subject, count });
  } else if (beforeStart) main = t('prayer.next', { prayer: name, time: services.duration(input.start - input.now) });
  else if (input.kind === 'iftar') main = t('ramadan.arrived');
  else if (input.kind === 'closing') main = t('overlay.closing', { prayer: name, time: timeLeft });
  else if (input.kind === 'start' || input.kind === 'jumuah') main = t('overlay.start', { prayer: name });
  else main = t('overlay.prompt', { prayer: name });

  const accent =
    input.confirmed || catchup || beforeStart || input.kind === 'iftar'
      ? ''
      : input.kind === 'closing'
        ? timeLeft
        : name;

  const leftShown = !beforeStart && !NO_TIME_LEFT_KINDS.has(input.kind);
  const left = t('overlay.left', { time: timeLeft });
  const mark = `Ctrl Alt P ${t('overlay.mark')}`;
  let hints: HintItem[] = [];
  const spoken = [main];
  if (input.confirmed) {
    // The confirmation speaks for itself: no shortcut to name.
  } else if (catchup) {
    hints = [{ type: 'chip', letter: 'P' }];
    if (single) spoken.push(mark);
    else {
      hints.push(
        ...separated(t('overlay.all'), services.separator()),
        { type: 'chip', letter: 'O' },
        { type: 'text', text: t('overlay.reviewShort') },
      );
      spoken.push(`Ctrl Alt P ${t('overlay.all')}`, `Ctrl Alt O ${t('overlay.reviewShort')}`);
    }
  } else {
    if (leftShown) {
      hints.push({ type: 'text', text: left });
      spoken.push(left);
    }
    hints.push({ type: 'chip', letter: 'P' });
    spoken.push(mark);
  }
  const status = parts(spoken);

  return { main, pieces: splitAccent(main, accent), hints, status };
}
