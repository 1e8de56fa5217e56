#!/usr/bin/env python3
"""The layering check on small module trees written at test time."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'includegraph.py')

TOP = """set(BRIGADE_MODULES
  LOW/Base
  # A comment (with parentheses) inside the list.
  LOW/Mid
  HIGH/Top
)
"""

LIBS = {
    'LOW/Base': 'brigade_module(lbBase)\n',
    'LOW/Mid': 'brigade_module(lmMid DEPS lbBase)\n',
    'HIGH/Top': 'brigade_module(htTop DEPS lmMid\n  lbBase)\n',
}


class LayeringCheck(unittest.TestCase):
    def tree(self, files, allow=''):
        root = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ['rm', '-rf', root])
        contents = {'CMakeLists.txt': TOP, 'allowed.txt': allow}
        contents.update({m + '/CMakeLists.txt': text for m, text in LIBS.items()})
        contents.update({
            'LOW/Base/lbBase.h': '#pragma once\n',
            'LOW/Mid/lmMid.h': '#pragma once\n#include "LOW/Base/lbBase.h"\n',
            'HIGH/Top/htTop.cpp': '#include "LOW/Mid/lmMid.h"\n#include <vector>\n',
        })
        contents.update(files)
        for rel, text in contents.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        return root

    def check(self, root):
        run = subprocess.run([sys.executable, TOOL, '--check', '--root', root,
                              '--allow', os.path.join(root, 'allowed.txt')],
                             capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_cases(self):
        up = '#pragma once\n\n#include "HIGH/Top/htTop.h"\n'
        cases = [
            # (what, extra files, allow-list, exit code, texts the report must hold)
            ('downward includes only', {}, '', 0, []),
            ('an include up the order names the file, the line and both modules',
             {'LOW/Mid/lmMid.h': up, 'HIGH/Top/htTop.h': '#pragma once\n'}, '', 1,
             ['LOW/Mid/lmMid.h:3:', 'LOW/Mid includes "HIGH/Top/htTop.h" of HIGH/Top', 'above it']),
            ('an allowed upward include passes',
             {'LOW/Mid/lmMid.h': up, 'HIGH/Top/htTop.h': '#pragma once\n'},
             '# why\nLOW/Mid/lmMid.h HIGH/Top/htTop.h\n', 0, []),
            ('an allow-list entry that matches no upward include fails',
             {}, 'LOW/Mid/lmMid.h HIGH/Top/htTop.h\n', 1, ['no longer an upward include']),
            ('an included module that the library does not declare fails',
             {'LOW/Mid/CMakeLists.txt': 'brigade_module(lmMid)\n'}, '', 1,
             ['LOW/Mid/lmMid.h:2:', 'lmMid does not declare lbBase']),
            ('a sub-folder that is not listed belongs to its module',
             {'LOW/Base/Sub/lbSub.h': '#include "LOW/Base/lbBase.h"\n'}, '', 0, []),
            ('a folder with sources outside every module fails',
             {'LOW/Stray/lsStray.h': '#pragma once\n'}, '', 1, ['LOW/Stray: error']),
        ]
        for what, files, allow, code, texts in cases:
            with self.subTest(what):
                got, out = self.check(self.tree(files, allow))
                self.assertEqual(got, code, out)
                for text in texts:
                    self.assertIn(text, out)

    def test_graph_lists_cycles(self):
        root = self.tree({'LOW/Base/lbBase.h': '#include "LOW/Mid/lmMid.h"\n'})
        run = subprocess.run([sys.executable, TOOL, '--root', root, '--allow', os.path.join(root, 'allowed.txt')],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn('Cycles between modules: 1\n  1. LOW/Base, LOW/Mid', run.stdout)
        self.assertIn('LOW/Base/lbBase.h:1: LOW/Base -> LOW/Mid "LOW/Mid/lmMid.h"', run.stdout)


if __name__ == '__main__':
    unittest.main()
