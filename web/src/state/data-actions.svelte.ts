// The export and import actions of the data section: writing the user's data
// to "quorvel.json", and loading such a file back after a confirmation. The
// section shows one status line, each message replacing the one before.

import type { ExportFile } from '../bridge/export-payload.ts';
import type { NativeBridge } from './native.ts';
import { buildExport, EXPORT_FILE_NAME, EXPORT_MEDIA_TYPE, IMPORT_MAX_BYTES, parseExport } from './export-file.ts';
import type { StateStore } from './state-store.svelte.ts';

/** Message keys of the status line ("" before any message). */
export type DataStatus =
  | ''
  | 'data.exportFailed'
  | 'data.exported'
  | 'data.importFailed'
  | 'data.done'
  | 'data.autostartFailed'
  | 'data.deleteFailed';

/**
 * Saves a text as a file; resolves with where it went when the platform
 * tells (the desktop program), else with null.
 */
export type Download = (text: string, fileName: string, mediaType: string) => Promise<string | null>;

export interface DataActionDependencies {
  store: Pick<StateStore, 'place' | 'settings' | 'records' | 'tracking' | 'importFile'>;
  bridge: NativeBridge;
  download: Download;
  log: (error: unknown) => void;
}

export class DataActions {
  readonly #store: DataActionDependencies['store'];
  readonly #bridge: NativeBridge;
  readonly #download: Download;
  readonly #log: (error: unknown) => void;

  #status = $state<DataStatus>('');
  #savedTo = $state('');
  #pending = $state.raw<ExportFile | null>(null);
  #busy = $state(false);
  #exporting = $state.raw<Promise<boolean> | null>(null);

  constructor(dependencies: DataActionDependencies) {
    this.#store = dependencies.store;
    this.#bridge = dependencies.bridge;
    this.#download = dependencies.download;
    this.#log = dependencies.log;
  }

  get status(): DataStatus {
    return this.#status;
  }
  /** Where the last export was saved (the "path" of "data.exported"). */
  get savedTo(): string {
    return this.#savedTo;
  }
  /** A checked file waits for the user's confirmation. */
  get pending(): boolean {
    return this.#pending !== null;
  }
  /** An import is being written. */
  get busy(): boolean {
    return this.#busy;
  }
  /** An export is being saved. */
  get exporting(): boolean {
    return this.#exporting !== null;
  }

  /**
   * Saves the data as "quorvel.json". A failure shows "data.exportFailed";
   * success shows where the file went when that is known, else leaves the
   * line as it was. Asked again while a save is under way (a double click),
   * it answers with that save rather than writing a second file.
   */
  exportData(excludeSensitiveStates: boolean): Promise<boolean> {
    if (this.#exporting) return this.#exporting;
    const exporting = this.#export(excludeSensitiveStates).finally(() => (this.#exporting = null));
    this.#exporting = exporting;
    return exporting;
  }

  async #export(excludeSensitiveStates: boolean): Promise<boolean> {
    const store = this.#store;
    try {
      const text = buildExport(
        { place: store.place, settings: store.settings, records: store.records, tracking: store.tracking },
        { excludeSensitiveStates },
      );
      const savedTo = await this.#download(text, EXPORT_FILE_NAME, EXPORT_MEDIA_TYPE);
      if (savedTo) {
        this.#savedTo = savedTo;
        this.#status = 'data.exported';
      }
      return true;
    } catch (error) {
      this.#log(error);
      this.#status = 'data.exportFailed';
      return false;
    }
  }

  /**
   * A chosen file: checked completely, then held for confirmation in place of
   * any file held before. A refused file leaves a held one held. Without a
   * file (the chooser was closed) nothing happens.
   */
  async chooseFile(file: Blob | null | undefined): Promise<void> {
    if (!file) return;
    try {
      if (file.size > IMPORT_MAX_BYTES) throw new Error('The file is larger than an export can be');
      this.#pending = parseExport(await file.text());
    } catch (error) {
      this.#log(error);
      this.#status = 'data.importFailed';
    }
  }

  /** Shows a message of the section's other actions (deleting all data) on the same line. */
  showStatus(status: DataStatus): void {
    this.#status = status;
  }

  cancelImport(): void {
    this.#pending = null;
  }

  /**
   * Replaces all data with the held file. A failed write shows
   * "data.importFailed" and keeps the file held; afterwards start at login
   * follows the file, and its failure is shown although the data stay.
   */
  async confirmImport(): Promise<void> {
    const file = this.#pending;
    if (!file || this.#busy) return;
    this.#busy = true;
    try {
      await this.#store.importFile(file);
    } catch (error) {
      this.#log(error);
      this.#status = 'data.importFailed';
      return;
    } finally {
      this.#busy = false;
    }
    if (this.#pending === file) this.#pending = null;
    this.#status = 'data.done';
    if (!this.#bridge.isDesktop) return;
    try {
      await this.#bridge.invoke('set_autostart', { enabled: file.settings.autostart });
    } catch (error) {
      this.#log(error);
      this.#status = 'data.autostartFailed';
    }
  }
}

/** Offers the text as a download of the browser; where it goes is the browser's affair. */
export const downloadText: Download = async (text, fileName, mediaType) => {
  const url = URL.createObjectURL(new Blob([text], { type: mediaType }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return null;
};

/**
 * Saves the text through the desktop program, which writes it into the user's
 * download folder under a free name (the web view itself saves no download).
 */
export function nativeSave(bridge: NativeBridge): Download {
  return async (text) => {
    const path = await bridge.invoke('export_data', { text });
    if (typeof path !== 'string') throw new Error('The program named no file');
    return path;
  };
}
