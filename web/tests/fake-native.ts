// An in-memory native side for the state store's tests: the commands the
// pages call, with the program's checks and error texts, and its events. What
// the program stores it keeps as JSON values; arguments travel as JSON, as
// they do through the page bridge.

import type { CommandReply, EventPayload } from '../src/bridge/contract.ts';
import type { Command, CommandArgs, NativeBridge, NativeEvent } from '../src/state/native.ts';
import {
  checkKeys,
  DAY_FIELDS,
  isInteger,
  isObject,
  isUuidV7,
  MAX_ENTRIES,
  MAX_EXPORT_BYTES,
  MAX_RECORD_TIME,
  MAX_SCHEDULE_TIME,
  MAX_VALUE_BYTES,
  QADA_FIELDS,
  readOptions,
  readTracking,
  readWindows,
  Refusal,
  refuse,
  scheduleInvalid,
  validateMetadata,
  validatePlace,
  validateRecords,
  validateSettings,
  validateTracking,
  type Json,
  type JsonObject,
  type TrackingValue,
} from './native-checks.ts';

export { isUuidV7, isValidDate } from './native-checks.ts';

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
const utf8Length = (value: Json): number => new TextEncoder().encode(JSON.stringify(value)).byteLength;

export interface ScheduleCall {
  windows: JsonObject[];
  options: JsonObject;
}

export class FakeNative implements NativeBridge {
  readonly isDesktop = true;
  /** The label of the calling window. */
  window = 'main';
  readonly clock: () => number;

  // What the database holds.
  // Set by tests as any value a JSON text could hold.
  place: unknown = null;
  settings: unknown = null;
  records = new Map<string, JsonObject>();
  days = new Map<string, JsonObject>();
  qada = new Map<string, JsonObject>();
  preferences: JsonObject | null = null;
  deferral = 0;
  // What the native side keeps besides.
  autostart = false;
  locale = 'en';
  schedule: ScheduleCall | null = null;
  /** Pages handed to the browser. */
  readonly opened: string[] = [];
  /** Export files saved, in order. */
  readonly exports: string[] = [];
  readonly schedules: ScheduleCall[] = [];
  readonly calls: { command: Command; args: unknown }[] = [];

  readonly #failures = new Map<string, string[]>();
  readonly #gates = new Map<string, Promise<void>>();
  readonly #listeners = new Map<string, Set<(payload: unknown) => void>>();
  readonly #listenFailures = new Set<string>();

  constructor(clock: () => number) {
    this.clock = clock;
  }

  /** The next call of the command fails with the text (once per call of this). */
  failNext(command: Command, text: string): void {
    const queue = this.#failures.get(command) ?? [];
    queue.push(text);
    this.#failures.set(command, queue);
  }

  /** Calls of the command wait until the returned function is called. */
  hold(command: Command): () => void {
    let release = (): void => {};
    this.#gates.set(command, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      this.#gates.delete(command);
      release();
    };
  }

  failListen(event: NativeEvent): void {
    this.#listenFailures.add(event);
  }

  listening(event: NativeEvent): boolean {
    return (this.#listeners.get(event)?.size ?? 0) > 0;
  }

  emit(event: NativeEvent, payload: unknown = null): void {
    for (const handler of this.#listeners.get(event) ?? []) handler(payload);
  }

  commands(): Command[] {
    return this.calls.map((call) => call.command);
  }

  async listen<E extends NativeEvent>(event: E, handler: (payload: EventPayload<E>) => void): Promise<() => void> {
    await Promise.resolve();
    if (this.#listenFailures.has(event)) throw 'event listening failed';
    let handlers = this.#listeners.get(event);
    if (!handlers) this.#listeners.set(event, (handlers = new Set()));
    // Tests may emit any value, also one the native side never sends.
    const received = handler as (payload: unknown) => void;
    handlers.add(received);
    return () => handlers.delete(received);
  }

  async invoke<C extends Command>(command: C, args: CommandArgs[C]): Promise<CommandReply<C>> {
    // The page bridge clones the arguments; a reactive proxy would not go through.
    const sent = clone(structuredClone(args)) as unknown as JsonObject;
    this.calls.push({ command, args: sent });
    await this.#gates.get(command);
    await Promise.resolve();
    const failure = this.#failures.get(command)?.shift();
    try {
      if (failure !== undefined) refuse(failure);
      return this.#run(command, sent) as CommandReply<C>;
    } catch (error) {
      throw error instanceof Refusal ? error.message : error;
    }
  }

  #run(command: Command, args: JsonObject): Json {
    const main = (): void => {
      if (this.window !== 'main') refuse('Not allowed');
    };
    // The arguments are read, in the program's order and with its texts, before the window is checked.
    const argumentError = (key: string, reason: string): never =>
      refuse(`invalid args \`${key}\` for command \`${command}\`: ${reason}`);
    const argument = (key: string): Json => {
      if (!(key in args)) argumentError(key, `missing required key \`${key}\``);
      return args[key] as Json;
    };
    const text = (key: string): string => {
      const value = argument(key);
      return typeof value === 'string' ? value : argumentError(key, 'expected a string');
    };
    const flag = (key: string): boolean => {
      const value = argument(key);
      return typeof value === 'boolean' ? value : argumentError(key, 'expected a boolean');
    };
    const signed = (key: string): number => {
      const value = argument(key);
      return isInteger(value) ? value : argumentError(key, 'expected a signed 64-bit integer');
    };
    const decoded = <T>(key: string, decode: (value: Json) => T): T => {
      const value = argument(key);
      try {
        return decode(value);
      } catch (error) {
        if (error instanceof Refusal) argumentError(key, error.message);
        throw error;
      }
    };
    switch (command) {
      case 'load_state':
        main();
        return this.loadState();
      case 'save_state': {
        const key = text('key');
        const value = argument('value');
        const id = text('id');
        main();
        if (!isUuidV7(id) || this.clock() > MAX_RECORD_TIME) refuse('Invalid data');
        if (utf8Length(value) > MAX_VALUE_BYTES) refuse('Invalid data');
        this.#saveSection(key, value, new Set());
        return null;
      }
      case 'import_data': {
        const payload = argument('payload');
        const id = text('id');
        main();
        this.#importData(payload, id);
        return null;
      }
      case 'set_schedule': {
        const windows = decoded('windows', readWindows);
        const options = decoded('options', readOptions);
        main();
        if (scheduleInvalid(windows, options)) refuse('Invalid schedule');
        this.schedule = { windows, options };
        this.schedules.push(this.schedule);
        this.locale = options['locale'] as string;
        return null;
      }
      case 'configure_native': {
        const locale = text('locale');
        main();
        this.locale = locale;
        return null;
      }
      case 'set_autostart': {
        const enabled = flag('enabled');
        main();
        this.autostart = enabled;
        return null;
      }
      case 'delete_all_data':
        main();
        this.place = null;
        this.settings = null;
        this.records.clear();
        this.days.clear();
        this.qada.clear();
        this.preferences = null;
        this.deferral = 0;
        this.schedule = null;
        return null;
      case 'export_data': {
        const saved = text('text');
        main();
        if (new TextEncoder().encode(saved).length > MAX_EXPORT_BYTES) refuse('Invalid data');
        const number = this.exports.push(saved) - 1;
        return `/home/user/Downloads/${number === 0 ? 'quorvel.json' : `quorvel (${number}).json`}`;
      }
      case 'open_support': {
        const url = text('url');
        main();
        if (!url.startsWith('https://')) refuse('Not allowed');
        this.opened.push(url);
        return null;
      }
      case 'defer_catch_up': {
        const until = signed('until');
        if (this.window !== 'main' || until < 0 || until > MAX_SCHEDULE_TIME) refuse('Not allowed');
        this.deferral = until;
        return null;
      }
    }
    return refuse('unknown command');
  }

  /** The stored state as `load_state` answers it. */
  loadState(): JsonObject {
    const qada = [...this.qada.values()].sort(
      (a, b) =>
        (a['updatedAt'] as number) - (b['updatedAt'] as number) || String(a['id']).localeCompare(String(b['id'])),
    );
    let settings = clone(this.settings as Json);
    if (isObject(settings)) {
      if (!('automaticUpdates' in settings)) settings['automaticUpdates'] = true;
      const stored = isInteger(settings['catchUpDeferredUntil']) ? settings['catchUpDeferredUntil'] : 0;
      settings['catchUpDeferredUntil'] = Math.max(stored, this.deferral);
    } else {
      settings = null;
    }
    return clone({
      place: this.place as Json,
      settings,
      records: Object.fromEntries(this.records),
      tracking: {
        days: Object.fromEntries(this.days),
        qada,
        suggestionDismissed: this.preferences ? (this.preferences['suggestionDismissed'] ?? null) : false,
        comebackShownThrough: this.preferences ? (this.preferences['comebackShownThrough'] ?? null) : null,
      },
    });
  }

  #saveSection(key: string, value: Json, seen: Set<string>): void {
    switch (key) {
      case 'settings':
        validateSettings(value);
        this.settings = clone(value);
        return;
      case 'place':
        validatePlace(value);
        this.place = clone(value);
        return;
      case 'records': {
        const records = validateRecords(value, seen);
        if (Object.values(records).some((record) => isObject(record) && record['status'] === 'excused')) {
          refuse('Invalid record status');
        }
        // Only rows the section adds count against the limit.
        const added = Object.keys(records).filter((recordKey) => !this.records.has(recordKey)).length;
        if (added > 0 && this.records.size + added > MAX_ENTRIES) refuse('Too many records');
        for (const [recordKey, record] of Object.entries(records) as [string, JsonObject][]) {
          const stored = this.records.get(recordKey);
          // Only a strictly newer version replaces a stored record.
          if (!stored || (record['updatedAt'] as number) > (stored['updatedAt'] as number)) {
            this.records.set(recordKey, clone({ ...record, deletedAt: record['deletedAt'] ?? null }));
          }
        }
        return;
      }
      case 'tracking': {
        const tracking = readTracking(value);
        validateTracking(tracking);
        if (tracking.days.size + tracking.qada.length > MAX_ENTRIES) refuse('Too many tracking entries');
        for (const [date, day] of tracking.days) this.days.set(date, clone(day));
        for (const entry of tracking.qada) this.qada.set(entry['id'] as string, clone(entry));
        this.preferences = {
          comebackShownThrough: tracking.comebackShownThrough,
          suggestionDismissed: tracking.suggestionDismissed,
        };
        return;
      }
    }
    refuse('Unknown key');
  }

  #importData(payload: Json, id: string): void {
    if (!isUuidV7(id) || this.clock() > MAX_RECORD_TIME) refuse('Invalid import');
    if (utf8Length(payload) > MAX_EXPORT_BYTES) refuse('Invalid import');
    if (isObject(payload)) {
      for (const section of ['settings', 'place', 'records', 'tracking']) {
        if (section in payload && utf8Length(payload[section]!) > MAX_VALUE_BYTES) refuse('Invalid import');
      }
    }
    const file = checkKeys(payload, ['version', 'settings', 'place', 'records', 'tracking']);
    if (file['version'] !== 1) refuse('Unsupported version');
    validateSettings(file['settings']);
    validatePlace(file['place']);
    const seen = new Set<string>();
    validateRecords(file['records'], seen);
    checkKeys(file['tracking'], ['days', 'qada', 'suggestionDismissed', 'comebackShownThrough']);
    let tracking: TrackingValue;
    try {
      tracking = readTracking(file['tracking']);
    } catch {
      refuse('Invalid tracking');
    }
    validateTracking(tracking);
    if (
      Object.keys(file['records'] as JsonObject).length > MAX_ENTRIES ||
      tracking.days.size + tracking.qada.length > MAX_ENTRIES
    ) {
      refuse('Too many entries');
    }
    const raw = file['tracking'] as JsonObject;
    for (const key of Object.keys(raw['days'] as JsonObject).sort()) {
      const day = checkKeys(
        (raw['days'] as JsonObject)[key],
        DAY_FIELDS.map(([name]) => name),
      );
      validateMetadata(day, seen);
    }
    for (const entry of raw['qada'] as Json[])
      validateMetadata(
        checkKeys(
          entry,
          QADA_FIELDS.map(([name]) => name),
        ),
        seen,
      );

    const copy = clone(file);
    for (const record of Object.values(copy['records'] as JsonObject) as JsonObject[]) {
      if (record['status'] === 'excused') {
        record['status'] = 'missed';
        if (record['deletedAt'] === null) record['deletedAt'] = record['updatedAt'] as number;
      }
    }
    // Written into emptied tables in one transaction; the deferral stays.
    const before = {
      place: this.place,
      settings: this.settings,
      records: this.records,
      days: this.days,
      qada: this.qada,
      preferences: this.preferences,
    };
    this.place = null;
    this.settings = null;
    this.records = new Map();
    this.days = new Map();
    this.qada = new Map();
    this.preferences = null;
    try {
      for (const key of ['settings', 'place', 'records', 'tracking'])
        this.#saveSection(key, copy[key] as Json, new Set());
    } catch (error) {
      Object.assign(this, before);
      throw error;
    }
  }
}
