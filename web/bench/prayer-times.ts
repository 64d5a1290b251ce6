// Speed of the prayer-time calculation against the adhan library, on the
// same 10,000 varied cases in the same run.
//
// Run from web/:   node bench/run.mjs bench/prayer-times.ts
//
// Figures: the median time of one call over all cases and rounds (after a
// warm-up), the mean, and ours divided by the reference (below 1 = faster).
// "six days" is what the state store needs for one place: the windows of six
// consecutive days. Ours is measured two ways: six computeDay calls (each
// calculates its date and the next, twelve dates in all) and one computeDays
// call (seven dates). The reference computes the seven dates once.
// Our modules run through Vite's module runner, the library as published.

import { CalculationMethod, Coordinates, PrayerTimes } from 'adhan';
import { performance } from 'node:perf_hooks';
import { referenceDate, referenceParameters } from '../tests/adhan-reference.ts';
import { addLocalDays, type CalendarDate } from '../src/calc/core-dates.ts';
import { computeDay, computeDays } from '../src/calc/day.ts';
import {
  HIGH_LATITUDE_RULES,
  MADHABS,
  METHOD_KEYS,
  POLAR_RESOLUTIONS,
  prayerCalculator,
  type PrayerCalculationSettings,
} from '../src/calc/methods.ts';

const CASES = 10_000;
const ROUNDS = 5;
const WARM_UP_ROUNDS = 2;

interface Case {
  date: CalendarDate;
  place: { latitude: number; longitude: number };
  settings: PrayerCalculationSettings;
  refDate: Date;
  refPlace: Coordinates;
}

function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function pick<T>(list: readonly T[], next: () => number): T {
  return list[Math.floor(next() * list.length)] as T;
}

/**
 * Places where people live (latitudes −55 … 70), dates 2000 … 2040, every
 * method and setting; only cases that both sides answer with six times
 * (over 9 in 10 do) so that both do the same work.
 */
function makeCases(): Case[] {
  const next = generator(7);
  const cases: Case[] = [];
  while (cases.length < CASES) {
    const minutes = (): number => (next() < 0.7 ? 0 : Math.floor(next() * 11) - 5);
    const date = addLocalDays({ year: 2000, month: 1, day: 1 }, Math.floor(next() * 14_610));
    const place = { latitude: next() * 125 - 55, longitude: next() * 360 - 180 };
    const settings: PrayerCalculationSettings = {
      method: pick(METHOD_KEYS, next),
      madhab: pick(MADHABS, next),
      highLatitudeRule: pick(HIGH_LATITUDE_RULES, next),
      polarCircleResolution: pick(POLAR_RESOLUTIONS, next),
      adjustments: {
        fajr: minutes(),
        sunrise: minutes(),
        dhuhr: minutes(),
        asr: minutes(),
        maghrib: minutes(),
        isha: minutes(),
      },
    };
    try {
      computeDays(addLocalDays(date, -3), 6, place, settings);
    } catch {
      continue;
    }
    const refPlace = new Coordinates(place.latitude, place.longitude);
    cases.push({ date, place, settings, refDate: referenceDate(date), refPlace });
  }
  return cases;
}

/** Times each case once per round; returns every duration in ms. */
function measure(cases: readonly Case[], run: (c: Case) => unknown, rounds: number): number[] {
  const durations: number[] = [];
  let sink = 0;
  for (let r = 0; r < rounds; r++) {
    for (const c of cases) {
      const start = performance.now();
      const result = run(c);
      durations.push(performance.now() - start);
      if (result) sink++;
    }
  }
  if (sink < 0) console.log(sink);
  return durations;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
}

const mean = (values: number[]): number => values.reduce((a, b) => a + b, 0) / values.length;

const oursCalculate = (c: Case) => prayerCalculator.calculate(c.date, c.place, c.settings);

const referenceCalculate = (c: Case) => new PrayerTimes(c.refPlace, c.refDate, referenceParameters(c.settings));

function oursSixDays(c: Case) {
  const first = addLocalDays(c.date, -3);
  const days = [];
  for (let n = 0; n < 6; n++) days.push(computeDay(addLocalDays(first, n), c.place, c.settings));
  return days;
}

const oursSixDaysShared = (c: Case) => computeDays(addLocalDays(c.date, -3), 6, c.place, c.settings);

function referenceSixDays(c: Case) {
  const params = referenceParameters(c.settings);
  const times: PrayerTimes[] = [];
  for (let n = -3; n <= 3; n++) {
    const date = new Date(c.refDate.getFullYear(), c.refDate.getMonth(), c.refDate.getDate() + n, 12);
    times.push(new PrayerTimes(c.refPlace, date, params));
  }
  const days = [];
  for (let n = 0; n < 6; n++) {
    const t = times[n] as PrayerTimes;
    const nextFajr = (times[n + 1] as PrayerTimes).fajr.getTime();
    days.push({
      sunrise: t.sunrise.getTime(),
      windows: [
        { prayer: 'fajr', start: t.fajr.getTime(), end: t.sunrise.getTime() },
        { prayer: 'dhuhr', start: t.dhuhr.getTime(), end: t.asr.getTime() },
        { prayer: 'asr', start: t.asr.getTime(), end: t.maghrib.getTime() },
        { prayer: 'maghrib', start: t.maghrib.getTime(), end: t.isha.getTime() },
        { prayer: 'isha', start: t.isha.getTime(), end: nextFajr },
      ],
    });
  }
  return days;
}

function compare(label: string, ours: (c: Case) => unknown, reference: (c: Case) => unknown, cases: Case[]): string[] {
  measure(cases, ours, WARM_UP_ROUNDS);
  measure(cases, reference, WARM_UP_ROUNDS);
  const oursTimes: number[] = [];
  const referenceTimes: number[] = [];
  // Alternate the two so that drift of the machine touches both alike.
  for (let r = 0; r < ROUNDS; r++) {
    oursTimes.push(...measure(cases, ours, 1));
    referenceTimes.push(...measure(cases, reference, 1));
  }
  const us = (ms: number): string => `${(ms * 1000).toFixed(2)} µs`.padStart(11);
  const [oursMedian, referenceMedian] = [median(oursTimes), median(referenceTimes)];
  const [oursMean, referenceMean] = [mean(oursTimes), mean(referenceTimes)];
  return [
    `${label.padEnd(34)} median ${us(oursMedian)} vs ${us(referenceMedian)}` +
      `   ratio ${(oursMedian / referenceMedian).toFixed(2)}` +
      `   (mean ${us(oursMean)} vs ${us(referenceMean)}, ratio ${(oursMean / referenceMean).toFixed(2)})`,
  ];
}

export function run(): void {
  // Touch the library's method table once so that its first use is not measured alone.
  CalculationMethod.Other();
  const cases = makeCases();
  console.log(`${cases.length} cases, ${ROUNDS} rounds each after ${WARM_UP_ROUNDS} warm-up rounds; ours vs adhan`);
  const lines = [
    ...compare('calculate, per call', oursCalculate, referenceCalculate, cases),
    ...compare('six days via computeDay × 6', oursSixDays, referenceSixDays, cases),
    ...compare('six days via computeDays', oursSixDaysShared, referenceSixDays, cases),
  ];
  for (const line of lines) console.log(line);
}
