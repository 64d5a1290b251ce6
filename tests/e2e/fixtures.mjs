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

/**
 * A save of sections in one program, each under a fresh identifier (UUID
 * version 7 of now), as the pages make them.
 */
export function sectionSaver() {
  let saves = 0;
  return (program, key, value) => {
    saves += 1;
    const hex = Date.now().toString(16).padStart(12, '0');
    const tail = saves.toString(16).padStart(12, '0');
    return saveSection(program, key, value, `${hex.slice(0, 8)}-${hex.slice(8, 12)}-7000-8000-${tail}`);
  };
}

/** The main page after a reload in `settings.locale`, on the view `index` of the navigation bar (0 Today). */
export async function showMainIn(program, save, chosen, index) {
  const code = chosen.locale;
  await program.use('main');
  await save('settings', chosen);
  // The old document is marked, so that only the reloaded one answers.
  await program.execute(`document.documentElement.dataset.leaving = 'yes'; location.reload();`);
  await program.waitFor(`html[lang="${code}"]:not([data-leaving]) nav.bar .view:nth-child(3)`);
  await program.execute(`document.querySelectorAll('nav.bar .view')[${index}].click();`);
  await program.execute('return document.fonts.ready.then(() => true);');
}
