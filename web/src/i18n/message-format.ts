// The message template language shared by every bundle: plain text with
// simple placeholders ("{prayer}") and plural forms
// ("{count, plural, one {# day} other {# days}}"). There is no quoting: an
// apostrophe is ordinary text and a "#" outside a plural branch stays as is.
// Unbalanced braces never fail: the rest of the template is kept verbatim.

export type MessageParams = Readonly<Record<string, unknown>>;

const PLURAL_FORM = /^([\p{L}\p{N}_]+),\s*plural,\s*([\s\S]+)$/u;
const BRANCH_START = /=?[A-Za-z0-9_-]+\s*\{/y;

const numberFormats = new Map<string, Intl.NumberFormat>();
const pluralRules = new Map<string, Intl.PluralRules>();

// A locale the platform accepts: a malformed tag means English rather than
// a thrown range error.
function usableLocale(locale: string): string {
  try {
    return Intl.getCanonicalLocales(locale)[0] ?? 'en';
  } catch {
    return 'en';
  }
}

function numberFormat(locale: string): Intl.NumberFormat {
  let format = numberFormats.get(locale);
  if (!format) {
    format = new Intl.NumberFormat(usableLocale(locale));
    numberFormats.set(locale, format);
  }
  return format;
}

function pluralRule(locale: string): Intl.PluralRules {
  let rule = pluralRules.get(locale);
  if (!rule) {
    rule = new Intl.PluralRules(usableLocale(locale), { type: 'cardinal' });
    pluralRules.set(locale, rule);
  }
  return rule;
}

/** Index of the "}" that closes the "{" at `open`, or -1 when unbalanced. */
export function matchingBrace(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i += 1) {
    const char = text[i];
    if (char === '{') depth += 1;
    else if (char === '}') {
      depth -= 1;
      if (depth === 0) return i;
    }
  }
  return -1;
}

export interface PluralForm {
  name: string;
  /** Selector ("one", "=0", …) → branch text, first occurrence kept. */
  branches: Map<string, string>;
}

/** The plural form written between a pair of braces, or null for a placeholder. */
export function parsePluralForm(inner: string): PluralForm | null {
  const match = PLURAL_FORM.exec(inner);
  if (!match) return null;
  const [, name = '', body = ''] = match;
  const branches = new Map<string, string>();
  let at = 0;
  while (at < body.length) {
    BRANCH_START.lastIndex = at;
    const start = BRANCH_START.exec(body);
    if (!start) {
      at += 1; // text between branches is passed over
      continue;
    }
    const open = at + start[0].length - 1;
    const close = matchingBrace(body, open);
    if (close < 0) break;
    const selector = start[0].slice(0, -1).trimEnd();
    if (!branches.has(selector)) branches.set(selector, body.slice(open + 1, close));
    at = close + 1;
  }
  return { name, branches };
}

function param(params: MessageParams, name: string): unknown {
  return Object.hasOwn(params, name) ? params[name] : undefined;
}

function writeValue(value: unknown, locale: string): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'number') return numberFormat(locale).format(value);
  return String(value);
}

function writePlural(form: PluralForm, params: MessageParams, locale: string): string {
  const value = param(params, form.name);
  const count = value === undefined || value === null ? 0 : Number(value);
  const branch =
    form.branches.get(`=${String(count)}`) ??
    form.branches.get(pluralRule(locale).select(count)) ??
    form.branches.get('other');
  if (branch === undefined) return '';
  return formatMessage(branch, params, locale).replaceAll('#', numberFormat(locale).format(count));
}

/** Fills `template` with `params`, numbers and plurals in `locale`. */
export function formatMessage(template: string, params: MessageParams, locale: string): string {
  let result = '';
  let at = 0;
  while (at < template.length) {
    const open = template.indexOf('{', at);
    if (open < 0) {
      result += template.slice(at);
      break;
    }
    result += template.slice(at, open);
    const close = matchingBrace(template, open);
    if (close < 0) {
      result += template.slice(open);
      break;
    }
    const inner = template.slice(open + 1, close);
    const plural = parsePluralForm(inner);
    result += plural ? writePlural(plural, params, locale) : writeValue(param(params, inner), locale);
    at = close + 1;
  }
  return result;
}
