import os
import unittest

from mutate_tool.platforms import (COMMON, NATIVE, WINDOWS, parse_platform_map, platform_of_lines,
                                   read_platform_map)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


class PlatformMapTest(unittest.TestCase):
    def test_mappings(self):
        cases = [
            ("an if on WIN32 and its else",
             "if(WIN32)\n  set(p src/debug/platform_windows.cpp)\nelse()\n"
             "  set(p src/debug/platform_posix.cpp)\nendif()\n",
             {"src/debug/platform_windows.cpp": WINDOWS, "src/debug/platform_posix.cpp": NATIVE}),
            ("NOT WIN32 first",
             "if(NOT WIN32)\n  set(p src/a_linux.cpp)\nelse()\n  set(p src/a_win.cpp)\nendif()\n",
             {"src/a_linux.cpp": NATIVE, "src/a_win.cpp": WINDOWS}),
            ("a value per system, a fallback left out, and a file pattern",
             "if(WIN32)\n  set(VEXLO_PLATFORM windows)\n"
             "elseif(CMAKE_SYSTEM_NAME STREQUAL \"Linux\")\n  set(VEXLO_PLATFORM linux)\n"
             "else()\n  set(VEXLO_PLATFORM fallback)\nendif()\n"
             "set(vexlo_platform_source src/debug/platform_${VEXLO_PLATFORM}.cpp)\n",
             {"src/debug/platform_windows.cpp": WINDOWS, "src/debug/platform_linux.cpp": NATIVE}),
            ("sources outside any branch are common",
             "set(vexlo_sources\n    src/monitor/a.cpp\n    src/debug/b.cpp)\n"
             "if(CMAKE_CROSSCOMPILING)\n  set(x src/c.cpp)\nendif()\n", {}),
            ("a condition over several lines",
             "if(WIN32 AND\n   MINGW)\n  set(p src/w.cpp)\nendif()\n", {"src/w.cpp": WINDOWS}),
            ("a test of the platform's value",
             "if(WIN32)\n  set(VEXLO_PLATFORM windows)\nelseif(CMAKE_SYSTEM_NAME STREQUAL \"Linux\")\n"
             "  set(VEXLO_PLATFORM linux)\nelse()\n  set(VEXLO_PLATFORM fallback)\nendif()\n"
             "if(VEXLO_PLATFORM STREQUAL \"linux\")\n  list(APPEND s src/l.cpp)\nendif()\n"
             "if(VEXLO_PLATFORM STREQUAL \"fallback\")\n  list(APPEND s src/f.cpp)\nendif()\n",
             {"src/l.cpp": NATIVE}),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(parse_platform_map(text), expected)

    def test_the_tree_maps_both_platform_files(self):
        mapping = read_platform_map(ROOT)
        self.assertIn(WINDOWS, mapping.values())
        self.assertIn(NATIVE, mapping.values())
        for path in mapping:
            self.assertTrue(os.path.isfile(os.path.join(ROOT, path)), path)


class PlatformOfLinesTest(unittest.TestCase):
    def test_branches_narrow_the_file_platform(self):
        source = "\n".join([
            "a",                         # 1 common
            "#if defined(_WIN32)",       # 2
            "b",                         # 3 windows
            "#else",                     # 4
            "c",                         # 5 posix
            "#endif",                    # 6
            "#ifndef _WIN32",            # 7
            "d",                         # 8 posix
            "#endif",                    # 9
            "#if defined(_WIN32) && X",  # 10
            "e",                         # 11 common: the condition is not the system alone
            "#endif",
            "#ifdef _WIN64",
            "#if FEATURE",
            "f",                         # 15 windows, from the outer branch
            "#endif",
            "#endif",
        ])
        platforms = platform_of_lines(source, "src/x.cpp", {})
        expected = {1: COMMON, 3: WINDOWS, 5: NATIVE, 8: NATIVE, 11: COMMON, 15: WINDOWS}
        for line, platform in expected.items():
            self.assertEqual(platforms[line - 1], platform, "line %d" % line)

    def test_a_mapped_file_is_its_platform_throughout(self):
        platforms = platform_of_lines("a\nb\n", "src/p.cpp", {"src/p.cpp": WINDOWS})
        self.assertEqual(platforms, [WINDOWS] * 3)

    def test_file_names_alone_say_nothing(self):
        self.assertEqual(platform_of_lines("a\n", "src/windows_looking.cpp", {}), [COMMON] * 2)


if __name__ == "__main__":
    unittest.main()
