import unittest

from mutate_tool.mutants import Mutant
from mutate_tool.reasons import ReasonsError, parse_reasons, reason_for, stale_selectors

TEXT = """\
# A comment, then two causes.

src/a.cpp: parse: out->is_signed = true; => out->is_signed = false;
src/a.cpp: parse: delete: out->is_signed = <...>
    why: int and unsigned travel alike.
src/a.cpp: read_all: <...>
    why: only the valgrind gate sees this function's faults.
"""


def mutant(key, status="survived"):
    m = Mutant(key.split(": ", 1)[0], "statement", 0, 0, "", 1)
    m.key, m.status = key, status
    return m


class ParseTest(unittest.TestCase):
    def test_entries_hold_their_selecting_lines_and_one_reason(self):
        entries = parse_reasons(TEXT)
        self.assertEqual([len(e.selectors) for e in entries], [2, 1])
        self.assertEqual(entries[0].why, "int and unsigned travel alike.")
        self.assertEqual([s.line for s in entries[0].selectors], [3, 4])

    def test_a_selecting_line_is_read_with_its_blanks_folded(self):
        entries = parse_reasons("src/a.cpp:   f:  delete:  g();\n\twhy: x\n")
        self.assertEqual(entries[0].selectors[0].text, "src/a.cpp: f: delete: g();")

    def test_broken_files_name_the_line(self):
        cases = [
            ("why first", "    why: x\n", r"reasons:1: expected"),
            ("no why", "src/a.cpp: f: delete: g();\n", r"reasons:1: .* has no \"why:\" line"),
            ("an indented line that is no reason", "src/a.cpp: f: x\n    because: y\n", r"reasons:2: expected"),
            ("an empty reason", "src/a.cpp: f: x\n    why:\n", r"reasons:2: the reason is empty"),
            ("a key without its file", "delete: g();\n    why: y\n", r"reasons:1: a key starts"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ReasonsError, message):
                    parse_reasons(text)


class SelectTest(unittest.TestCase):
    def setUp(self):
        self.entries = parse_reasons(TEXT)

    def test_selection(self):
        cases = [
            ("src/a.cpp: parse: out->is_signed = true; => out->is_signed = false;", 0),
            ("src/a.cpp: parse: delete: out->is_signed = false;", 0),
            ("src/a.cpp: parse: delete: out->is_signed = true; [2]", 0),
            ("src/a.cpp: read_all: while (size > 0) => while (size > 1)", 1),
            # Literal but for the wildcard: brackets and stars are the code's own.
            ("src/a.cpp: parse: out->is_signed = false; => out->is_signed = true;", None),
            ("src/a.cpp: parse: delete: out->is_signed;", None),
            ("src/b.cpp: read_all: delete: x;", None),
            ("src/a.cpp: read_all_more: delete: x;", None),
        ]
        for key, index in cases:
            with self.subTest(key=key):
                entry = reason_for(self.entries, key)
                self.assertIs(entry, None if index is None else self.entries[index])

    def test_a_numbered_selector_selects_that_repeat_alone(self):
        entries = parse_reasons("src/a.cpp: f: delete: g(); [2]\n    why: x\n")
        self.assertIsNone(reason_for(entries, "src/a.cpp: f: delete: g();"))
        self.assertIsNotNone(reason_for(entries, "src/a.cpp: f: delete: g(); [2]"))
        self.assertIsNone(reason_for(entries, "src/a.cpp: f: delete: g(); [3]"))

    def test_wildcard_characters_of_regular_expressions_are_literal(self):
        entries = parse_reasons("src/a.cpp: f: x = a[0] * (b + c); => x = a[1] * (b + c);\n    why: y\n")
        self.assertIsNotNone(reason_for(entries, "src/a.cpp: f: x = a[0] * (b + c); => x = a[1] * (b + c);"))
        self.assertIsNone(reason_for(entries, "src/a.cpp: f: x = a0 * (b + c); => x = a[1] * (b + c);"))


class StaleTest(unittest.TestCase):
    def test_stale_lines(self):
        entries = parse_reasons(TEXT)
        lines = lambda mutants, whole: [s.line for s in stale_selectors(entries, mutants, whole)]
        survivor = mutant("src/a.cpp: parse: out->is_signed = true; => out->is_signed = false;")
        killed = mutant("src/a.cpp: parse: delete: out->is_signed = true;", "killed")
        pending = mutant("src/a.cpp: read_all: delete: x;", "pending")
        # Line 4 selects only a killed mutant; line 6 a mutant not run yet.
        self.assertEqual(lines([survivor, killed, pending], set()), [4])
        # What selects nothing is stale only when its whole file was planted.
        self.assertEqual(lines([survivor], set()), [])
        self.assertEqual(lines([survivor], {"src/a.cpp"}), [4, 6])
        self.assertEqual(lines([], {"src/b.cpp"}), [])


if __name__ == "__main__":
    unittest.main()
