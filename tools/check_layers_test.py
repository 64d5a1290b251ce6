"""The layer check against small made-up trees."""

import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from check_layers import check  # noqa: E402

FLOORS = 'common\nshell\ndb locale\nruntime\n'


def tree(files):
    """A src/ folder with the floors above, one header per folder, and `files`."""
    root = Path(tempfile.mkdtemp())
    files = {'floors.txt': FLOORS, 'common/a.h': '', 'shell/s.h': '', 'db/d.h': '',
             'locale/l.h': '', 'runtime/r.h': '', **files}
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, files, the problems expected, each as a piece of its line)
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
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                root = tree(files)
                self.addCleanup(shutil.rmtree, root)
                problems = check(root)
                if not expected:
                    self.assertEqual(problems, [])
                    continue
                self.assertEqual(len(problems), 1, problems)
                for piece in expected:
                    self.assertIn(piece, problems[0])


if __name__ == '__main__':
    unittest.main()
