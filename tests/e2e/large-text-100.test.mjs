// The layout and the right-to-left fixes with the desktop's text at 100 % (see large-text.mjs).
import { everyLanguageAt } from './large-text.mjs';

everyLanguageAt(1);
