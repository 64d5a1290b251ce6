import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import { FakeUpdater } from '../../../tests/fake-updater.ts';
import { settle } from '../../../tests/store-harness.ts';
import UpdatePopover from './UpdatePopover.svelte';
import UpdatesPanel from './UpdatesPanel.svelte';
import { UpdaterStore } from './updater-store.svelte.ts';

beforeAll(installDomPolyfills);
afterEach(cleanup);

const status = (phase: string, version: string | null = null, percent: number | null = null) => ({
  phase,
  version,
  percent,
  error: phase === 'error' ? 'Check failed: offline' : null,
});

async function connected(initial: unknown, desktop = true) {
  const native = new FakeUpdater(initial, desktop);
  const updates = new UpdaterStore(native, () => {});
  updates.connect();
  await settle();
  return { native, updates };
}

describe('UpdatesPanel', () => {
  it.each([
    ['idle', null, null, undefined, 'Check for updates'],
    ['checking', null, null, 'Checking for updates…', 'Check for updates'],
    ['current', null, null, 'You’re up to date', 'Check for updates'],
    ['available', '0.3.0', null, 'Version 0.3.0 is available', 'Update now'],
    ['downloading', '0.3.0', 40, 'Downloading update… 40%', 'Check for updates'],
    ['downloading', '0.3.0', 140, 'Downloading update… 100%', 'Check for updates'],
    ['ready', '0.3.0', null, 'Version 0.3.0 is ready to install', 'Restart to update'],
    ['error', '0.3.0', null, 'Couldn’t update. Try again.', 'Try again'],
  ])('%s %s %s: "%s" and "%s"', async (phase, version, percent, line, button) => {
    const { updates } = await connected(status(phase, version, percent));
    const view = render(UpdatesPanel, { props: { updates } });
    const region = view.container.querySelector('[role="status"]') as HTMLElement;
    expect(region.hidden).toBe(line === undefined);
    if (line) expect(region.textContent?.trim()).toBe(line);
    expect(view.getByRole('button', { name: button })).toBeTruthy();
    expect(view.getByText('0.2.1')).toBeTruthy();
  });

  it('shows an indeterminate bar while the size is unknown', async () => {
    const { updates, native } = await connected(status('downloading', '0.3.0'));
    const view = render(UpdatesPanel, { props: { updates } });
    expect(view.getByRole('status').textContent?.trim()).toBe('Downloading update…');
    const bar = view.getByRole('progressbar', { name: 'Downloading update…' });
    expect(bar.hasAttribute('value')).toBe(false);
    expect((view.getByRole('button') as HTMLButtonElement).disabled).toBe(true);
    native.emit('updater-state', status('downloading', '0.3.0', 55));
    await tick();
    expect(view.getByRole('progressbar').getAttribute('value')).toBe('55');
  });

  it('sends the command the status calls for', async () => {
    const { updates, native } = await connected(status('available', '0.3.0'));
    const view = render(UpdatesPanel, { props: { updates } });
    await fireEvent.click(view.getByRole('button', { name: 'Update now' }));
    native.emit('updater-state', status('ready', '0.3.0'));
    await settle();
    await fireEvent.click(view.getByRole('button', { name: 'Restart to update' }));
    native.emit('updater-state', status('error', '0.3.0'));
    await settle();
    await fireEvent.click(view.getByRole('button', { name: 'Try again' }));
    await settle();
    expect(native.sent.slice(2)).toEqual([
      ['updater_download', {}],
      ['updater_install', {}],
      ['updater_check', { manual: true }],
    ]);
  });

  it('survives an updater that is not there: the button turns the panel to its error state', async () => {
    const { updates, native } = await connected(null);
    native.refuse = 'Unknown command';
    const view = render(UpdatesPanel, { props: { updates } });
    expect(view.getByText('0.2.1')).toBeTruthy();
    await fireEvent.click(view.getByRole('button', { name: 'Check for updates' }));
    await settle();
    expect(view.getByRole('status').textContent?.trim()).toBe('Couldn’t update. Try again.');
    expect(view.getByRole('button', { name: 'Try again' })).toBeTruthy();
  });
});

describe('UpdatePopover', () => {
  it('shows no notice while there is nothing to do', async () => {
    const { updates } = await connected(status('current'));
    const view = render(UpdatePopover, { props: { updates } });
    expect(view.queryByRole('button', { name: /Update/ })).toBeNull();
  });

  it('opens from the tray’s update item with the focus on its close button, and closes', async () => {
    const { updates, native } = await connected(status('ready', '0.3.0'));
    const view = render(UpdatePopover, { props: { updates } });
    const notice = view.getByRole('button', { name: 'Update ready, restart to install' });
    expect(notice.getAttribute('aria-expanded')).toBe('false');
    native.emit('updater-action');
    await settle();
    await tick();
    const dialog = view.getByRole('dialog', { name: 'App updates' });
    expect(dialog.matches(':popover-open')).toBe(true);
    expect(document.activeElement).toBe(view.getByRole('button', { name: 'Close' }));
    expect(notice.getAttribute('aria-expanded')).toBe('true');
    expect(view.getByRole('button', { name: 'Restart to update' })).toBeTruthy();
    // The compact panel has no version row.
    expect(view.queryByText('Version')).toBeNull();

    await fireEvent.click(view.getByRole('button', { name: 'Close' }));
    await tick();
    expect(dialog.matches(':popover-open')).toBe(false);
    expect(updates.open).toBe(false);
  });

  it('follows a light dismiss', async () => {
    const { updates } = await connected(status('available', '0.3.0'));
    const view = render(UpdatePopover, { props: { updates } });
    expect(view.getByRole('button', { name: 'Update available' })).toBeTruthy();
    updates.open = true;
    await settle();
    const dialog = view.getByRole('dialog', { hidden: true });
    dialog.hidePopover();
    await tick();
    expect(updates.open).toBe(false);
  });
});
