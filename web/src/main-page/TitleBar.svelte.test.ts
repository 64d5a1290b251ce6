import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import TitleBar from './TitleBar.svelte';

const bridge = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../bridge/bridge.ts', () => ({ invoke: bridge.invoke, isDesktop: true }));

afterEach(() => {
  cleanup();
  bridge.invoke.mockReset();
});

describe('TitleBar', () => {
  it('runs the window operations, drags from the bar but not from its buttons, and reports a refusal', async () => {
    bridge.invoke.mockResolvedValue(null);
    const onerror = vi.fn();
    const view = render(TitleBar, { props: { onerror } });
    await fireEvent.click(view.getByRole('button', { name: 'Minimize' }));
    await fireEvent.click(view.getByRole('button', { name: 'Maximize' }));
    await fireEvent.mouseDown(view.getByRole('button', { name: 'Close' }), { button: 0, detail: 1 });
    await fireEvent.click(view.getByRole('button', { name: 'Close' }));
    await fireEvent.mouseDown(view.getByText('Quorvel'), { button: 0, detail: 1 });
    await fireEvent.mouseDown(view.getByText('Quorvel'), { button: 2, detail: 1 });
    await fireEvent.dblClick(view.getByRole('banner'), { button: 0 });
    expect(bridge.invoke.mock.calls.map(([command]) => command)).toEqual([
      'plugin:window|minimize',
      'plugin:window|toggle_maximize',
      'plugin:window|close',
      'plugin:window|start_dragging',
      'plugin:window|toggle_maximize',
    ]);

    bridge.invoke.mockRejectedValueOnce('Not allowed');
    await fireEvent.click(view.getByRole('button', { name: 'Minimize' }));
    await vi.waitFor(() => expect(onerror).toHaveBeenCalledExactlyOnceWith('Not allowed'));
  });
});
