import { describe, expect, it, vi } from 'vitest';
import { LaterScreen } from './later-screens.svelte.ts';

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('LaterScreen', () => {
  it('loads its component once, on the first ask, and gives it from then on', async () => {
    const component = { name: 'screen' };
    const load = vi.fn(() => Promise.resolve({ default: component }));
    const screen = new LaterScreen(load);
    expect(load).not.toHaveBeenCalled();

    expect(screen.component).toBeUndefined();
    expect(screen.component).toBeUndefined();
    await settle();
    expect(screen.component).toBe(component);
    await screen.load();
    expect(load).toHaveBeenCalledOnce();
    expect(screen.failed).toBe(false);
  });

  it('reports a failed load, logs it and tries again when asked again', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const component = { name: 'screen' };
    const load = vi
      .fn<() => Promise<{ default: typeof component }>>()
      .mockRejectedValueOnce(new Error('no such file'))
      .mockResolvedValueOnce({ default: component });
    const screen = new LaterScreen(load);

    await screen.load();
    expect(screen.failed).toBe(true);
    expect(screen.component).toBeUndefined(); // the ask starts the second load
    expect(logged).toHaveBeenCalledOnce();
    await settle();
    expect(screen.component).toBe(component);
    expect(screen.failed).toBe(false);
    expect(load).toHaveBeenCalledTimes(2);
    logged.mockRestore();
  });
});
