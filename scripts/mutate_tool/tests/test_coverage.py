import json
import os
import tempfile
import unittest

from mutate_tool.builds import tree_hash
from mutate_tool.coverage import (Coverage, add_test, in_constant_function, read_gcov_json,
                                  save_coverage, saved_coverage,
                                  selection, unfinished_programs)
from mutate_tool.mutants import Mutant
from mutate_tool.workers import test_plan, try_on_builds


def gcov_document(cwd, files):
    """One document as gcov --json-format --stdout writes it: files is
    [(name as compiled, [(line, count)...])]."""
    return json.dumps({
        "gcc_version": "12.2.0", "format_version": "1", "current_working_directory": cwd,
        "data_file": cwd + "/x.gcda",
        "files": [{"file": name, "functions": [],
                   "lines": [{"branches": [], "count": c, "line_number": n,
                              "unexecuted_block": False, "function_name": "f"}
                             for n, c in lines]}
                  for name, lines in files]})


class ReadGcovJsonTest(unittest.TestCase):
    def test_documents_merged_by_source_and_line(self):
        # Two objects include the same header; the second names its source
        # relative to its working directory; the standard library's lines
        # are not the tree's.
        text = "\n".join([
            gcov_document("/t/build", [("/t/src/a.cpp", [(3, 2), (4, 0)]),
                                       ("/t/src/h.hpp", [(10, 0)]),
                                       ("/usr/include/c++/12/bits/move.h", [(5, 7)])]),
            gcov_document("/t/build", [("../src/b.cpp", [(1, 1)]),
                                       ("/t/src/h.hpp", [(10, 5), (11, 0)])]),
        ])
        self.assertEqual(read_gcov_json(text, "/t"), {
            "src/a.cpp": {3: 2, 4: 0},
            "src/h.hpp": {10: 5, 11: 0},
            "src/b.cpp": {1: 1},
        })

    def test_no_output_no_lines(self):
        self.assertEqual(read_gcov_json("", "/t"), {})

    def test_cut_output_is_refused(self):
        # A gcov killed halfway: cut in a document, or between two.
        whole = gcov_document("/t/build", [("/t/src/a.cpp", [(3, 2)])])
        for text, expected in [(whole + "\n" + whole[:40], None), (whole, 2), (whole + whole, 1)]:
            with self.subTest(text=text[-20:], expected=expected):
                with self.assertRaises(ValueError):
                    read_gcov_json(text, "/t", expected)
        self.assertEqual(read_gcov_json(whole + "\n" + whole, "/t", 2), {"src/a.cpp": {3: 4}})


def coverage_of(runs, incomplete=None):
    """runs: test -> {path: {line: count}}."""
    c = Coverage(incomplete=incomplete or {})
    for test, counts in runs.items():
        add_test(c, test, counts)
    return c


class SelectionTest(unittest.TestCase):
    def setUp(self):
        self.coverage = coverage_of({
            "t1": {"src/a.cpp": {10: 1, 11: 0, 12: 3}, "src/h.hpp": {5: 1}},
            "t2": {"src/a.cpp": {10: 4, 11: 0, 12: 0}},
            "t3": {"src/b.cpp": {1: 1}},
        })

    def test_the_rule(self):
        cases = [
            # what, path, first, last, constant, tests (None: the whole suite)
            ("a line two tests run", "src/a.cpp", 10, 10, False, {"t1", "t2"}),
            ("a line one test runs", "src/a.cpp", 12, 12, False, {"t1"}),
            ("a line with code that no test runs", "src/a.cpp", 11, 11, False, set()),
            ("a change over lines: any of them", "src/a.cpp", 11, 12, False, {"t1"}),
            ("a line without code (a declaration)", "src/a.cpp", 20, 20, False, None),
            ("a file without coverage (Windows only)", "src/w.cpp", 1, 1, False, None),
            ("in a constexpr function", "src/a.cpp", 10, 10, True, None),
            ("a header's line", "src/h.hpp", 5, 5, False, {"t1"}),
        ]
        for what, path, first, last, constant, tests in cases:
            with self.subTest(what):
                self.assertEqual(selection(self.coverage, path, first, last, constant), tests)

    def test_a_test_whose_programs_died_runs_on_their_sources(self):
        self.coverage.incomplete = {"dies": {"src/a.cpp"}, "unknown": None}
        self.assertEqual(selection(self.coverage, "src/a.cpp", 11, 11), {"dies", "unknown"})
        self.assertEqual(selection(self.coverage, "src/b.cpp", 1, 1), {"t3", "unknown"})
        # A header is in any program that includes it.
        self.assertEqual(selection(self.coverage, "src/h.hpp", 5, 5), {"t1", "dies", "unknown"})

    def test_kept_as_json(self):
        self.coverage.incomplete = {"dies": {"src/a.cpp"}, "unknown": None}
        again = Coverage.from_json(self.coverage.to_json())
        self.assertEqual((again.lines, again.incomplete),
                         (self.coverage.lines, self.coverage.incomplete))


class KeptCoverageTest(unittest.TestCase):
    def test_a_resumed_run_keeps_coverage_of_its_own_tree_only(self):
        # Measured on one tree, its line numbers mean other code on the next:
        # a line added above the mutant makes it select the wrong tests.
        with tempfile.TemporaryDirectory() as work:
            tree, kept = os.path.join(work, "tree"), os.path.join(work, "kept")
            os.makedirs(os.path.join(tree, "src"))
            os.makedirs(kept)
            source = os.path.join(tree, "src", "a.cpp")
            with open(source, "w") as f:
                f.write("int f() { return 1; }\n")
            measured = tree_hash(tree)
            save_coverage(kept, measured, Coverage({"src/a.cpp": {1: {"t1"}}}, {}))
            self.assertEqual(saved_coverage(kept, tree_hash(tree)).lines,
                             {"src/a.cpp": {1: {"t1"}}})
            with open(source, "w") as f:
                f.write("\nint f() { return 1; }\n")
            self.assertNotEqual(tree_hash(tree), measured)
            self.assertIsNone(saved_coverage(kept, tree_hash(tree)))
            self.assertIsNone(saved_coverage(os.path.join(work, "none"), measured))


class UnfinishedProgramsTest(unittest.TestCase):
    def test_a_start_without_a_normal_end(self):
        with tempfile.TemporaryDirectory() as marks:
            files = {
                "1": "start /usr/bin/ctest\nend /usr/bin/ctest\n",
                "2": "start /b/bin/fine\nend /b/bin/fine\n",
                "3": "start /b/bin/forks\n",  # a forked child that was killed
                "4": "start /b/bin/execs\nstart /usr/bin/gdb\n",  # exec, then gdb killed
                "5": "start /usr/bin/cmake\n",  # not the build's
            }
            for name, text in files.items():
                with open(os.path.join(marks, name), "w") as f:
                    f.write(text)
            self.assertEqual(unfinished_programs(marks, "/b"), {"/b/bin/forks"})


class ConstantFunctionTest(unittest.TestCase):
    def test_constexpr_above_the_line_in_its_declaration(self):
        source = "\n".join([
            "namespace {",                          # 1
            "constexpr int limit(int x) {",         # 2
            "  return x + 1;",                      # 3
            "}",                                    # 4
            "int twice(int x) {",                   # 5
            "  return x * 2;",                      # 6
            "}",                                    # 7
            "struct S {",                           # 8
            "  static constexpr int f() { return 3; }",  # 9
            "  int g() { return 4; }",              # 10
            "};",                                   # 11
            "bool is(char const* p) {",             # 12
            "  static constexpr char prefix[] = \"/proc/\";",  # 13
            "  return p == prefix;",                # 14
            "  constexpr auto f = [] { return 1; };",  # 15
            "  return f() == 1;",                   # 16
            "}",                                    # 17
        ])
        # 13 itself: a plain constant has no record; full suite either way.
        cases = [(3, True), (2, True), (6, False), (9, True), (10, True), (13, True),
                 (14, False), (16, True)]
        for line, constant in cases:
            with self.subTest(line=line):
                self.assertEqual(in_constant_function(source, line), constant)


class TestPlanTest(unittest.TestCase):
    def test_earlier_killers_first(self):
        cases = [
            # selected, killers, runs
            (None, set(), [None]),
            (None, {"k"}, [{"k"}, None]),
            ({"a", "k"}, {"k", "x"}, [{"k"}, {"a"}]),
            ({"k"}, {"k"}, [{"k"}]),
            ({"a"}, {"x"}, [{"a"}]),
            (set(), {"k"}, []),
        ]
        for selected, killers, runs in cases:
            with self.subTest(selected=selected, killers=killers):
                self.assertEqual(test_plan(selected, killers), runs)


class Build:
    def __init__(self, failing=()):
        self.failing, self.steps = set(failing), []

    def build_objects(self, log):
        self.steps.append("objects")
        return True

    def code_changed(self):
        return True

    def build(self, log):
        self.steps.append("build")
        return True

    def test(self, log, only=None):
        self.steps.append(("test", None if only is None else sorted(only)))
        hit = sorted(self.failing if only is None else self.failing & only)
        return ", ".join(hit)


class SelectedRunsTest(unittest.TestCase):
    def test_uncovered_survives_unbuilt_and_goes_on(self):
        builds = {"native": Build(), "other": Build(failing={"t"})}
        plans = {"native": [], "other": [None]}
        m = Mutant("src/x.cpp", "constant", 0, 1, "2", 1)
        try_on_builds(m, ["native", "other"], builds.__getitem__, "log",
                      lambda m, name: plans[name])
        self.assertEqual(builds["native"].steps, ["objects"])
        self.assertEqual((m.status, m.uncovered, m.killers), ("killed", ["native"], ["t"]))

    def test_only_the_selected_tests_in_turn(self):
        b = Build(failing={"late"})
        m = Mutant("src/x.cpp", "constant", 0, 1, "2", 1)
        try_on_builds(m, ["native"], {"native": b}.__getitem__, "log",
                      lambda m, name: [{"k"}, {"a", "late"}])
        self.assertEqual(b.steps, ["objects", "build", ("test", ["k"]), ("test", ["a", "late"])])
        self.assertEqual((m.status, m.detail), ("killed", "native: late"))

    def test_not_covered_is_said(self):
        m = Mutant("src/x.cpp", "constant", 0, 1, "2", 1)
        try_on_builds(m, ["native"], {"native": Build()}.__getitem__, "log", lambda m, n: [])
        self.assertEqual((m.status, m.tested, m.detail),
                         ("survived", [], "not covered in native"))


if __name__ == "__main__":
    unittest.main()
