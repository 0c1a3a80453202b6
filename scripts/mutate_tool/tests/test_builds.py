import os
import unittest

from mutate_tool.builds import cleared_variables, preset_names, read_cleared_variables

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


class ClearedVariablesTest(unittest.TestCase):
    def test_the_list_is_read_from_the_test_scripts(self):
        text = "# a comment\nset(vexlo_child_cleared_variables A_ONE\n    B_TWO)\nset(other C)\n"
        self.assertEqual(cleared_variables(text), ["A_ONE", "B_TWO"])
        with self.assertRaisesRegex(ValueError, "names no vexlo_child_cleared_variables"):
            cleared_variables("set(other C)\n")

    def test_the_tree_clears_the_wrapper_variables(self):
        self.assertIn("TAVIK_VEXLO_CONFIRM", read_cleared_variables(ROOT))


class PresetNamesTest(unittest.TestCase):
    def test_hidden_presets_are_no_builds(self):
        text = """{"configurePresets": [
            {"name": "base", "hidden": true, "generator": "Ninja"},
            {"name": "native", "inherits": "base"},
            {"name": "win32", "inherits": "base", "toolchainFile": "t.cmake"}]}"""
        self.assertEqual(preset_names("/src", text), ["native", "win32"])


if __name__ == "__main__":
    unittest.main()
