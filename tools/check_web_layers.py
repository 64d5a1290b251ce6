"""Checks that the folders of the front end (web/src) stay on their floors.

    check_web_layers.py WEB_SRC

Reads the floors from WEB_SRC/floors.txt (bottom first; folders on one line
share a floor). Fails, naming the file and line, on an import of a script,
component or style sheet (import, export ... from, import(), CSS @import)
that runs up a floor or sideways to another folder of the same floor, on a
folder missing from the floors, on a circle of imports between files, and on
a bare import that is neither a path alias of tsconfig.json nor a package of
package.json (an alias must be declared where the type checker reads it, so
that this check resolves it too). Prints each problem and exits with 1 when
there is one.
"""

import json
import os
import re
import sys
from pathlib import Path

from check_layers import circles, direction_problem, read_floors

SOURCES = ('.ts', '.svelte', '.css')
# `import x from '…'` and `export … from '…'`, over several lines too.
FROM = re.compile(r'^[ \t]*(?:import|export)\b[^;\'"]*?\bfrom\s*([\'"])(.+?)\1', re.M | re.S)
SIDE_EFFECT = re.compile(r'^[ \t]*import\s*([\'"])(.+?)\1', re.M)
DYNAMIC = re.compile(r'\bimport(?:\.meta\.glob(?:<[^>]*>)?)?\(\s*([\'"])(.+?)\1')
CSS_IMPORT = re.compile(r'@import\s+(?:url\(\s*)?([\'"])(.+?)\1')
# Modules that a build plugin or the runtime provides.
BUILT_IN = ('node:', 'virtual:')


def specifiers(text):
    """(line number, specifier) of every import in a source text."""
    found = {}
    for pattern in (FROM, SIDE_EFFECT, DYNAMIC, CSS_IMPORT):
        for match in pattern.finditer(text):
            line = text.count('\n', 0, match.start(2)) + 1
            found[(line, match.start(2))] = match.group(2)
    return [(line, spec) for (line, _), spec in sorted(found.items())]


def read_json(path):
    """A JSON file, allowing the comments that tsconfig.json may hold; {} when absent."""
    if not path.is_file():
        return {}
    text = path.read_text()
    try:
        return json.loads(text)
    except json.JSONDecodeError:
        text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
        return json.loads(re.sub(r'^\s*//.*$', '', text, flags=re.M))


def read_aliases(project):
    """tsconfig.json's path aliases as (prefix, target folder) pairs, longest first."""
    options = read_json(project / 'tsconfig.json').get('compilerOptions', {})
    base = project / options.get('baseUrl', '.')
    aliases = []
    for pattern, targets in options.get('paths', {}).items():
        if targets:
            aliases.append((pattern.rstrip('*'), base / targets[0].rstrip('*')))
    return sorted(aliases, key=lambda alias: -len(alias[0]))


def read_packages(project):
    manifest = read_json(project / 'package.json')
    return set(manifest.get('dependencies', {})) | set(manifest.get('devDependencies', {}))


def package_name(spec):
    parts = spec.split('/')
    return '/'.join(parts[:2]) if spec.startswith('@') else parts[0]


def resolve(path, spec, aliases):
    """The file or folder an import names, or None for a package."""
    spec = spec.split('?', 1)[0]
    if spec.startswith(('./', '../')):
        return Path(os.path.normpath(path.parent / spec))
    for prefix, target in aliases:
        if spec.startswith(prefix):
            return Path(os.path.normpath(target / spec[len(prefix):]))
    return None


def import_edges(web_src, aliases, packages):
    """(file, line, specifier, resolved path or None) of every import, and the bare imports that name nothing."""
    edges, unknown = [], []
    for path in sorted(web_src.rglob('*')):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        for line, spec in specifiers(path.read_text()):
            target = resolve(path, spec, aliases)
            if target is None and not spec.startswith(BUILT_IN) and package_name(spec) not in packages:
                unknown.append(f'{path}:{line}: imports "{spec}": neither relative, nor an alias of '
                               'tsconfig.json, nor a package of package.json')
            edges.append((path, line, spec, target))
    return edges, unknown


def folder_of(web_src, path):
    """The top folder of web/src that holds `path`, or None outside web/src."""
    try:
        parts = path.relative_to(web_src).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def import_circles(edges):
    graph = {}
    for path, line, _, target in edges:
        if target is not None and target.is_file():
            graph.setdefault(path, []).append((target, line))
    return circles(graph, 'import')


def check(web_src):
    web_src = Path(os.path.normpath(web_src.absolute()))
    project = web_src.parent
    floors = read_floors(web_src)
    problems = []
    for folder in sorted(p.name for p in web_src.iterdir() if p.is_dir()):
        if folder not in floors:
            problems.append(f'{web_src / folder}: folder is on no floor of {web_src / "floors.txt"}')
    edges, unknown = import_edges(web_src, read_aliases(project), read_packages(project))
    for path, line, spec, target in edges:
        own = folder_of(web_src, path)
        other = folder_of(web_src, target) if target is not None else None
        why = direction_problem(floors, own, other) if own in floors and other else None
        if why:
            problems.append(f'{path}:{line}: imports "{spec}": {why}')
    problems += unknown
    problems += import_circles(edges)
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
