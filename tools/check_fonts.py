"""Checks the built pages' fonts against the message bundles.

    check_fonts.py DIST LOCALES

For every @font-face of the built style sheets in DIST/assets: the face's
unicode-range claims no character that its file lacks (else the browser takes
the character from that face and draws a missing glyph or nothing, instead of
trying the next family). For every bundle in LOCALES: each character its
pages show (the texts, the language's digits and its name in the picker) is
drawn by an embedded face of the family list that the page uses for that
language, every word takes all its letters from one family, since a word
whose letters come from two fonts loses its joins, and no digit is drawn by
a face whose digits of that script run together. Prints each problem and
exits with 1 when there is one.
"""

import json
import re
import sys
import unicodedata
from pathlib import Path

from font_ranges import covered, format_range, parse_range

# The digits each language's numbers are written in (its formatting locale).
DIGITS = {
    'ar': '٠١٢٣٤٥٦٧٨٩',
    'fa': '۰۱۲۳۴۵۶۷۸۹',
    'bn': '০১২৩৪৫৬৭৮৯',
}
LATIN_DIGITS = '0123456789'

# Faces whose digits of a script run together into the shapes of other
# numbers or letters (in Readex Pro ١٦ reads as "n" and ٢٦ as "ח"): a
# language writing those digits must draw them with another face.
MERGING_DIGITS = {
    'Readex Pro Variable': DIGITS['ar'],
}

# The names of the languages in the picker, each shown in its own language.
LANGUAGE_NAMES = {
    'en': 'English',
    'fr': 'Français',
    'ar': 'العربية',
    'ur': 'اردو',
    'fa': 'فارسی',
    'tr': 'Türkçe',
    'id': 'Bahasa Indonesia',
    'ms': 'Bahasa Melayu',
    'bn': 'বাংলা',
    'de': 'Deutsch',
    'es': 'Español',
    'ru': 'Русский',
}

FACE = re.compile(r'@font-face\s*\{([^}]*)\}')
RULE = re.compile(r'([^{}]+)\{([^{}]*)\}')


def declarations(block):
    found = {}
    for item in block.split(';'):
        name, colon, value = item.partition(':')
        if colon:
            found[name.strip()] = value.strip()
    return found


def families(value):
    return [name.strip().strip('\'"') for name in value.split(',') if name.strip()]


def read_faces(dist, problems):
    """[(family, code points)] of every face, checked against its file."""
    faces = []
    for sheet in sorted((dist / 'assets').glob('*.css')):
        for block in FACE.findall(sheet.read_text(encoding='utf-8')):
            fields = declarations(block)
            family = fields['font-family'].strip('\'"')
            url = re.search(r'url\(["\']?([^)"\']+)', fields['src']).group(1)
            file = dist / url.lstrip('/') if url.startswith('/') else sheet.parent / url
            claimed = parse_range(fields.get('unicode-range', 'U+0-10FFFF'))
            lacking = claimed - covered(file)
            if lacking:
                problems.append(f'{family} ({file.name}) claims characters it lacks: {format_range(lacking)}')
            faces.append((family, claimed & covered(file)))
    return faces


def font_lists(dist):
    """The family list of every language: {code or '': [families]}."""
    fallbacks = None
    lists = {}
    for sheet in sorted((dist / 'assets').glob('*.css')):
        text = FACE.sub('', sheet.read_text(encoding='utf-8'))
        for selector, block in RULE.findall(text):
            fields = declarations(block)
            if '--font-fallbacks' in fields:
                fallbacks = fields['--font-fallbacks']
            if '--font' not in fields:
                continue
            lang = re.search(r':lang\(([a-z]+)\)', selector)
            if lang:
                lists[lang.group(1)] = fields['--font']
            elif ':root' in selector:
                lists[''] = fields['--font']
    if fallbacks is None or '' not in lists:
        raise SystemExit('no --font or --font-fallbacks declared in the built style sheets')
    return {code: families(value.replace('var(--font-fallbacks)', fallbacks)) for code, value in lists.items()}


def shown_characters(code, bundle):
    text = '\n'.join([*bundle.values(), DIGITS.get(code, LATIN_DIGITS), LANGUAGE_NAMES[code]])
    return text


def drawn_by(char, family_list, faces):
    """The first family of the list with an embedded face that has `char`, else None."""
    point = ord(char)
    for family in family_list:
        if any(face_family == family and point in points for face_family, points in faces):
            return family
    return None


def invisible(char):
    return unicodedata.category(char) in ('Cc', 'Cf')


def check_language(code, bundle, family_list, faces, problems):
    text = shown_characters(code, bundle)
    missing = sorted({char for char in text if not invisible(char) and drawn_by(char, family_list, faces) is None})
    if missing:
        problems.append(f'{code}: no embedded face draws ' + ' '.join(f'{c} (U+{ord(c):04X})' for c in missing))
    merging = sorted({char for char in text if char in MERGING_DIGITS.get(drawn_by(char, family_list, faces), '')})
    if merging:
        family = drawn_by(merging[0], family_list, faces)
        problems.append(f'{code}: the digits {"".join(merging)} are drawn by {family}, whose digits run together')
    for word in re.findall(r'[^\W\d_]+', text):
        used = {drawn_by(char, family_list, faces) for char in word if not invisible(char)}
        if len(used) > 1:
            problems.append(f'{code}: the word {word!r} is drawn from several families: {sorted(map(str, used))}')


def main(dist, locales):
    problems = []
    faces = read_faces(dist, problems)
    lists = font_lists(dist)
    for path in sorted(locales.glob('*.json')):
        code = path.stem
        bundle = json.loads(path.read_text(encoding='utf-8'))
        check_language(code, bundle, lists.get(code, lists['']), faces, problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2])))
