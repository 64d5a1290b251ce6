// The page's state store as the screens below the root reach it. The root
// provides it; a test renders a screen with `storeContext(store)`.

import { getContext, setContext } from 'svelte';
import type { StateStore } from '../state/state-store.svelte.ts';

const STORE = Symbol('state store');

export function provideStore(store: StateStore): void {
  setContext(STORE, store);
}

/** The store of the enclosing root; only during a component's initialisation. */
export function useStore(): StateStore {
  const store = getContext<StateStore | undefined>(STORE);
  if (!store) throw new Error('No state store: the screen must be rendered inside the root');
  return store;
}

/** The context a test renders a screen with. */
export function storeContext(store: StateStore): Map<symbol, StateStore> {
  return new Map([[STORE, store]]);
}
