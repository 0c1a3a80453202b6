import json
import os
import tempfile
import types
import unittest

from mutate_tool.builds import BUILDS, compiled_sources, preset_names
from mutate_tool.compile_db import Unit, builds_of, parse_database, sources_in

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

# Two builds of the tree /t: both compile src/both.cpp, only the second
# src/second_only.cpp (twice, once into a test with other defines). The
# first writes commands, with the source given relative to its directory;
# the second writes argument lists with absolute paths, and also compiles
# a library's sources from outside the tree and a file it generates.
FIRST = [
    {"directory": "/t/build/first",
     "command": "/usr/bin/g++ -DTAVIK_VEXLO_BUILDING -Dvexlo_EXPORTS -I/t/include "
                "'-DTEXT=\"a b\"' -O2 -o CMakeFiles/vexlo.dir/src/both.cpp.o -c ../../src/both.cpp",
     "file": "../../src/both.cpp"},
]
SECOND = [
    {"directory": "/t/build/second",
     "arguments": ["clang++", "-D", "SPLIT", "-DLEVEL=2", "-c", "/t/src/both.cpp",
                   "-o/t/build/second/both.o"],
     "file": "/t/src/both.cpp"},
    {"directory": "/t/build/second",
     "arguments": ["clang++", "-DTAVIK_VEXLO_BUILDING", "-o", "a.o", "-c",
                   "/t/src/second_only.cpp"],
     "file": "/t/src/second_only.cpp"},
    {"directory": "/t/build/second",
     "arguments": ["clang++", "-DTESTING", "-o", "tests/a.o", "-c", "/t/src/second_only.cpp"],
     "file": "/t/src/second_only.cpp"},
    {"directory": "/t/build/second",
     "arguments": ["clang++", "-o", "gtest.o", "-c", "/usr/src/googletest/src/gtest-all.cc"],
     "file": "/usr/src/googletest/src/gtest-all.cc"},
    {"directory": "/t/build/second",
     "arguments": ["clang++", "-o", "gen.o", "-c", "generated.cpp"], "file": "generated.cpp"},
]


class CompileDatabaseTest(unittest.TestCase):
    def test_units_are_read_with_their_paths_and_defines(self):
        first = parse_database(json.dumps(FIRST))
        self.assertEqual(first, [Unit("/t/src/both.cpp", "/t/build/first",
                                      "/t/build/first/CMakeFiles/vexlo.dir/src/both.cpp.o",
                                      {"TAVIK_VEXLO_BUILDING": "1", "vexlo_EXPORTS": "1",
                                       "TEXT": '"a b"'})])
        second = parse_database(json.dumps(SECOND))
        self.assertEqual([(u.source, u.output) for u in second[:3]],
                         [("/t/src/both.cpp", "/t/build/second/both.o"),
                          ("/t/src/second_only.cpp", "/t/build/second/a.o"),
                          ("/t/src/second_only.cpp", "/t/build/second/tests/a.o")])
        self.assertEqual(second[0].defines, {"SPLIT": "1", "LEVEL": "2"})
        self.assertEqual(second[2].defines, {"TESTING": "1"})

    def test_which_build_compiles_which_file(self):
        compiled = {"first": sources_in(parse_database(json.dumps(FIRST)), "/t"),
                    "second": sources_in(parse_database(json.dumps(SECOND)), "/t/")}
        self.assertEqual(sorted(compiled["first"]), ["src/both.cpp"])
        self.assertEqual(sorted(compiled["second"]), ["src/both.cpp", "src/second_only.cpp"])
        self.assertEqual(len(compiled["second"]["src/second_only.cpp"]), 2)
        cases = [
            ("src/both.cpp", ["first", "second"]),
            ("src/second_only.cpp", ["second"]),
            ("src/neither.cpp", []),
            # A database lists no headers: any build might include one.
            ("src/both.hpp", ["first", "second"]),
            ("include/tavik/api.h", ["first", "second"]),
        ]
        for path, builds in cases:
            with self.subTest(path):
                self.assertEqual(builds_of(path, compiled), builds)
        # The builds' order is kept: it is the order they are tried in.
        swapped = {"second": compiled["second"], "first": compiled["first"]}
        self.assertEqual(builds_of("src/both.cpp", swapped), ["second", "first"])

    def test_a_command_without_its_object_is_refused(self):
        entry = [{"directory": "/t", "command": "g++ -c a.cpp", "file": "a.cpp"}]
        with self.assertRaisesRegex(ValueError, "no object file"):
            parse_database(json.dumps(entry))


class TheTreesBuildsTest(unittest.TestCase):
    def test_every_build_is_a_preset_and_libcxx_is_among_them(self):
        self.assertEqual(BUILDS[0], "native")
        self.assertIn("clang-libc++", BUILDS)
        self.assertEqual(set(BUILDS) - set(preset_names(ROOT)), set())

    def test_the_libcxx_build_compiles_what_the_native_one_does_not(self):
        # The tool's own configure of both builds: the C++ runtime's choice
        # reaches it through the databases alone.
        args = types.SimpleNamespace(configure=[])
        with tempfile.TemporaryDirectory() as work:
            compiled = compiled_sources(ROOT, work, ["native", "clang-libc++"], args)
        native, libcxx = ({p for p in compiled[b] if p.startswith("src/")}
                          for b in ("native", "clang-libc++"))
        self.assertTrue(native & libcxx)
        for only in (libcxx - native, native - libcxx):
            self.assertTrue(only)
            for path in only:
                self.assertTrue(os.path.isfile(os.path.join(ROOT, path)), path)


if __name__ == "__main__":
    unittest.main()
