// The native commands and events the state store uses, typed by the bridge
// contract, behind one interface so that tests can put an in-memory native
// side in its place.

import {
  invoke,
  isDesktop,
  listen,
  type CommandArgs as ContractArgs,
  type CommandReply,
  type EventPayload,
} from '../bridge/contract.ts';

/** The commands the store calls. */
export type Command =
  | 'load_state'
  | 'save_state'
  | 'import_data'
  | 'delete_all_data'
  | 'export_data'
  | 'open_support'
  | 'set_schedule'
  | 'configure_native'
  | 'set_autostart'
  | 'defer_catch_up';

/** The arguments of each command the store calls. */
export type CommandArgs = { [C in Command]: ContractArgs<C> };

/** The events the main page listens to. */
export type NativeEvent =
  'fasting-review' | 'catch-up' | 'catch-up-deferred' | 'open-catch-up' | 'schedule-request' | 'records-changed';

export interface NativeBridge {
  /** False in a plain browser: nothing below may then be called. */
  readonly isDesktop: boolean;
  /** Resolves with the command's reply; rejects with its error text. */
  invoke<C extends Command>(command: C, args: CommandArgs[C]): Promise<CommandReply<C>>;
  /** Resolves with a function that stops listening once the listener is registered. */
  listen<E extends NativeEvent>(event: E, handler: (payload: EventPayload<E>) => void): Promise<() => void>;
}

export const nativeBridge: NativeBridge = {
  isDesktop,
  invoke: (command, args) => invoke(command, args),
  listen: (event, handler) => listen(event, handler),
};
