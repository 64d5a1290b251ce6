import { cleanup } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { MAKKAH } from '../../../tests/fixtures.ts';
import { flush, renderApp } from '../../../tests/screen-harness.ts';

// The dialog's screen, loaded on first use, cannot be loaded.
vi.mock('./CatchUpDialog.svelte', () => {
  throw new Error('no such file');
});

beforeAll(installDomPolyfills);
afterEach(cleanup);

// Saturday 1 March 2025 in Makkah: noon, with the last days' prayers unrecorded.
const NOON = Date.UTC(2025, 2, 1, 9, 0);

describe('a catch-up dialog that cannot be loaded', () => {
  it('shows the error line once there is something to review, not the chip', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const screen = await renderApp(NOON, (native) => (native.place = { ...MAKKAH }));
    await flush();
    expect(screen.store.catchUpVisible).toBe(true);
    expect(screen.view.queryByRole('button', { name: /^Catch up/ })).toBeNull();
    expect(screen.view.getByRole('alert').textContent).toBe('Something went wrong. Try again.');
    expect(logged).toHaveBeenCalled();
    logged.mockRestore();
  });

  it('says nothing while there is nothing to review', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const screen = await renderApp(NOON, (native) => {
      native.place = { ...MAKKAH };
      native.settings = { catchUpDeferredUntil: NOON + 3_600_000 };
    });
    await flush();
    expect(screen.store.catchUpVisible).toBe(false);
    expect(screen.view.queryByRole('alert')).toBeNull();
    screen.store.catchUpOpen = true;
    await flush();
    expect(screen.view.getByRole('alert').textContent).toBe('Something went wrong. Try again.');
    logged.mockRestore();
  });
});
