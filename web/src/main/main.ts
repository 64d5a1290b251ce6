import '../styles/shared.css';
import { mount } from 'svelte';
import { invoke, isDesktop } from '../bridge/bridge.ts';
import App from './App.svelte';

const target = document.getElementById('app');
if (target) {
  const version = isDesktop ? await invoke<string>('plugin:app|version') : 'web';
  mount(App, { target, props: { version } });
}
