import { describe, expect, it } from 'vitest';
import {
  confirmationRecord,
  drawnPill,
  readCatchUp,
  readLocaleChanged,
  readMarked,
  readReminder,
  type OverlayView,
} from './overlay-events.ts';

// As the native side sends it: the whole window record of the schedule.
const reminderPayload = {
  window: {
    date: '2025-03-07',
    prayer: 'dhuhr',
    start: 1741338000000,
    displayTime: '12:20',
    end: 1741350000000,
    marked: false,
    ramadan: true,
    recorded: false,
    fastRecorded: false,
    fasting: false,
  },
  kind: 'start',
  nextAt: 1741350000000,
  locale: 'ar',
};

describe('reading the events', () => {
  it('takes what the pill needs from a reminder', () => {
    expect(readReminder(reminderPayload)).toEqual({
      window: { prayer: 'dhuhr', date: '2025-03-07', start: 1741338000000, end: 1741350000000, ramadan: true },
      kind: 'start',
      nextAt: 1741350000000,
      locale: 'ar',
    });
    expect(readReminder({ ...reminderPayload, locale: undefined })?.locale).toBeNull();
  });

  it.each([
    ['no window', { kind: 'start' }],
    ['an unknown kind', { ...reminderPayload, kind: 'later' }],
    ['an unknown prayer', { ...reminderPayload, window: { ...reminderPayload.window, prayer: 'sunrise' } }],
    ['a start that is not a number', { ...reminderPayload, window: { ...reminderPayload.window, start: '1' } }],
    ['not an object', 'reminder'],
  ])('refuses a reminder with %s', (_, payload) => {
    expect(readReminder(payload)).toBeNull();
  });

  it('reads catch-up and marked lists, duplicates kept, and refuses broken ones', () => {
    expect(readCatchUp({ prayers: ['isha', 'fajr', 'isha'], locale: 'en' })).toEqual({
      prayers: ['isha', 'fajr', 'isha'],
      locale: 'en',
    });
    expect(readMarked({ prayers: ['asr'], generation: 7, locale: 'de' })).toEqual({
      prayers: ['asr'],
      generation: 7,
      locale: 'de',
    });
    for (const payload of [{ prayers: [] }, { prayers: ['asr', 3] }, { prayers: 'asr' }, null]) {
      expect(readCatchUp(payload)).toBeNull();
    }
    for (const generation of [-1, 1.5, '7', undefined]) {
      expect(readMarked({ prayers: ['asr'], generation })).toBeNull();
    }
    expect([readLocaleChanged('ar'), readLocaleChanged({ locale: 'ar' })]).toEqual(['ar', null]);
  });
});

describe('drawnPill', () => {
  const reminder = readReminder(reminderPayload);
  const view = (change: Partial<OverlayView>): OverlayView => ({
    reminder: null,
    prayers: null,
    confirmed: false,
    now: 5,
    ...change,
  });

  it('draws nothing before the first event', () => {
    expect(drawnPill(view({}))).toBeNull();
  });

  it('draws a reminder with its window', () => {
    expect(drawnPill(view({ reminder }))).toEqual({
      type: 'pill',
      props: {
        prayer: 'dhuhr',
        prayers: [],
        date: '2025-03-07',
        ramadan: true,
        start: 1741338000000,
        end: 1741350000000,
        kind: 'start',
        now: 5,
        confirmed: false,
      },
    });
  });

  it('draws only the fasting question for a fasting reminder, whatever the window', () => {
    const fasting = reminder && { ...reminder, kind: 'fasting' as const };
    expect(drawnPill(view({ reminder: fasting }))).toEqual({ type: 'fasting' });
  });

  it('draws a list of prayers as a catch-up pill coloured for the last one, confirmed or not', () => {
    expect(drawnPill(view({ prayers: ['isha', 'fajr', 'asr'] }))).toMatchObject({
      type: 'pill',
      props: { prayer: 'asr', kind: 'catchup', start: 0, end: 0, confirmed: false },
    });
    expect(
      drawnPill(view({ prayers: ['dhuhr', 'asr'], reminder: confirmationRecord('dhuhr'), confirmed: true })),
    ).toMatchObject({ type: 'pill', props: { prayer: 'asr', kind: 'catchup', confirmed: true } });
    expect(drawnPill(view({ reminder: confirmationRecord('isha'), confirmed: true }))).toMatchObject({
      type: 'pill',
      props: { prayer: 'isha', prayers: [], kind: 'confirmation', confirmed: true },
    });
  });
});
