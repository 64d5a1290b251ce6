"""The layer check against small made-up trees."""

import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from check_layers import check  # noqa: E402

FLOORS = 'common\ndb locale\nruntime\n'


def tree(files):
    """A src/ folder with the floors above, one header per folder, and `files`."""
    root = Path(tempfile.mkdtemp())
    files = {'floors.txt': FLOORS, 'common/a.h': '', 'db/d.h': '', 'locale/l.h': '',
             'runtime/r.h': '', **files}
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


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
                if not expected:
                    self.assertEqual(problems, [])
                    continue
                self.assertEqual(len(problems), 1, problems)
                for piece in expected:
                    self.assertIn(piece, problems[0])


if __name__ == '__main__':
    unittest.main()
