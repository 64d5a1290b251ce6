import '../styles/shared.css';
// Sets the page's language and direction before anything is shown.
import '../i18n/locale.svelte.ts';
import { mount } from 'svelte';
import { stateStore } from '../state/page-store.ts';
import App from './App.svelte';

const target = document.getElementById('app');
if (target) mount(App, { target, props: { store: stateStore } });
