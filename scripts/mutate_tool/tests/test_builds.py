import os
import shutil
import subprocess
import tempfile
import unittest

from mutate_tool.builds import (Target, cleared_variables, code_hash, object_hashes, passed_times,
                                preset_names, read_cleared_variables)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


class ClearedVariablesTest(unittest.TestCase):
    def test_the_list_is_read_from_the_test_scripts(self):
        text = "# a comment\nset(vexlo_child_cleared_variables A_ONE\n    B_TWO)\nset(other C)\n"
        self.assertEqual(cleared_variables(text), ["A_ONE", "B_TWO"])
        with self.assertRaisesRegex(ValueError, "names no vexlo_child_cleared_variables"):
            cleared_variables("set(other C)\n")

    def test_the_tree_clears_the_wrapper_variables(self):
        self.assertIn("TAVIK_VEXLO_CONFIRM", read_cleared_variables(ROOT))


class CodeHashTest(unittest.TestCase):
    def test_a_moved_line_is_the_same_code_and_a_changed_one_is_not(self):
        # Built with debug information, as the Windows builds are: a mutant
        # that moves a line changes the object but not its code.
        versions = {"original": "int f(int a) {\n  return a + 1;\n}\n",
                    "moved": "int f(int a) {\n\n  return a + 1;\n}\n",
                    "changed": "int f(int a) {\n  return a + 2;\n}\n"}
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "f.cpp")
            objects = {}
            for name, text in versions.items():
                with open(source, "w") as f:
                    f.write(text)
                subprocess.run(["c++", "-O2", "-g", "-c", source, "-o", source + ".o"], check=True)
                objects[name] = os.path.join(work, name + ".o")
                shutil.move(source + ".o", objects[name])
            raw = object_hashes(objects.values())
            code = {name: code_hash("objcopy", o, os.path.join(work, "scratch.o"))
                    for name, o in objects.items()}
        self.assertNotEqual(raw[objects["original"]], raw[objects["moved"]])
        self.assertEqual(code["original"], code["moved"])
        self.assertNotEqual(code["original"], code["changed"])
        self.assertIsNotNone(code["original"])


class BaselineTest(unittest.TestCase):
    def test_objects_the_build_did_not_make_are_no_change(self):
        # The database names objects that no target of the build makes; one
        # made later (a mutant's object build makes it) changes no code.
        with tempfile.TemporaryDirectory() as build:
            made, unmade = os.path.join(build, "made.o"), os.path.join(build, "gtest_main.o")
            with open(made, "wb") as f:
                f.write(b"code")
            t = Target("native", ROOT, build, None)
            t.objects = [made, unmade]
            t.take_baseline()
            with open(unmade, "wb") as f:
                f.write(b"other code")
            self.assertEqual(t.objects, [made])
            self.assertFalse(t.code_changed())
            with open(made, "wb") as f:
                f.write(b"changed")
            self.assertTrue(t.code_changed())


class PassedTimesTest(unittest.TestCase):
    def test_the_times_of_the_tests_that_passed(self):
        output = """Test project /build
        Start  15: debug_internals
  1/4 Test  #15: debug_internals ..................   Passed    1.25 sec
  2/4 Test   #1: wine_prefix ......................***Failed    0.26 sec
  3/4 Test  #54: attach_at_throw ..................***Timeout  60.04 sec
  4/4 Test #163: entry_terminate_installed_with_a_long_name   Passed    0.06 sec
"""
        self.assertEqual(passed_times(output), {"debug_internals": 1.25,
                                                "entry_terminate_installed_with_a_long_name": 0.06})


class PresetNamesTest(unittest.TestCase):
    def test_hidden_presets_are_no_builds(self):
        text = """{"configurePresets": [
            {"name": "base", "hidden": true, "generator": "Ninja"},
            {"name": "native", "inherits": "base"},
            {"name": "win32", "inherits": "base", "toolchainFile": "t.cmake"}]}"""
        self.assertEqual(preset_names("/src", text), ["native", "win32"])


if __name__ == "__main__":
    unittest.main()
