// What each control of the settings screen makes of the current settings: the
// whole settings with one key (or one key of the calculation, or one time
// adjustment) replaced, normalised, ready for the store's `changeSettings`.

import { ADJUSTMENT_LIMIT, type CalculationSettings, type PrayerName, type TimePoint } from '../../calc/methods.ts';
import { MAX_FOCUS_PRAYERS, normalizeSettings, type Settings } from '../../state/settings.ts';

/** The settings with one key replaced. */
export function withSetting<K extends keyof Settings>(settings: Settings, key: K, value: Settings[K]): Settings {
  return normalizeSettings({ ...settings, [key]: value });
}

/** The settings with one key of the calculation replaced. */
export function withCalculation<K extends keyof CalculationSettings>(
  settings: Settings,
  key: K,
  value: CalculationSettings[K],
): Settings {
  return withSetting(settings, 'calculation', { ...settings.calculation, [key]: value });
}

/** A time adjustment moved to `minutes`, held within ±30. */
export function withAdjustment(settings: Settings, point: TimePoint, minutes: number): Settings {
  const clamped = Math.min(ADJUSTMENT_LIMIT, Math.max(-ADJUSTMENT_LIMIT, Math.round(minutes)));
  return withCalculation(settings, 'adjustments', { ...settings.calculation.adjustments, [point]: clamped });
}

/** Checking appends the prayer to the focus list, unchecking removes it; never more than two. */
export function withFocus(settings: Settings, prayer: PrayerName, checked: boolean): Settings {
  const list = settings.focusPrayers.filter((entry) => entry !== prayer);
  if (checked && list.length < MAX_FOCUS_PRAYERS) list.push(prayer);
  return withSetting(settings, 'focusPrayers', list);
}
