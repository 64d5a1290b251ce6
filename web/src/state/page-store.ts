// The page's one state store, created when the script loads.

import { pageDependencies, StateStore } from './state-store.svelte.ts';

export const stateStore = new StateStore(pageDependencies());
