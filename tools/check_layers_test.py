"""The layer checks (src/ and web/src) against small made-up trees."""

import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from check_layers import check  # noqa: E402
from check_web_layers import check as check_web  # noqa: E402

FLOORS = 'common\nshell\ndb locale\nruntime\n'


def tree(files):
    """A src/ folder with the floors above, one header per folder, and `files`."""
    return write_tree({'floors.txt': FLOORS, 'common/a.h': '', 'shell/s.h': '', 'db/d.h': '',
                       'locale/l.h': '', 'runtime/r.h': '', **files})


def write_tree(files):
    root = Path(tempfile.mkdtemp())
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def assert_one_problem(case, problems, expected):
    """No problem when nothing is expected, else exactly one naming every piece of `expected`."""
    if not expected:
        case.assertEqual(problems, [])
        return
    case.assertEqual(len(problems), 1, problems)
    for piece in expected:
        case.assertIn(piece, problems[0])


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, files, the problems expected, each as a piece of its line[,
            #  the files still allowed to name the App])
            ('down and within a folder', {
                'runtime/r.cpp': '#include "runtime/r.h"\n#include "db/d.h"\n#include <vector>\n',
                'db/CMakeLists.txt': 'add_library(quorvel_db d.cpp)\n'
                                     'target_link_libraries(quorvel_db PUBLIC quorvel_common)\n',
            }, []),
            ('up a floor', {
                'db/d.cpp': '// x\n#include "db/d.h"\n#  include "runtime/r.h"\n',
            }, ['db/d.cpp:3: includes "runtime/r.h": runs up from db to runtime']),
            ('sideways on one floor', {
                'locale/l.cpp': '#include "db/d.h"\n',
            }, ['locale/l.cpp:1: includes "db/d.h": runs sideways from locale to db']),
            ('a link up a floor', {
                'runtime/CMakeLists.txt': 'add_library(quorvel_runtime r.cpp)\n',
                'db/CMakeLists.txt': 'add_library(quorvel_db d.cpp)\n\n'
                                     'target_link_libraries(quorvel_db\n  PRIVATE quorvel_runtime)\n',
            }, ['db/CMakeLists.txt:3: links quorvel_runtime: runs up from db to runtime']),
            ('a folder on no floor', {'extra/x.h': ''}, ['extra: folder is on no floor']),
            ('a circle of includes', {
                'db/a.h': '#include "db/b.h"\n',
                'db/b.h': '\n#include "db/a.h"\n',
            }, ['include circle: ', 'db/a.h:1 -> ', 'db/b.h:2 -> ']),
            ('a platform header outside the platform layer', {
                'runtime/r.cpp': '#include <vector>\n#include <glib.h>\n',
            }, ['runtime/r.cpp:2: includes <glib.h>: only src/shell may include']),
            ('a toolkit header outside the platform layer', {
                'runtime/r.cpp': '#include <gtk/gtk.h>\n',
            }, ['runtime/r.cpp:1: includes <gtk/gtk.h>: only src/shell may include']),
            ('GLib in the platform layer, the toolkit in its GTK backend', {
                'shell/paths.cpp': '#include <gio/gio.h>\n#include <glib.h>\n',
                'shell/gtk_tray.cpp': '#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n',
            }, []),
            ('a toolkit header in the platform layer outside its GTK backend', {
                'shell/uri.cpp': '#include <glib.h>\n#include <webkit2/webkit2.h>\n',
            }, ['shell/uri.cpp:2: includes <webkit2/webkit2.h>: only the GTK backend '
                '(src/shell/gtk_*) may include']),
            ('the App on the top floor, and in comments and texts below it', {
                'runtime/r.cpp': '#include "common/app.h"\nvoid run(App& app, Env env);\n',
                'db/d.cpp': '// The App hands the database here.\nconst char* name = "App";\n'
                            '/* not the Env,\n   nor the App */\nint Apps = 0;\n',
            }, []),
            ('the App named below the top floor', {
                'db/d.h': '#pragma once\n\nvoid save(Database& db, App& app);\n',
            }, ['db/d.h:3: names `App`: only the top floor assembles the App']),
            ('its environment named below the top floor', {
                'locale/l.cpp': 'int now(const Env& env) {\n  return 0;\n}\n',
            }, ['locale/l.cpp:1: names `Env`']),
            ('the header of the App included below the top floor', {
                'db/d.cpp': '#include "db/d.h"\n#include "common/app.h"\n',
            }, ['db/d.cpp:2: includes "common/app.h": only the top floor assembles the App']),
            ('the header of the App on the top floor, included from below', {
                'runtime/app.h': 'struct App {};\n',
                'db/d.cpp': '#include "runtime/app.h"\n',
            }, ['db/d.cpp:1: includes "runtime/app.h": runs up from db to runtime']),
            ('a file still allowed to name the App', {
                'db/d.h': 'void save(App& app);\n',
            }, [], ['db/d.h']),
            ('an allowed file that no longer names the App', {
                'db/d.h': 'void save(Database& db);\n',
            }, ['db/d.h: no longer names the App or Env: remove it'], ['db/d.h']),
        ]
        for what, files, expected, *allowed in cases:
            with self.subTest(what):
                root = tree(files)
                self.addCleanup(shutil.rmtree, root)
                problems = check(root, still_naming_app=tuple(allowed[0]) if allowed else ())
                assert_one_problem(self, problems, expected)


WEB_FLOORS = 'calc styles\nbridge i18n\nmain-page\n'


def web_tree(files):
    """A web/ project: package.json, tsconfig.json, src/ with the floors above, one module per folder, and `files`."""
    root = write_tree({
        'package.json': '{"devDependencies": {"svelte": "5", "@testing-library/svelte": "5"}}',
        'tsconfig.json': '{\n  // comments are allowed\n  "compilerOptions": {"paths": {"$calc/*": ["src/calc/*"],'
                         ' "$pages/*": ["src/main-page/*"]}}\n}',
        'src/floors.txt': WEB_FLOORS, 'src/calc/c.ts': '', 'src/styles/s.css': '', 'src/bridge/b.ts': '',
        'src/i18n/i.ts': '', 'src/main-page/App.svelte': '', **files})
    return root


class CheckWebLayers(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, files, the problems expected, each as a piece of its line)
            ('down, within a folder, packages, built-ins and files outside src', {
                'src/main-page/m.ts': "import { a } from '../calc/c.ts';\nimport type { B } from '../bridge/b.ts';\n"
                                      "import '../styles/s.css';\nimport { mount } from 'svelte';\n"
                                      "import { render } from '@testing-library/svelte/svelte5';\n"
                                      "import { readFileSync } from 'node:fs';\nimport cities from 'virtual:cities';\n"
                                      "import data from '../../../shared/data.json';\n",
                'src/main-page/App.svelte': "<script lang=\"ts\">\n  import M from './m.ts';\n"
                                            "  import { c } from '$calc/c.ts';\n</script>\n",
                'src/styles/s.css': "@import './fonts.css';\n",
            }, []),
            ('up a floor, over several lines', {
                'src/bridge/b.ts': "// x\nimport {\n  a,\n  b,\n} from '../main-page/m.ts';\n",
            }, ['bridge/b.ts:5: imports "../main-page/m.ts": runs up from bridge to main-page']),
            ('sideways on one floor, by a re-export', {
                'src/i18n/i.ts': "export { b } from '../bridge/b.ts';\n",
            }, ['i18n/i.ts:1: imports "../bridge/b.ts": runs sideways from i18n to bridge']),
            ('up a floor by a dynamic import', {
                'src/calc/c.ts': "const m = await import('../i18n/i.ts');\n",
            }, ['calc/c.ts:1: imports "../i18n/i.ts": runs up from calc to i18n']),
            ('up a floor from a style sheet', {
                'src/styles/s.css': "\n@import url('../main-page/page.css');\n",
            }, ['styles/s.css:2: imports "../main-page/page.css": runs up from styles to main-page']),
            ('up a floor through an alias', {
                'src/i18n/i.ts': "import App from '$pages/App.svelte';\n",
            }, ['i18n/i.ts:1: imports "$pages/App.svelte": runs up from i18n to main-page']),
            ('an alias that tsconfig.json does not declare', {
                'src/i18n/i.ts': "import { c } from '@/calc/c.ts';\n",
            }, ['i18n/i.ts:1: imports "@/calc/c.ts": neither relative, nor an alias']),
            ('a folder on no floor', {'src/extra/x.ts': ''}, ['extra: folder is on no floor']),
            ('a circle of imports', {
                'src/calc/a.ts': "import { b } from './b.ts';\n",
                'src/calc/b.ts': "\nimport { a } from './a.ts';\n",
            }, ['import circle: ', 'calc/a.ts:1 -> ', 'calc/b.ts:2 -> ']),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                root = web_tree(files)
                self.addCleanup(shutil.rmtree, root)
                problems = check_web(root / 'src')
                assert_one_problem(self, problems, expected)


if __name__ == '__main__':
    unittest.main()
