// The page's view of the updater: the last status the native side reported,
// the running version, whether the update popover is open and whether an
// update command is on its way. The status arrives as "updater-state" events;
// `updater_status` is asked once, when the page starts following them, and a
// reply that comes after an event is dropped so that an older snapshot never
// replaces a newer event.

import {
  invoke,
  isDesktop,
  listen,
  type CommandArgs,
  type CommandReply,
  type EventPayload,
  type UpdateSource,
  type UpdateStatusPayload,
} from '../../bridge/contract.ts';

/** "" only before the native side has started its updater. */
export type UpdateStatus = UpdateStatusPayload;
export type UpdatePhase = Exclude<UpdateStatus['phase'], ''>;
export const UPDATE_PHASES = [
  'idle',
  'checking',
  'available',
  'current',
  'downloading',
  'ready',
  'error',
] as const satisfies readonly UpdatePhase[];

export type UpdaterCommand = 'updater_check' | 'updater_download' | 'updater_install';
export type UpdaterEvent = 'updater-state' | 'updater-action';

export interface UpdaterBridge {
  readonly isDesktop: boolean;
  invoke<C extends UpdaterCommand | 'updater_status' | 'updater_source'>(
    command: C,
    args: CommandArgs<C>,
  ): Promise<CommandReply<C>>;
  /** The running program's version. */
  appVersion(): Promise<string>;
  listen<E extends UpdaterEvent>(event: E, handler: (payload: EventPayload<E>) => void): Promise<() => void>;
}

export const IDLE_STATUS: Readonly<UpdateStatus> = Object.freeze({
  phase: 'idle',
  version: null,
  percent: null,
  error: null,
});

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** A status as sent by the native side; anything else of it reads as null, an unknown phase as none. */
export function readUpdateStatus(value: unknown): UpdateStatus | null {
  if (typeof value !== 'object' || value === null) return null;
  const fields = value as Record<string, unknown>;
  const phase = fields['phase'];
  if (phase !== '' && !UPDATE_PHASES.includes(phase as UpdatePhase)) return null;
  const percent = fields['percent'];
  return {
    phase: phase as UpdateStatus['phase'],
    version: text(fields['version']),
    percent: typeof percent === 'number' && Number.isFinite(percent) ? percent : null,
    error: text(fields['error']),
  };
}

export class UpdaterStore {
  readonly #bridge: UpdaterBridge;
  readonly #log: (error: unknown) => void;

  #state = $state.raw<UpdateStatus>(IDLE_STATUS);
  #currentVersion = $state<string | null>(null);
  #source = $state<UpdateSource | null>(null);
  #open = $state(false);
  #pending = $state(false);
  /** "updater-state" events received, to tell whether a status reply is older than an event. */
  #events = 0;

  readonly desktop: boolean;

  constructor(bridge: UpdaterBridge, log: (error: unknown) => void = (error) => console.error(error)) {
    this.#bridge = bridge;
    this.#log = log;
    this.desktop = bridge.isDesktop;
  }

  get state(): UpdateStatus {
    return this.#state;
  }
  get currentVersion(): string | null {
    return this.#currentVersion;
  }
  /**
   * The system's package manager updates the program (a distribution's
   * package): the page offers no update action, which could never work.
   */
  get byPackage(): boolean {
    return this.#source === 'package';
  }
  /** The update popover is open. */
  get open(): boolean {
    return this.#open;
  }
  set open(open: boolean) {
    this.#open = open;
  }
  /** An update command is on its way. */
  get pending(): boolean {
    return this.#pending;
  }
  /** There is something to do: a release to download or one to install. */
  get actionable(): boolean {
    return this.#state.phase === 'available' || this.#state.phase === 'ready';
  }
  get busy(): boolean {
    return this.#pending || this.#state.phase === 'checking' || this.#state.phase === 'downloading';
  }

  #take(value: unknown): void {
    const status = readUpdateStatus(value);
    if (!status) {
      this.#log(new Error('Unreadable update status'));
      return;
    }
    // The cause is for the log; the panel shows only that it failed.
    if (status.error) this.#log(status.error);
    this.#state = status;
  }

  /**
   * Follows the native status: the two events first, then the status, the
   * version and where updates come from, once. Outside the program it does nothing. The returned function
   * stops every listener, also one whose registration completes later.
   */
  connect(): () => void {
    if (!this.desktop) return () => {};
    let connected = true;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void): void => {
      if (connected) stops.push(stop);
      else stop();
    };
    const follow = async (): Promise<void> => {
      keep(
        await this.#bridge.listen('updater-state', (payload) => {
          this.#events++;
          this.#take(payload);
        }),
      );
      if (!connected) return;
      keep(await this.#bridge.listen('updater-action', () => (this.#open = true)));
      if (!connected) return;
      const seen = this.#events;
      // Each answer is taken on its own: a refused status must not hide the version.
      const [status, version, source] = await Promise.allSettled([
        this.#bridge.invoke('updater_status', {}),
        this.#bridge.appVersion(),
        this.#bridge.invoke('updater_source', {}),
      ]);
      if (!connected) return;
      if (source.status === 'fulfilled' && (source.value === 'feed' || source.value === 'package'))
        this.#source = source.value;
      if (status.status === 'fulfilled' && this.#events === seen) this.#take(status.value);
      if (version.status === 'fulfilled' && typeof version.value === 'string') this.#currentVersion = version.value;
    };
    follow().catch(() => {
      // Without the updater's events the panel keeps its last status.
    });
    return () => {
      connected = false;
      for (const stop of stops.splice(0)) stop();
    };
  }

  /** Runs an update command; its progress arrives as events. A refusal shows the error state. */
  async action(command: UpdaterCommand): Promise<void> {
    if (!this.desktop || this.busy || this.byPackage) return;
    this.#pending = true;
    try {
      await this.#bridge.invoke(command, command === 'updater_check' ? { manual: true } : {});
    } catch (error) {
      this.#log(error);
      this.#state = { ...this.#state, phase: 'error', error: null };
    } finally {
      this.#pending = false;
    }
  }
}

export const nativeUpdaterBridge: UpdaterBridge = {
  isDesktop,
  invoke: (command, args) => invoke(command, args),
  appVersion: () => invoke('plugin:app|version'),
  listen: (event, handler) => listen(event, handler),
};

/** The page's one update state, shared by the root, the panel and the popover. */
export const updaterStore = new UpdaterStore(nativeUpdaterBridge);
