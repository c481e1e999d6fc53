#!/usr/bin/env python3
"""The layering check on made-up trees, and on the real one.

usage: check_layers_test.py CHECKER SOURCE_ROOT
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
SOURCE_ROOT = None

# A small table in the real one's form: a chain, a side branch, a "*" row and
# one file allowed past its row.
TABLE = """\
# comment
low:
low/sub: low
mid: low
high: mid
side: low
top: *
allow side/special.cpp -> high/data.h  # data only
"""


def run(root, table=None, extra=()):
    args = [sys.executable, CHECKER, "--root", root]
    if table is not None:
        args += ["--table", table]
    args += list(extra)
    return subprocess.run(args, capture_output=True, text=True)


class FakeTree:
    """A temporary source tree: files maps a path to its text."""

    def __init__(self, files, table=TABLE):
        self._dir = tempfile.TemporaryDirectory()
        self.root = self._dir.name
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        self.table = os.path.join(self.root, "layers.txt")
        with open(self.table, "w", encoding="utf-8") as f:
            f.write(table)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._dir.cleanup()


HEADERS = {
    "low/a.h": "#pragma once\n",
    "low/sub/port.h": '#include "low/a.h"\n',
    "mid/b.h": '#include "low/a.h"\n',
    "high/c.h": '#include "mid/b.h"\n',
    "high/data.h": "#pragma once\n",
    "side/s.h": "#pragma once\n",
}


class CheckLayersTest(unittest.TestCase):
    def check(self, files, table=TABLE, extra=()):
        with FakeTree(files, table) as t:
            return run(t.root, t.table, extra)

    def test_allowed_trees_pass(self):
        cases = {
            "own folder": {"mid/x.cpp": '#include "mid/b.h"\n'},
            "listed folder": {"mid/x.cpp": '#include "low/a.h"\n'},
            "through a listed folder": {"high/x.cpp": '#include "low/a.h"\n'},
            "star row takes every row before it": {"top/x.cpp": '#include "high/c.h"\n#include "side/s.h"\n'},
            "next to the file": {"mid/x.cpp": '#include "b.h"\n'},
            "library headers outside the tree": {"low/x.cpp": '#include "zlib.h"\n#include <top/x.h>\n'},
            "allowed single file": {"side/special.cpp": '#include "high/data.h"\n'},
            "loose file at the top": {"config.h": '#include "high/c.h"\n'},
        }
        for name, sources in cases.items():
            with self.subTest(name):
                files = dict(HEADERS)
                files.update(sources)
                result = self.check(files)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")

    def test_forbidden_edges_fail_naming_file_line_and_edge(self):
        cases = {
            "lower includes higher": (
                {"low/x.cpp": '// x\n#include "high/c.h"\n'},
                'low/x.cpp:2: error: low may not include high ("high/c.h")'),
            "sibling": (
                {"side/x.h": '#include "mid/b.h"\n'},
                'side/x.h:1: error: side may not include mid ("mid/b.h")'),
            "parent of a subfolder row": (
                {"low/x.cpp": '#include "low/sub/port.h"\n'},
                'low/x.cpp:1: error: low may not include low/sub ("low/sub/port.h")'),
            "relative path climbing out": (
                {"mid/x.cpp": '\n\n#include "../high/c.h"\n'},
                'mid/x.cpp:3: error: mid may not include high ("../high/c.h")'),
            "header not there yet still names its folder": (
                {"low/x.cpp": '#include "top/new.h"\n'},
                'low/x.cpp:1: error: low may not include top ("top/new.h")'),
            "angle brackets": (
                {"low/x.cpp": '#include <high/c.h>\n'},
                'low/x.cpp:1: error: low may not include high ("high/c.h")'),
            "allowed file is only that file": (
                {"side/other.cpp": '#include "high/data.h"\n'},
                'side/other.cpp:1: error: side may not include high'),
            "allowed file is only that header": (
                {"side/special.cpp": '#include "high/c.h"\n'},
                'side/special.cpp:1: error: side may not include high ("high/c.h")'),
        }
        for name, (sources, message) in cases.items():
            with self.subTest(name):
                files = dict(HEADERS)
                files.update(sources)
                result = self.check(files)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertIn("break the layering", result.stderr)

    def test_folder_without_a_row_fails(self):
        files = dict(HEADERS)
        files["extra/x.cpp"] = '#include "low/a.h"\n'
        result = self.check(files)
        self.assertEqual(result.returncode, 1)
        self.assertIn("extra/x.cpp: error: folder extra has no row in the layer table", result.stderr)

    def test_every_problem_is_reported(self):
        files = dict(HEADERS)
        files["low/x.cpp"] = '#include "mid/b.h"\n#include "high/c.h"\n'
        files["mid/y.cpp"] = '#include "high/c.h"\n'
        result = self.check(files)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count(": error: "), 3, result.stderr)

    def test_bad_tables_are_refused(self):
        cases = {
            "unknown folder": "low:\nmid: nowhere\n",
            "second row": "low:\nlow:\n",
            "no colon": "low\n",
            "broken allow": "low:\nallow low/x.cpp\n",
        }
        for name, table in cases.items():
            with self.subTest(name):
                result = self.check(dict(HEADERS), table)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("layers.txt", result.stderr)

    def test_build_folders_are_not_scanned(self):
        files = dict(HEADERS)
        files["low/build/CMakeCache.txt"] = ""
        files["low/build/gen.cpp"] = '#include "high/c.h"\n'
        files["out/gen.cpp"] = '#include "high/c.h"\n'
        with FakeTree(files) as t:
            result = run(t.root, t.table, ["--exclude", os.path.join(t.root, "out")])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_pass_writes_stamp_and_dependencies(self):
        with FakeTree({**HEADERS, "mid/x.cpp": '#include "low/a.h"\n'}) as t:
            stamp = os.path.join(t.root, "out", "layers.stamp")
            depfile = os.path.join(t.root, "out", "layers.d")
            os.makedirs(os.path.dirname(stamp))
            result = run(t.root, t.table, ["--stamp", stamp, "--depfile", depfile,
                                           "--exclude", os.path.dirname(stamp)])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(os.path.isfile(stamp))
            with open(depfile, encoding="utf-8") as f:
                deps = f.read()
            words = deps.replace("\\\n", " ").split()
            self.assertEqual(words[0], stamp + ":")
            for path in (t.table, os.path.join(t.root, "mid", "x.cpp"), os.path.join(t.root, "mid")):
                self.assertIn(path, words)

    def test_failure_leaves_no_stamp(self):
        with FakeTree({**HEADERS, "low/x.cpp": '#include "high/c.h"\n'}) as t:
            stamp = os.path.join(t.root, "layers.stamp")
            with open(stamp, "w", encoding="utf-8") as f:
                f.write("layers ok\n")
            result = run(t.root, t.table, ["--stamp", stamp])
            self.assertEqual(result.returncode, 1)
            self.assertFalse(os.path.exists(stamp))

    def test_real_table_keeps_the_reader_independent(self):
        table = os.path.join(SOURCE_ROOT, "cmake", "layers.txt")
        for included in ("output/stream.h", "wire/stream.h"):
            with self.subTest(included):
                files = {"tools/decode/x.cpp": '#include "%s"\n' % included}
                with FakeTree(files, "") as t:
                    result = run(t.root, table)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("tools/decode/x.cpp:1: error: tools/decode may not include "
                              + included.split("/")[0], result.stderr)

    def test_real_tree_passes(self):
        result = run(SOURCE_ROOT)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    CHECKER, SOURCE_ROOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
