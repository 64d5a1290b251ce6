import { Blob as NodeBlob } from 'node:buffer';
import { describe, expect, it, vi } from 'vitest';
import { day, MAKKAH, qada, record, recordsOf } from '../../tests/fixtures.ts';
import { browserBridge, memoryStorage, settle, startStore, type Harness } from '../../tests/store-harness.ts';
import { DataActions, nativeSave } from './data-actions.svelte.ts';
import { IMPORT_MAX_BYTES, parseExport } from './export-file.ts';
import type { NativeBridge } from './native.ts';
import { DEFAULT_SETTINGS } from './settings.ts';

const NOW = Date.UTC(2026, 2, 1, 9);

/** A store on a native side that holds a place, records, day states, qada entries and settings. */
async function filledStore(): Promise<Harness> {
  const harness = startStore({ time: NOW, zone: 'Asia/Riyadh' });
  const { native } = harness;
  native.place = { ...MAKKAH };
  native.settings = { ...DEFAULT_SETTINGS, locale: 'fr', autostart: true, breakEnabled: true, pauseOnBreak: true };
  for (const entry of Object.values(
    recordsOf(record('2026-02-28', 'fajr'), record('2026-02-28', 'isha', 'missed', 5, 5)),
  )) {
    native.records.set(`${entry.date}:${entry.prayer}`, { ...entry });
  }
  native.days.set('2026-02-28', { ...day('2026-02-28') });
  const entry = qada('asr', 2);
  native.qada.set(entry.id, { ...entry });
  await harness.store.started;
  await settle();
  return harness;
}

function actionsFor(harness: Harness, bridge: NativeBridge = harness.native) {
  const downloads: { text: string; fileName: string; mediaType: string }[] = [];
  const actions = new DataActions({
    store: harness.store,
    bridge,
    download: async (text, fileName, mediaType) => {
      downloads.push({ text, fileName, mediaType });
      return null;
    },
    log: () => {},
  });
  return { actions, downloads };
}

async function exported(exclude = false, source?: Harness): Promise<string> {
  source ??= await filledStore();
  const { actions, downloads } = actionsFor(source);
  expect(await actions.exportData(exclude)).toBe(true);
  expect(downloads).toHaveLength(1);
  expect(downloads[0]).toMatchObject({ fileName: 'quorvel.json', mediaType: 'application/json' });
  return downloads[0]?.text ?? '';
}

// Node's Blob: jsdom's cannot be read as text.
const fileOf = (text: string): Blob => new NodeBlob([text], { type: 'application/json' }) as unknown as Blob;

describe('export and import', () => {
  it('round-trips all data through a file into an empty program', async () => {
    const filled = await filledStore();
    const text = await exported(false, filled);
    const source = filled.native.loadState();

    const target = startStore({ time: NOW + 60_000, zone: 'Asia/Riyadh' });
    await target.store.started;
    await settle();
    const { actions } = actionsFor(target);
    await actions.chooseFile(fileOf(text));
    expect(actions.pending).toBe(true);
    expect(actions.status).toBe('');
    const before = target.native.calls.length;
    await actions.confirmImport();

    expect(actions.status).toBe('data.done');
    expect(actions.pending).toBe(false);
    expect(target.native.commands().slice(before)).toEqual([
      'import_data',
      'configure_native',
      'set_schedule',
      'set_schedule',
      'set_autostart',
    ]);
    const imported = target.native.loadState();
    expect(imported['place']).toEqual(source['place']);
    expect(imported['records']).toEqual(source['records']);
    expect(imported['tracking']).toEqual(source['tracking']);
    expect(imported['settings']).toEqual(source['settings']);
    expect(target.native.autostart).toBe(true);
    expect(target.native.locale).toBe('fr');

    const { store } = target;
    expect(store.place).toEqual(MAKKAH);
    expect(store.settings.locale).toBe('fr');
    expect(store.isPrayed('2026-02-28', 'fajr')).toBe(true);
    expect(store.tracking.qada).toHaveLength(1);
    expect(target.native.schedule?.windows).toHaveLength(30);
  });

  it('leaves the day details out when asked', async () => {
    const file = JSON.parse(await exported(true)) as { tracking: { days: object }; settings: object };
    expect(file.tracking.days).toEqual({});
    expect(file.settings).not.toHaveProperty('breakEnabled');
  });

  it('refuses a file that fails the check, keeping a pending one', async () => {
    const text = await exported();
    const target = startStore({ time: NOW });
    await target.store.started;
    const { actions } = actionsFor(target);
    await actions.chooseFile(fileOf(text));
    await actions.chooseFile(fileOf('{"version":1}'));
    expect(actions.status).toBe('data.importFailed');
    expect(actions.pending).toBe(true);
    await actions.chooseFile(null);
    expect(actions.status).toBe('data.importFailed');
    actions.cancelImport();
    expect(actions.pending).toBe(false);
  });

  it('refuses a file over 5 MiB before reading it', async () => {
    const target = startStore({ time: NOW });
    const { actions } = actionsFor(target);
    const read = vi.fn(async () => '');
    await actions.chooseFile({ size: IMPORT_MAX_BYTES + 1, text: read } as unknown as Blob);
    expect(read).not.toHaveBeenCalled();
    expect(actions.status).toBe('data.importFailed');
  });

  it('keeps everything when the native side refuses the file', async () => {
    const file = JSON.parse(await exported()) as { settings: { locale: string } };
    // The pages accept this pseudo-locale; the native check does not.
    file.settings.locale = 'en-XA';
    const target = startStore({ time: NOW });
    await target.store.started;
    await settle();
    const { actions } = actionsFor(target);
    await actions.chooseFile(fileOf(JSON.stringify(file)));
    expect(actions.pending).toBe(true);
    await actions.confirmImport();
    expect(actions.status).toBe('data.importFailed');
    expect(actions.pending).toBe(true);
    expect(target.store.place).toBeNull();
    expect(target.native.place).toBeNull();
    expect(target.store.error).toBe('');
  });

  it('reports a refused start at login after the data were imported', async () => {
    const text = await exported();
    const target = startStore({ time: NOW });
    await target.store.started;
    const { actions } = actionsFor(target);
    await actions.chooseFile(fileOf(text));
    target.native.failNext('set_autostart', 'autostart unavailable');
    await actions.confirmImport();
    expect(actions.status).toBe('data.autostartFailed');
    expect(target.store.place).toEqual(MAKKAH);
  });

  it('shows a failed export and leaves the status line alone after a good one', async () => {
    const storage = memoryStorage({ 'quorvel:settings': JSON.stringify({ ...DEFAULT_SETTINGS, colour: 'red' }) });
    const harness = startStore({ time: NOW, bridge: browserBridge, storage });
    await harness.store.started;
    const { actions, downloads } = actionsFor(harness, browserBridge);
    expect(await actions.exportData(false)).toBe(false);
    expect(actions.status).toBe('data.exportFailed');
    expect(downloads).toEqual([]);
    await harness.store.setSettings(DEFAULT_SETTINGS);
    expect(await actions.exportData(false)).toBe(true);
    expect(actions.status).toBe('data.exportFailed');
  });

  it('in the program: the file is saved by the native side, and the line names it', async () => {
    const harness = await filledStore();
    const actions = new DataActions({
      store: harness.store,
      bridge: harness.native,
      download: nativeSave(harness.native),
      log: () => {},
    });
    expect(await actions.exportData(false)).toBe(true);
    expect(actions.status).toBe('data.exported');
    expect(actions.savedTo).toBe('/home/user/Downloads/quorvel.json');
    expect(parseExport(harness.native.exports[0])).toEqual(parseExport(await exported(false, harness)));

    expect(await actions.exportData(true)).toBe(true);
    expect(actions.savedTo).toBe('/home/user/Downloads/quorvel (1).json');

    // A folder that cannot be written, a full disk: the failure, not silence.
    harness.native.failNext('export_data', 'No space left on device');
    expect(await actions.exportData(false)).toBe(false);
    expect(actions.status).toBe('data.exportFailed');
    expect(harness.native.exports).toHaveLength(2);
  });

  it('in the program: a double click on export saves one file', async () => {
    const harness = await filledStore();
    const actions = new DataActions({
      store: harness.store,
      bridge: harness.native,
      download: nativeSave(harness.native),
      log: () => {},
    });
    const release = harness.native.hold('export_data');
    const first = actions.exportData(false);
    const second = actions.exportData(false);
    expect(actions.exporting).toBe(true);
    release();
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(harness.native.exports).toHaveLength(1);
    expect(actions.savedTo).toBe('/home/user/Downloads/quorvel.json');
    expect(actions.exporting).toBe(false);
    // Once saved, the next click saves again.
    expect(await actions.exportData(false)).toBe(true);
    expect(harness.native.exports).toHaveLength(2);
  });

  it('writes the four sections to local storage in a plain browser', async () => {
    const text = await exported();
    const storage = memoryStorage();
    const browser = startStore({ time: NOW, bridge: browserBridge, storage });
    await browser.store.started;
    const { actions } = actionsFor(browser, browserBridge);
    await actions.chooseFile(fileOf(text));
    await actions.confirmImport();
    expect(actions.status).toBe('data.done');
    expect([...storage.items.keys()]).toEqual([
      'quorvel:place',
      'quorvel:settings',
      'quorvel:records',
      'quorvel:tracking',
    ]);
    const again = startStore({ time: NOW, bridge: browserBridge, storage });
    await again.store.started;
    expect(again.store.place).toEqual(MAKKAH);
    expect(again.store.settings.locale).toBe('fr');
    expect(Object.keys(again.store.records)).toHaveLength(2);
  });
});
