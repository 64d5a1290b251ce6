import '../styles/shared.css';
import { isDesktop } from '../bridge/bridge.ts';

document.body.dataset['desktop'] = String(isDesktop);
