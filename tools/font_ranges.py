"""Unicode ranges of web font faces, read from the font files themselves.

    font_ranges.py FILE RANGE   prints the characters of RANGE (a CSS
                                unicode-range) that FILE really has, as a
                                unicode-range to declare for it.
"""

import re
import sys

from fontTools.ttLib import TTFont


def parse_range(text):
    """The code points of a CSS unicode-range value."""
    points = set()
    for item in text.replace(' ', '').split(','):
        match = re.fullmatch(r'U\+([0-9A-Fa-f?]+)(?:-([0-9A-Fa-f]+))?', item)
        if not match:
            raise ValueError(f'not a unicode-range item: {item!r}')
        first, last = match.group(1), match.group(2)
        if '?' in first:
            low, high = int(first.replace('?', '0'), 16), int(first.replace('?', 'F'), 16)
        else:
            low = int(first, 16)
            high = int(last, 16) if last else low
        points.update(range(low, high + 1))
    return points


def format_range(points):
    """`points` as a compact CSS unicode-range value."""
    items = []
    ordered = sorted(points)
    index = 0
    while index < len(ordered):
        low = high = ordered[index]
        while index + 1 < len(ordered) and ordered[index + 1] == high + 1:
            index += 1
            high = ordered[index]
        items.append(f'U+{low:04X}' if low == high else f'U+{low:04X}-{high:04X}')
        index += 1
    return ','.join(items)


def covered(path):
    """The code points that the font file maps to a glyph."""
    return set(TTFont(path).getBestCmap())


if __name__ == '__main__':
    print(format_range(parse_range(sys.argv[2]) & covered(sys.argv[1])))
