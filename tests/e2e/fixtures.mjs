// Seed data and set-up steps the end-to-end tests share. The places are the
// ones the front end's own tests use.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const places = JSON.parse(readFileSync(new URL('../../web/tests/places.json', import.meta.url), 'utf8'));

export const MAKKAH = places.makkah;
export const LONDON = places.london;
export const KUALA_LUMPUR = places.kualaLumpur;

/** Complete settings with no adjustments, changed by `changes`. */
export function settings(changes = {}) {
  return {
    calculation: {
      madhab: 'shafi',
      highLatitudeRule: 'twilightAngle',
      polarCircleResolution: 'aqrabBalad',
      adjustments: { fajr: 0, sunrise: 0, dhuhr: 0, asr: 0, maghrib: 0, isha: 0 },
      hijriDayOffset: 0,
    },
    method: null,
    preReminder: 0,
    sound: true,
    closingWarning: true,
    autostart: false,
    locale: 'en',
    theme: 'light',
    ...changes,
  };
}

/** Stores one section of the state through the bridge and expects it accepted. */
export async function saveSection(program, key, value, id) {
  assert.deepEqual(await program.invoke('save_state', { key, value, id }), { ok: true, value: null });
}
