// The addresses the settings screen links to, and how a web page is opened:
// by the program in the user's browser, or, in a plain browser, in a new tab
// that learns nothing of this page.

import type { NativeBridge } from '../../state/native.ts';

export const DONATION_URL = 'https://quorvel.com/support';
export const WEBSITE_URL = 'https://quorvel.com';
export const SUPPORT_EMAIL = 'support@quorvel.com';

const OFL = { license: 'SIL OFL 1.1', licenseUrl: 'https://openfontlicense.org/open-font-license-official-text/' };

/** The data, software and fonts this program carries, with their licences. */
export const CREDITS = [
  {
    name: 'GeoNames',
    url: 'https://www.geonames.org/',
    license: 'CC BY 4.0',
    licenseUrl: 'https://creativecommons.org/licenses/by/4.0/',
  },
  // The English country names of the city catalogue.
  {
    name: 'Countries',
    url: 'https://annexare.github.io/Countries/',
    license: 'MIT',
    licenseUrl: 'https://opensource.org/license/mit',
  },
  { name: 'adhan-js', license: 'MIT', licenseUrl: 'https://github.com/batoulapps/adhan-js/blob/master/LICENSE' },
  // Every font drawn from the program itself, one per script it serves.
  { name: 'Readex Pro', ...OFL },
  { name: 'Vazirmatn', ...OFL },
  { name: 'Noto Sans Arabic', ...OFL },
  { name: 'Noto Sans Bengali', ...OFL },
  { name: 'Noto Sans', ...OFL },
] as const;

export type OpenWindow = (url: string, target: string, features: string) => unknown;

/** Opens an https page outside the program; rejects when the program could not. */
export async function openWebPage(
  url: string,
  bridge: NativeBridge,
  openWindow: OpenWindow = (...args) => window.open(...args),
): Promise<void> {
  if (bridge.isDesktop) await bridge.invoke('open_support', { url });
  else openWindow(url, '_blank', 'noopener,noreferrer');
}

/** The donation page. */
export function openSupportPage(bridge: NativeBridge, openWindow?: OpenWindow): Promise<void> {
  return openWebPage(DONATION_URL, bridge, openWindow);
}

/** The version About names: the page's own, written by the build, not the one the program reports. */
export const ABOUT_VERSION: string = __QUORVEL_VERSION__;
