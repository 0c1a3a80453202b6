import os
import unittest

from mutate_tool.builds import cleared_variables, preset_toolchains, read_cleared_variables

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


class ClearedVariablesTest(unittest.TestCase):
    def test_the_list_is_read_from_the_test_scripts(self):
        text = "# a comment\nset(vexlo_child_cleared_variables A_ONE\n    B_TWO)\nset(other C)\n"
        self.assertEqual(cleared_variables(text), ["A_ONE", "B_TWO"])
        with self.assertRaisesRegex(ValueError, "names no vexlo_child_cleared_variables"):
            cleared_variables("set(other C)\n")

    def test_the_tree_clears_the_wrapper_variables(self):
        self.assertIn("TAVIK_VEXLO_CONFIRM", read_cleared_variables(ROOT))


class PresetToolchainsTest(unittest.TestCase):
    def test_the_windows_presets_name_the_toolchains(self):
        text = """{"configurePresets": [
            {"name": "base", "hidden": true, "toolchainFile": "${sourceDir}/t/base.cmake"},
            {"name": "native"},
            {"name": "win32", "toolchainFile": "${sourceDir}/t/i686.cmake"},
            {"name": "win64", "toolchainFile": "${sourceDir}/t/../t/x86_64.cmake"}]}"""
        self.assertEqual(preset_toolchains("/src", text), ["/src/t/i686.cmake", "/src/t/x86_64.cmake"])

    def test_the_tree_has_both(self):
        toolchains = preset_toolchains(ROOT)
        self.assertEqual(len(toolchains), 2)
        for t in toolchains:
            self.assertTrue(os.path.isfile(t), t)


if __name__ == "__main__":
    unittest.main()
