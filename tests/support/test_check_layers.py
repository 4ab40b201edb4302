"""check-layers run over small trees of its own: what it must let pass and each fault it must name."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest
import unittest.mock

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader('check_layers', os.path.join(HERE, 'check-layers'))
_spec = importlib.util.spec_from_loader('check_layers', _loader)
check_layers = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_layers)

RULES = """\
layer core
layer io
layer app apps
apart images
generated buildconfig.h
allow io/client.cpp -> app/engine.h  # the client hands its result to the engine
"""

# A tree that holds: same-layer and downward includes, the one allowed upward include, a form with its
# generated header and a custom widget, a moc file, a generated header and a library header.
TREE = {
    'src/core/store.h': '#pragma once\n#include <QString>\n',
    'src/core/store.cpp': '#include "core/store.h"\n#include "buildconfig.h"\n',
    'src/io/client.h': '#include "core/store.h"\n',
    'src/io/client.cpp': '#include "io/client.h"\n#include "app/engine.h"\n#include "client.moc"\n',
    'src/io/panel.ui': '<header>io/client.h</header>\n<header>QtWebKitWidgets/QWebView</header>\n',
    'src/io/panel.cpp': '#include "ui_panel.h"\n#include "core/store.h"\n',
    'src/app/engine.h': '#include "io/client.h"\n#include "apps/shell/window.h"\n',
    'src/apps/shell/window.h': '#include "app/engine.h"\n',
    'src/images/draw/draw.cc': '#include <QImage>\n',
}


def write_tree(root, files, rules):
    """Writes `files` (path: text, None for none) and the rules under `root`; returns the rules' path."""
    for rel, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
    rules_path = os.path.join(root, 'check-layers.rules')
    with open(rules_path, 'w', encoding='utf-8') as f:
        f.write(rules)
    return rules_path


class CheckLayers(unittest.TestCase):
    def run_on(self, files, rules=RULES):
        with tempfile.TemporaryDirectory() as root:
            rules_path = write_tree(root, dict(TREE, **files), rules)
            return check_layers.check(root, check_layers.read_rules(rules_path))[0]

    def test_sound_tree_passes(self):
        self.assertEqual(self.run_on({}), [])

    def test_each_fault_is_named(self):
        cases = [
            ('upward include', {'src/core/store.cpp': '#include "buildconfig.h"\n#include "io/client.h"\n'},
             ['src/core/store.cpp:2: #include "io/client.h": core/ is below io/']),
            ('upward include in angle brackets', {'src/core/store.h': '#include <app/engine.h>\n'},
             ['src/core/store.h:1: #include <app/engine.h>: core/ is below app/']),
            ('upward custom widget of a form', {'src/core/form.ui': '<header>apps/shell/window.h</header>\n'},
             ['src/core/form.ui:1: <header>apps/shell/window.h</header>: core/ is below apps/']),
            ('upward include named relative to its folder', {'src/core/store.h': '#include "../io/client.h"\n'},
             ['src/core/store.h:1: #include "../io/client.h": names its header relative to its own folder;'
                     ' write "io/client.h"', 'src/core/store.h:1: #include "../io/client.h": core/ is below io/']),
            ('header named from its own folder', {'src/io/client.h': '#include "client.h"\n'},
             ['src/io/client.h:1: #include "client.h": names its header relative to its own folder']),
            ('misspelt header', {'src/io/client.h': '#include "app/engin.h"\n'},
             ['src/io/client.h:1: #include "app/engin.h": no such header under src/']),
            ('form header without its form', {'src/io/panel.ui': None},
             ['src/io/panel.cpp:1: #include "ui_panel.h": no such header under src/']),
            ('stale allowance', {'src/io/client.cpp': '#include "io/client.h"\n#include "client.moc"\n'},
             ['check-layers.rules:6: allowance io/client.cpp -> app/engine.h matches no upward include']),
            ('allowance without a reason', {}, ['check-layers.rules:6: allowance without a comment'],
             RULES.replace('  # the client hands its result to the engine', '')),
            ('generated header no one includes', {'src/core/store.cpp': '#include "core/store.h"\n'},
             ['check-layers.rules:5: generated header buildconfig.h is included by no file']),
            ('folder in no layer', {'src/platform/os.cpp': '#include "core/store.h"\n'},
             ['src/platform/os.cpp: its folder is in no layer']),
            ('include into a folder kept apart', {'src/images/draw/draw.cc': '#include "core/store.h"\n'},
             ['src/images/draw/draw.cc:1: #include "core/store.h": src/images/ is kept apart']),
        ]
        for name, files, expected, *rules in cases:
            with self.subTest(name):
                faults = self.run_on(files, *rules)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), (fault, start))

    def test_fault_fails_the_run(self):
        with tempfile.TemporaryDirectory() as root:
            rules = write_tree(root, {'src/core/a.h': '#include "io/missing.h"\n'}, 'layer core\nlayer io\n')
            out = io.StringIO()
            with contextlib.redirect_stdout(out), unittest.mock.patch(
                    'sys.argv', ['check-layers', '--root', root, '--rules', rules]):
                self.assertEqual(check_layers.main(), 1)
            self.assertIn('src/core/a.h:1: #include "io/missing.h"', out.getvalue())

if __name__ == '__main__':
    unittest.main()
