// The root builds every screen anew when the language changes. A value that a
// screen must not lose on that rebuild (the outcome of an import that itself
// changed the language) is handed here from the screen that goes to the one
// that replaces it in the same update. A screen closed for any other reason
// hands nothing on.

import { onDestroy } from 'svelte';
import { locale } from '../i18n/format.ts';

interface Kept {
  value: unknown;
  /** The language the holding screen was built in. */
  builtIn: string;
  holder: symbol;
}

const keptValues = new WeakMap<object, Map<string, Kept>>();

/**
 * During a component's initialisation: the value kept under (`owner`, `name`)
 * by the screen that the last change of language replaced, passed through
 * `adopt`; else a new one from `make`. Either way this screen holds it now.
 */
export function keptAcrossLanguageChange<T>(owner: object, name: string, make: () => T, adopt: (value: T) => void): T {
  let slots = keptValues.get(owner);
  if (!slots) {
    slots = new Map();
    keptValues.set(owner, slots);
  }
  const holder = Symbol(name);
  const builtIn = locale.code;
  const previous = slots.get(name);
  let value: T;
  if (previous && previous.builtIn !== builtIn) {
    value = previous.value as T;
    adopt(value);
  } else {
    value = make();
  }
  slots.set(name, { value, builtIn, holder });

  const release = (): void => {
    if (slots.get(name)?.holder === holder) slots.delete(name);
  };
  onDestroy(() => {
    if (locale.code === builtIn) return release();
    // Gone for a new language: the screen built in the same update takes the
    // value over; when none is (the new state shows another screen), it lapses.
    setTimeout(release, 0);
  });
  return value;
}
