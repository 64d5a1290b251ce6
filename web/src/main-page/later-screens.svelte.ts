// The screens a start does not show first, each loaded the first time it is
// asked for: the first screen's script then parses and runs only what it
// draws. Once loaded, a screen is drawn in the same update that asks for it,
// as a screen of the first script is (a change of language rebuilds it at
// once, and hands on what it keeps).

export class LaterScreen<C> {
  #component = $state.raw<C>();
  #failed = $state(false);
  #loading: Promise<void> | undefined;
  readonly #load: () => Promise<{ default: C }>;

  constructor(load: () => Promise<{ default: C }>) {
    this.#load = load;
  }

  /** The screen's component; nothing while it loads, the first ask starts the load. */
  get component(): C | undefined {
    void this.load();
    return this.#component;
  }

  /** Whether the screen could not be loaded (logged; asked again, it tries again). */
  get failed(): boolean {
    return this.#failed;
  }

  /** Loads the screen once; resolves when it can be drawn. */
  load(): Promise<void> {
    this.#loading ??= this.#load().then(
      (module) => {
        this.#component = module.default;
        this.#failed = false;
      },
      (error: unknown) => {
        console.error(error);
        this.#loading = undefined;
        this.#failed = true;
      },
    );
    return this.#loading;
  }
}

export const calendarScreen = new LaterScreen(() => import('./calendar/CalendarView.svelte'));
export const settingsScreen = new LaterScreen(() => import('./settings/SettingsView.svelte'));
export const catchUpDialog = new LaterScreen(() => import('./catch-up/CatchUpDialog.svelte'));
