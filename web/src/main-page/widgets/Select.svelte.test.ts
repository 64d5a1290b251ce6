import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { METHOD_KEYS } from '../../calc/methods.ts';
import { localize } from '../../i18n/format.ts';
import { keepTogether } from '../../i18n/typeset.ts';
import { installDomPolyfills } from '../../../tests/dom-polyfills.ts';
import Select from './Select.svelte';
import type { SelectOption } from './select-logic.ts';

beforeAll(installDomPolyfills);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// The first-run method choice in English.
const methods: SelectOption<string>[] = [
  { value: '', label: localize('onboarding.countryMethod') },
  ...METHOD_KEYS.map((key) => ({ value: key, label: localize(`methods.${key}`) })),
];

function renderSelect(
  props: Partial<{ value: string; disabled: boolean; id: string; options: SelectOption<string>[] }> = {},
) {
  const onchange = vi.fn();
  const view = render(Select<string>, {
    props: { label: 'Calculation method', value: '', options: methods, onchange, ...props },
  });
  const trigger = view.getByRole('button', { name: 'Calculation method' });
  const list = view.container.querySelector<HTMLElement>('[role="listbox"]');
  if (!list) throw new Error('no list');
  const activeLabel = (): string | undefined => {
    const id = list.getAttribute('aria-activedescendant');
    return id ? document.getElementById(id)?.textContent?.trim() : undefined;
  };
  const key = (target: HTMLElement, k: string) => fireEvent.keyDown(target, { key: k });
  return { ...view, onchange, trigger, list, activeLabel, key };
}

describe('Select', () => {
  it('ties the label, trigger, list and options together by id', () => {
    const { trigger, list, getByText } = renderSelect({ value: 'egyptian' });
    const id = trigger.id;
    expect(id).not.toBe('');
    expect(getByText('Calculation method').getAttribute('for')).toBe(id);
    expect(trigger.getAttribute('aria-haspopup')).toBe('listbox');
    expect(trigger.getAttribute('aria-controls')).toBe(`${id}-list`);
    expect(list.id).toBe(`${id}-list`);
    const options = list.querySelectorAll('[role="option"]');
    expect(options).toHaveLength(24);
    expect(options[3]?.id).toBe(`${id}-option-3`);
    expect(options[4]?.getAttribute('aria-selected')).toBe('true');
    expect(trigger.textContent).toContain('Egyptian General Authority of Survey');
  });

  it('keeps the generated ids for the list when the trigger gets its own id', () => {
    const { trigger, list } = renderSelect({ id: 'method' });
    expect(trigger.id).toBe('method');
    expect(trigger.getAttribute('aria-controls')).toBe(list.id);
    expect(list.id).toMatch(/-list$/);
    expect(list.id).not.toBe('method-list');
  });

  it('shows the value itself when no option has it', () => {
    const { trigger } = renderSelect({ value: 'unknown' });
    expect(trigger.textContent).toContain('unknown');
  });

  it('opens on the chosen option, moves with wrapping arrows, Home and End, and chooses with Enter', async () => {
    const { trigger, list, activeLabel, key, onchange } = renderSelect({ value: 'jafari' });
    await key(trigger, 'ArrowDown');
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement).toBe(list);
    expect(activeLabel()).toBe(keepTogether('Jafari (16°, 14°)'));
    await key(list, 'ArrowDown');
    expect(activeLabel()).toBe('Country default');
    await key(list, 'ArrowUp');
    expect(activeLabel()).toBe(keepTogether('Jafari (16°, 14°)'));
    await key(list, 'Home');
    expect(activeLabel()).toBe('Country default');
    await key(list, 'End');
    await key(list, 'ArrowUp');
    expect(activeLabel()).toBe('Institute of Geophysics, Tehran');
    await key(list, 'Enter');
    expect(onchange).toHaveBeenCalledExactlyOnceWith('tehran');
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(trigger);
  });

  it.each([
    ['ArrowUp', 'methods.france'],
    ['Enter', 'methods.france'],
    [' ', 'methods.france'],
    ['Home', 'onboarding.countryMethod'],
    ['End', 'methods.jafari'],
  ])('opens with %j on %s', async (name, labelKey) => {
    const { trigger, activeLabel, key } = renderSelect({ value: 'france' });
    await key(trigger, name);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(activeLabel()).toBe(localize(labelKey));
  });

  it('chooses the active option with Space and opens on the first option when none is chosen', async () => {
    const { trigger, list, key, onchange, activeLabel } = renderSelect({ value: 'none of them' });
    await key(trigger, 'Enter');
    expect(activeLabel()).toBe('Country default');
    await key(list, 'ArrowDown');
    await key(list, ' ');
    expect(onchange).toHaveBeenCalledExactlyOnceWith('muslimWorldLeague');
  });

  it('closes on Escape and Tab without choosing, focus back on the trigger', async () => {
    const { trigger, list, key, onchange } = renderSelect();
    for (const name of ['Escape', 'Tab']) {
      await key(trigger, 'ArrowDown');
      await key(list, 'ArrowDown');
      await key(list, name);
      expect(trigger.getAttribute('aria-expanded')).toBe('false');
      expect(list.matches(':popover-open')).toBe(false);
      expect(document.activeElement).toBe(trigger);
    }
    expect(onchange).not.toHaveBeenCalled();
  });

  it('type-ahead: each search starts after the active option, and a pause starts a new one', async () => {
    vi.useFakeTimers({ now: 10_000 });
    const first = renderSelect({ value: '' });
    await first.key(first.trigger, 'm');
    expect(first.trigger.getAttribute('aria-expanded')).toBe('true');
    expect(first.activeLabel()).toBe('Muslim World League');
    vi.advanceTimersByTime(700);
    await first.key(first.list, 'o');
    expect(first.activeLabel()).toBe(keepTogether('Morocco (19°, 17°)'));
    cleanup();

    const second = renderSelect({ value: 'russia' });
    await second.key(second.trigger, 'm');
    expect(second.activeLabel()).toBe(keepTogether('Morocco (19°, 17°)'));
    await second.key(second.list, 'o');
    expect(second.activeLabel()).toBe('Moonsighting Committee');
    cleanup();

    const third = renderSelect({ value: '' });
    await third.key(third.trigger, 'm');
    vi.advanceTimersByTime(701);
    await third.key(third.list, 'o');
    // No label starts with "o": the active option stays.
    expect(third.activeLabel()).toBe('Muslim World League');
    vi.advanceTimersByTime(701);
    await third.key(third.list, 'u');
    expect(third.activeLabel()).toBe(localize('methods.france'));
  });

  it('ignores keys typed with Ctrl, Alt or Meta', async () => {
    const { trigger } = renderSelect();
    await fireEvent.keyDown(trigger, { key: 'm', ctrlKey: true });
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
  });

  it('chooses by click, activates on pointer move, and a click on the open trigger closes it', async () => {
    const { trigger, list, onchange, activeLabel } = renderSelect();
    await fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    await fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(trigger);

    await fireEvent.click(trigger);
    const option = list.querySelectorAll<HTMLElement>('[role="option"]')[6];
    if (!option) throw new Error('no option');
    await fireEvent.pointerMove(option);
    expect(activeLabel()).toBe(localize('methods.ummAlQura'));
    await fireEvent.click(option.querySelector('span') ?? option);
    expect(onchange).toHaveBeenCalledExactlyOnceWith('ummAlQura');
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
  });

  it('follows a light dismiss, and the next click on the trigger does not reopen the list', async () => {
    const { trigger, list } = renderSelect();
    await fireEvent.click(trigger);
    // The pointer goes down on the trigger; the platform closes the list before the click.
    await fireEvent.pointerDown(trigger);
    list.hidePopover();
    await Promise.resolve();
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    await fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
  });

  it('does not open when disabled or without options', async () => {
    const disabled = renderSelect({ disabled: true });
    await disabled.key(disabled.trigger, 'ArrowDown');
    expect(disabled.trigger.getAttribute('aria-expanded')).toBe('false');
    cleanup();
    const empty = renderSelect({ options: [] });
    await fireEvent.click(empty.trigger);
    await empty.key(empty.trigger, 'a');
    expect(empty.trigger.getAttribute('aria-expanded')).toBe('false');
  });
});
