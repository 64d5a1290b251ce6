import { describe, expect, it } from 'vitest';
import { settle } from '../../../tests/store-harness.ts';
import { FakeUpdater } from '../../../tests/fake-updater.ts';
import { UpdaterStore } from './updater-store.svelte.ts';

const DOWNLOADING = { phase: 'downloading', version: '0.3.0', percent: 40, error: null };

describe('UpdaterStore.connect', () => {
  it('follows the events and takes the status and the version once', async () => {
    const native = new FakeUpdater({ phase: 'available', version: '0.3.0', percent: null, error: null });
    const store = new UpdaterStore(native, () => {});
    store.connect();
    await settle();
    expect(native.calls).toEqual(['updater_status', 'updater_source']);
    expect(store.state.phase).toBe('available');
    expect(store.currentVersion).toBe('0.2.1');
    expect(store.actionable).toBe(true);
    expect(store.byPackage).toBe(false);

    native.emit('updater-state', DOWNLOADING);
    expect(store.state).toEqual(DOWNLOADING);
    expect(store.busy).toBe(true);
    native.emit('updater-action');
    expect(store.open).toBe(true);
  });

  it('drops a status reply that comes after an event', async () => {
    const native = new FakeUpdater({ phase: 'idle', version: null, percent: null, error: null });
    const release = native.hold();
    const store = new UpdaterStore(native, () => {});
    store.connect();
    await settle();
    native.emit('updater-state', DOWNLOADING);
    release();
    await settle();
    expect(store.state).toEqual(DOWNLOADING);
    expect(store.currentVersion).toBe('0.2.1');
  });

  it('logs a carried error without showing it and keeps the version when the status is refused', async () => {
    const logged: unknown[] = [];
    const native = new FakeUpdater(null);
    const store = new UpdaterStore(native, (error) => logged.push(error));
    store.connect();
    await settle();
    // The command does not exist yet or refused: the panel stays as it was.
    expect(store.state.phase).toBe('idle');
    expect(store.currentVersion).toBe('0.2.1');
    native.emit('updater-state', { phase: 'error', version: null, percent: null, error: 'Check failed: offline' });
    expect(store.state.phase).toBe('error');
    expect(logged).toContain('Check failed: offline');
  });

  it('learns that a package manager updates the program, and then sends no update command', async () => {
    for (const [source, byPackage] of [
      ['package', true],
      ['feed', false],
      ['something else', false],
    ] as const) {
      const native = new FakeUpdater({ phase: 'idle', version: null, percent: null, error: null });
      native.source = source;
      const store = new UpdaterStore(native, () => {});
      store.connect();
      await settle();
      expect(store.byPackage, source).toBe(byPackage);
      await store.action('updater_check');
      expect(native.calls.includes('updater_check'), source).toBe(!byPackage);
    }
  });

  it('stops every listener on disconnect, also one registered afterwards', async () => {
    const native = new FakeUpdater({ phase: 'idle', version: null, percent: null, error: null });
    const store = new UpdaterStore(native, () => {});
    const disconnect = store.connect();
    // The first registration is still under way.
    disconnect();
    await settle();
    expect(native.listening()).toEqual([]);
    expect(native.calls).toEqual([]);
    native.emit('updater-state', DOWNLOADING);
    expect(store.state.phase).toBe('idle');
  });

  it('does nothing outside the program', async () => {
    const native = new FakeUpdater({ phase: 'ready', version: '1', percent: null, error: null }, false);
    const store = new UpdaterStore(native, () => {});
    store.connect();
    await store.action('updater_check');
    await settle();
    expect(native.calls).toEqual([]);
    expect(native.listening()).toEqual([]);
  });
});

describe('UpdaterStore.action', () => {
  it('sends a manual check, one command at a time', async () => {
    const native = new FakeUpdater({ phase: 'idle', version: null, percent: null, error: null });
    const store = new UpdaterStore(native, () => {});
    const release = native.hold();
    const first = store.action('updater_check');
    expect(store.pending).toBe(true);
    expect(store.busy).toBe(true);
    await store.action('updater_download');
    release();
    await first;
    expect(native.sent).toEqual([['updater_check', { manual: true }]]);
    expect(store.pending).toBe(false);
  });

  it('turns a refused command into the error state, keeping the version', async () => {
    const native = new FakeUpdater({ phase: 'ready', version: '0.3.0', percent: null, error: null });
    const store = new UpdaterStore(native, () => {});
    store.connect();
    await settle();
    native.refuse = 'No verified update is ready';
    await store.action('updater_install');
    expect(store.state).toEqual({ phase: 'error', version: '0.3.0', percent: null, error: null });
    expect(store.pending).toBe(false);
  });
});
