import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import Switch from './Switch.svelte';

afterEach(cleanup);

describe('Switch', () => {
  it('is a labelled switch described by the given element', () => {
    const view = render(Switch, {
      props: { label: 'Launch at sign-in', checked: true, disabled: true, describedby: 'note', onchange: vi.fn() },
    });
    const input = view.getByRole('switch', { name: 'Launch at sign-in' }) as HTMLInputElement;
    expect(input.checked).toBe(true);
    expect(input.disabled).toBe(true);
    expect(input.getAttribute('aria-describedby')).toBe('note');
  });

  it('reports the new state and shows the value in force once the save settles', async () => {
    // The parent's save is refused: the prop never changes.
    const onchange = vi.fn(() => Promise.resolve(false));
    const view = render(Switch, { props: { label: 'Sound', checked: false, onchange } });
    const input = view.getByRole('switch') as HTMLInputElement;
    await fireEvent.click(input);
    expect(onchange).toHaveBeenCalledExactlyOnceWith(true);
    await vi.waitFor(() => expect(input.checked).toBe(false));

    // Accepted: the prop follows and the box with it.
    await view.rerender({ label: 'Sound', checked: true, onchange });
    expect(input.checked).toBe(true);
  });
});
