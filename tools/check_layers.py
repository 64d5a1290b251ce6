"""Checks that the folders of src/ stay on their floors.

    check_layers.py SRC [WEB_SRC]

Reads the floors from SRC/floors.txt (bottom first; folders on one line share
a floor). Fails, naming the file and line, on an `#include "folder/..."` or a
link to another folder's library (target_link_libraries in the folder's
CMakeLists.txt) that runs up a floor or sideways to another folder of the
same floor, on a folder missing from the floors, on a circle of includes
between files, on a GLib header included outside the platform layer
(src/shell), on a GTK, WebKit or X11 header included outside its GTK
backend (the files src/shell/gtk_*), and on a file below the top floor that
names the application handle (`App`) or its environment (`Env`): the top
floor assembles them and hands each lower floor only what it uses. Given
WEB_SRC, checks the front end's folders too, by their own floors
(check_web_layers.py). Prints each problem and exits with 1 when there is one.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z_]+)/[^"]+)"')
LIBRARY = re.compile(r'add_library\(\s*(quorvel_\w+)')
LINK = re.compile(r'target_link_libraries\(([^)]*)\)', re.S)
SOURCES = ('.h', '.cpp', '.in')
PLATFORM_FOLDER = 'shell'
# The files of the platform layer's GTK backend start with this.
TOOLKIT_PREFIX = 'gtk_'
TOOLKIT_HEADER = re.compile(
    r'^\s*#\s*include\s+<((gtk|gdk|webkit2|jsc|libsoup|libayatana-appindicator|keybinder|X11)\b[^>]*)>')
GLIB_HEADER = re.compile(r'^\s*#\s*include\s+<((glib|gio)\b[^>]*)>')
# The handles that only the top floor may name, and where their headers once
# lived (now in src/main, so the floors refuse any include of them from below).
TOP_FLOOR_NAMES = re.compile(r'\b(App|Env)\b')
TOP_FLOOR_HEADERS = ('common/app.h', 'common/env.h')
# Files below the top floor allowed to name them (none now); an entry that no
# longer names either is a problem too, so the list only shrinks.
STILL_NAMING_APP = ()


def read_floors(src):
    floors = {}
    path = src / 'floors.txt'
    level = 0
    for line in path.read_text().splitlines():
        line = line.split('#', 1)[0].split()
        if not line:
            continue
        for folder in line:
            floors[folder] = level
        level += 1
    return floors


def direction_problem(floors, own, other):
    """Why an edge from folder `own` to folder `other` is not allowed, or None."""
    if other == own or other not in floors:
        return None
    if floors[other] > floors[own]:
        return f'runs up from {own} to {other}'
    if floors[other] == floors[own]:
        return f'runs sideways from {own} to {other} (same floor)'
    return None


def include_edges(src):
    """(file, line number, included path, included folder) of every include of src/."""
    for path in sorted(src.rglob('*')):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        for number, text in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(text)
            if match:
                yield path, number, match.group(1), match.group(2)


def platform_problems(src):
    """Platform headers included outside the part of the platform layer that may."""
    problems = []
    for path in sorted(src.rglob('*')):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        in_platform = path.relative_to(src).parts[0] == PLATFORM_FOLDER
        in_toolkit = in_platform and path.name.startswith(TOOLKIT_PREFIX)
        for number, text in enumerate(path.read_text().splitlines(), 1):
            toolkit = TOOLKIT_HEADER.match(text)
            glib = GLIB_HEADER.match(text)
            if toolkit and in_platform and not in_toolkit:
                problems.append(f'{path}:{number}: includes <{toolkit.group(1)}>: only the GTK '
                                f'backend (src/{PLATFORM_FOLDER}/{TOOLKIT_PREFIX}*) may include '
                                'GTK, WebKit or X11 headers')
            elif (toolkit or glib) and not in_platform:
                header = (toolkit or glib).group(1)
                problems.append(f'{path}:{number}: includes <{header}>: only src/{PLATFORM_FOLDER} '
                                'may include GTK, WebKit or GLib headers')
    return problems


COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def code_lines(text):
    """The lines of C++ `text` without comments and literals, numbered as in `text`."""
    def blank(match):
        return '\n' * match.group(0).count('\n')
    return COMMENT_OR_TEXT.sub(blank, text).splitlines()


def top_floor_name_problems(src, floors, still_naming):
    """Files below the top floor that name the App or its Env."""
    if not floors:
        return []
    top = max(floors.values())
    problems = []
    naming = set()
    for path in sorted(src.rglob('*')):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(src)
        if floors.get(relative.parts[0], top) == top:
            continue
        text = path.read_text()
        for number, (line, code) in enumerate(zip(text.splitlines(), code_lines(text)), 1):
            include = INCLUDE.match(line)
            if include and include.group(1) in TOP_FLOOR_HEADERS:
                named = f'includes "{include.group(1)}"'
            elif match := TOP_FLOOR_NAMES.search(code):
                named = f'names `{match.group(1)}`'
            else:
                continue
            naming.add(relative.as_posix())
            if relative.as_posix() not in still_naming:
                problems.append(f'{path}:{number}: {named}: only the top floor assembles the '
                                'App; a lower floor takes the handles it uses')
            break
    for listed in still_naming:
        if listed not in naming:
            problems.append(f'{src / listed}: no longer names the App or Env: remove it from '
                            'STILL_NAMING_APP in tools/check_layers.py')
    return problems


def library_folders(src, folders):
    owners = {}
    for folder in folders:
        cmake = src / folder / 'CMakeLists.txt'
        if cmake.is_file():
            for name in LIBRARY.findall(cmake.read_text()):
                owners[name] = folder
    return owners


def link_problems(src, floors):
    owners = library_folders(src, floors)
    problems = []
    for folder in floors:
        cmake = src / folder / 'CMakeLists.txt'
        if not cmake.is_file():
            continue
        text = cmake.read_text()
        for match in LINK.finditer(text):
            number = text.count('\n', 0, match.start()) + 1
            for name in re.findall(r'quorvel_\w+', match.group(1)):
                why = direction_problem(floors, folder, owners.get(name, folder))
                if why:
                    problems.append(f'{cmake}:{number}: links {name}: {why}')
    return problems


def circles(graph, what):
    """Each circle of `graph` (file -> [(file it uses, line)]), as '<what> circle: a:1 -> b:2 -> a'."""
    problems = []
    state = {}  # 1 = on the current path, 2 = done
    stack = []

    def visit(node):
        state[node] = 1
        for target, number in graph.get(node, []):
            stack.append((node, number))
            if state.get(target) == 1:
                start = next(i for i, (file, _) in enumerate(stack) if file == target)
                chain = ' -> '.join(f'{file}:{line}' for file, line in stack[start:])
                problems.append(f'{what} circle: {chain} -> {target}')
            elif target not in state:
                visit(target)
            stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return problems


def include_circles(src, edges):
    graph = {}
    for path, number, included, _ in edges:
        target = src / included
        if target.is_file():
            graph.setdefault(path, []).append((target, number))
    return circles(graph, 'include')


def check(src, still_naming_app=STILL_NAMING_APP):
    floors = read_floors(src)
    problems = []
    for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
        if folder not in floors:
            problems.append(f'{src / folder}: folder is on no floor of {src / "floors.txt"}')
    edges = list(include_edges(src))
    for path, number, included, folder in edges:
        own = path.relative_to(src).parts[0]
        why = direction_problem(floors, own, folder) if own in floors else None
        if why:
            problems.append(f'{path}:{number}: includes "{included}": {why}')
    problems += link_problems(src, floors)
    problems += include_circles(src, edges)
    problems += platform_problems(src)
    problems += top_floor_name_problems(src, floors, still_naming_app)
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(Path(sys.argv[1]))
    if len(sys.argv) == 3:
        from check_web_layers import check as check_web
        problems += check_web(Path(sys.argv[2]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
