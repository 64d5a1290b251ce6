// Everything the pages and the native side say to each other, in one place:
// each command with its arguments and its reply, each event with its payload,
// and `invoke`/`listen` typed by them. A name that is not listed here does not
// compile. Replies and payloads are typed as the native side writes them; the
// pages still read the ones they act on defensively, since they cross a
// process boundary.

import type { SectionKey } from '../records/stored-state.ts';
import type { PrayerName } from '../calc/methods.ts';
import * as bridge from './bridge.ts';
import type { ExportFile } from './export-payload.ts';
import type { ReminderKind } from './reminder-kinds.ts';
import type { SchedulePayload, ScheduleWindow } from './schedule-payload.ts';

/** The arguments of a command that takes none. */
export type NoArgs = Record<string, never>;

/** The sections as `load_state` answers them, not yet checked: any of them may be absent or null. */
export interface LoadedSections {
  place?: unknown;
  settings?: unknown;
  records?: unknown;
  tracking?: unknown;
}

export interface ReminderPayload {
  window: ScheduleWindow;
  kind: ReminderKind;
  nextAt: number;
  locale: string;
}

export interface CatchUpPayload {
  prayers: PrayerName[];
  locale: string;
}

export interface MarkedPayload {
  prayers: PrayerName[];
  generation: number;
  locale: string;
}

export interface UpdateStatusPayload {
  /** "" only before the native side has started its updater. */
  phase: 'idle' | 'checking' | 'available' | 'current' | 'downloading' | 'ready' | 'error' | '';
  version: string | null;
  percent: number | null;
  error: string | null;
}

/** Where the program's updates come from: its own updater's feed, or the system's package manager. */
export type UpdateSource = 'feed' | 'package';

/** Every command: the program's own, then the shell's ("plugin:…"). */
export interface Commands {
  load_state: { args: NoArgs; reply: LoadedSections };
  save_state: { args: { key: SectionKey; value: unknown; id: string }; reply: null };
  import_data: { args: { payload: ExportFile; id: string }; reply: null };
  delete_all_data: { args: NoArgs; reply: null };
  /** Replies with the path of the file it saved. */
  export_data: { args: { text: string }; reply: string };
  open_support: { args: { url: string }; reply: null };
  set_schedule: { args: SchedulePayload; reply: null };
  configure_native: { args: { locale: string }; reply: null };
  set_autostart: { args: { enabled: boolean }; reply: null };
  defer_catch_up: { args: { until: number }; reply: null };
  resize_overlay: { args: { width: number; height: number }; reply: null };
  reduce_confirmation_motion: { args: { generation: number }; reply: null };
  updater_status: { args: NoArgs; reply: UpdateStatusPayload };
  /** "package": the system's package manager updates the program, not its own updater. */
  updater_source: { args: NoArgs; reply: UpdateSource };
  /** How the check went arrives as "updater-state", not as the reply. */
  updater_check: { args: { manual: boolean }; reply: null };
  updater_download: { args: NoArgs; reply: null };
  updater_install: { args: NoArgs; reply: null };

  /** The running program's version. */
  'plugin:app|version': { args: NoArgs; reply: string };
  'plugin:event|listen': { args: { event: EventName }; reply: null };
  'plugin:event|unlisten': { args: { event: EventName }; reply: null };
  'plugin:window|close': { args: NoArgs; reply: null };
  'plugin:window|minimize': { args: NoArgs; reply: null };
  'plugin:window|start_dragging': { args: NoArgs; reply: null };
  'plugin:window|toggle_maximize': { args: NoArgs; reply: null };
  /** The page's first screen is in the document. */
  'plugin:window|drawn': { args: NoArgs; reply: null };
  /** The page's first screen is on the screen. */
  'plugin:window|painted': { args: NoArgs; reply: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandReply<C extends CommandName> = Commands[C]['reply'];

/** The shell's window operations that a page's own title bar calls. */
export type WindowCommand = Extract<CommandName, `plugin:window|${string}`>;

/** Every event the native side sends, with its payload (null: none). */
export interface Events {
  'schedule-request': null;
  'fasting-review': null;
  /** Null when addressed to the main window alone; the question's prayers when the overlay shows it. */
  'catch-up': CatchUpPayload | null;
  reminder: ReminderPayload;
  marked: MarkedPayload;
  /** The resolved language code; to the overlay only. */
  'locale-changed': string;
  'records-changed': null;
  'open-catch-up': null;
  /** The new deferral instant, epoch milliseconds. */
  'catch-up-deferred': number;
  'updater-action': null;
  'updater-state': UpdateStatusPayload;
}

export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];

/** False in a plain browser: no command may then be called. */
export const isDesktop: boolean = bridge.isDesktop;

/** The arguments, optional for a command that takes none. */
type ArgsOf<C extends CommandName> = NoArgs extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

/** Calls a command; rejects with the native error text. */
export function invoke<C extends CommandName>(command: C, ...[args]: ArgsOf<C>): Promise<CommandReply<C>> {
  return bridge.invoke<CommandReply<C>>(command, args ?? {});
}

/** Listens to an event; resolves with the function that stops listening. */
export function listen<E extends EventName>(
  event: E,
  handler: (payload: EventPayload<E>) => void,
): Promise<() => void> {
  return bridge.listen<EventPayload<E>>(event, handler);
}
