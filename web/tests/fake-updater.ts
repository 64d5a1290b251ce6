// An in-memory updater for the update panel's tests: the status command, the
// three update commands, the version and the two events.

import type { CommandArgs, CommandReply, EventPayload } from '../src/bridge/contract.ts';
import type { UpdaterBridge, UpdaterCommand, UpdaterEvent } from '../src/main-page/settings/updater-store.svelte.ts';

export class FakeUpdater implements UpdaterBridge {
  readonly isDesktop: boolean;
  /** What `updater_status` answers; null: the command is refused (not there yet). */
  status: unknown;
  version = '0.2.1';
  /** What `updater_source` answers. */
  source: unknown = 'feed';
  /** When set, every command is refused with this text. */
  refuse: string | null = null;
  /** Every command with its arguments, in order. */
  readonly sent: [string, Record<string, unknown>][] = [];
  readonly #listeners = new Map<UpdaterEvent, Set<(payload: unknown) => void>>();
  #gate: Promise<void> | null = null;

  constructor(status: unknown, desktop = true) {
    this.status = status;
    this.isDesktop = desktop;
  }

  /** The command names sent. */
  get calls(): string[] {
    return this.sent.map(([command]) => command);
  }

  /** Commands wait until the returned function is called. */
  hold(): () => void {
    let release = (): void => {};
    this.#gate = new Promise<void>((resolve) => (release = resolve));
    return () => {
      this.#gate = null;
      release();
    };
  }

  async invoke<C extends UpdaterCommand | 'updater_status' | 'updater_source'>(
    command: C,
    args: CommandArgs<C>,
  ): Promise<CommandReply<C>> {
    this.sent.push([command, structuredClone(args)]);
    await this.#gate;
    await Promise.resolve();
    if (this.refuse !== null) throw this.refuse;
    if (command === 'updater_source') return this.source as CommandReply<C>;
    if (command !== 'updater_status') return null as CommandReply<C>;
    if (this.status === null) throw 'Unknown command';
    // Whatever a test set, also what the native side never sends.
    return structuredClone(this.status) as CommandReply<C>;
  }

  async appVersion(): Promise<string> {
    await Promise.resolve();
    return this.version;
  }

  async listen<E extends UpdaterEvent>(event: E, handler: (payload: EventPayload<E>) => void): Promise<() => void> {
    await Promise.resolve();
    let handlers = this.#listeners.get(event);
    if (!handlers) this.#listeners.set(event, (handlers = new Set()));
    const received = handler as (payload: unknown) => void;
    handlers.add(received);
    return () => handlers.delete(received);
  }

  /** The events someone listens to. */
  listening(): UpdaterEvent[] {
    return [...this.#listeners].filter(([, handlers]) => handlers.size > 0).map(([event]) => event);
  }

  emit(event: UpdaterEvent, payload: unknown = null): void {
    for (const handler of this.#listeners.get(event) ?? []) handler(payload);
  }
}
