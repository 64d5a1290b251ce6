// The native commands and events the state store uses, typed, behind one
// interface so that tests can put an in-memory native side in its place.

import { invoke, isDesktop, listen } from '../bridge/bridge.ts';
import type { SectionKey } from '../records/stored-state.ts';
import type { ExportFile } from './export-file.ts';
import type { SchedulePayload } from './schedule.ts';

/** The arguments of each command the store calls. */
export interface CommandArgs {
  load_state: Record<string, never>;
  save_state: { key: SectionKey; value: unknown; id: string };
  import_data: { payload: ExportFile; id: string };
  delete_all_data: Record<string, never>;
  export_data: { text: string };
  open_support: { url: string };
  set_schedule: SchedulePayload;
  configure_native: { locale: string };
  set_autostart: { enabled: boolean };
  defer_catch_up: { until: number };
}

export type Command = keyof CommandArgs;

/** The events the main page listens to. */
export type NativeEvent =
  | 'fasting-review'
  | 'catch-up'
  | 'catch-up-deferred'
  | 'open-catch-up'
  | 'schedule-request'
  | 'records-changed';

export interface NativeBridge {
  /** False in a plain browser: nothing below may then be called. */
  readonly isDesktop: boolean;
  /** Resolves with the command's result; rejects with its error text. */
  invoke<C extends Command>(command: C, args: CommandArgs[C]): Promise<unknown>;
  /** Resolves with a function that stops listening once the listener is registered. */
  listen(event: NativeEvent, handler: (payload: unknown) => void): Promise<() => void>;
}

export const nativeBridge: NativeBridge = {
  isDesktop,
  // Every argument record is a plain JSON object.
  invoke: (command, args) => invoke(command, args as unknown as Record<string, unknown>),
  listen: (event, handler) => listen(event, handler),
};
