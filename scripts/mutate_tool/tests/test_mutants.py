import unittest

from mutate_tool.mutants import (char_mutants, collapse, mutants_of, number_mutants,
                                 string_mutant)

SOURCE = """\
#include <cstdio>

namespace {

constexpr int limit = 10;

int clamp(int value) {
  if (value > limit) return limit;
  return value;
}

}  // namespace

bool ready(char const* text) {
  std::printf("%s\\n", text);
  for (int i = 0; i < limit; ++i) step(i);
  try {
    work();
  } catch (std::exception const& e) {
    note(e);
  } catch (...) {
    note();
  }
  return text != nullptr && !done;
}

struct helper {
  int operator()(int a) const { return a + 1; }
};

static_assert(sizeof(int) >= 4, "an int of 32 bits");
[[gnu::used]] int kept = 0 + 1;

#if defined(_WIN32)
int windows_only() { return 1; }
#endif
"""


def changes(mutants):
    return {m.key.split(": ", 1)[1] for m in mutants}


class MutantsOfTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mutants = mutants_of("src/x.cpp", SOURCE)
        cls.keys = changes(cls.mutants)

    def test_each_kind_is_planted(self):
        expected = [
            "clamp: if (value > limit) return limit; => if (value >= limit) return limit;",
            "clamp: if (value > limit) return limit; => if (value <= limit) return limit;",
            "-: constexpr int limit = 10; => constexpr int limit = 11;",
            "-: constexpr int limit = 10; => constexpr int limit = 9;",
            "ready: for (int i = 0; i < limit; ++i) step(i); => for (int i = 0; i <= limit; ++i) step(i);",
            "ready: std::printf(\"%s\\n\", text); => std::printf(\"s\\n\", text);",
            "ready: return text != nullptr && !done; => return text != nullptr || !done;",
            "ready: return text != nullptr && !done; => return text != nullptr && done;",
            "ready: delete: std::printf(\"%s\\n\", text);",
            "ready: delete: for (int i = 0; i < limit; ++i) step(i);",
            "ready: delete: work();",
            "ready: swap: catch (std::exception const& e) <-> catch (...)",
            "ready: delete: catch (std::exception const& e)",
            "ready: delete: catch (...)",
            "operator(): return a + 1; => return a - 1;",
        ]
        for key in expected:
            with self.subTest(key=key):
                self.assertIn(key, self.keys)

    def test_what_is_never_planted(self):
        for m in self.mutants:
            with self.subTest(key=m.key):
                # Not in static_assert, attributes, include lines, nor a
                # return statement deleted (the function would fall off its end).
                self.assertNotIn("sizeof(int) >= 4", m.key)
                self.assertNotIn("an int of 32 bits", m.key)
                self.assertNotIn("cstdio", m.key)
                self.assertFalse(m.key.endswith("delete: return value;"), m.key)
        # A template's angle brackets and the reference declarator are no operators.
        templated = mutants_of("src/t.cpp", "void f() { std::vector<int> v; g(v); }\n"
                               "void h(int&& r) { g(r); }\n")
        self.assertEqual({m.kind for m in templated}, {"statement"})

    def test_applying_a_mutant_changes_only_its_range(self):
        for m in self.mutants:
            with self.subTest(key=m.key):
                mutated = m.apply(SOURCE)
                self.assertEqual(mutated[: m.start], SOURCE[: m.start])
                self.assertEqual(mutated[m.start + len(m.replacement) :], SOURCE[m.end :])
                self.assertNotEqual(mutated, SOURCE)

    def test_a_deleted_statement_takes_its_line_when_alone_on_it(self):
        m = next(m for m in self.mutants if m.key.endswith("delete: work();"))
        self.assertNotIn("work", m.apply(SOURCE))
        self.assertIn("try {\n  } catch", m.apply(SOURCE))

    def test_keys_are_unique_and_repeats_numbered(self):
        source = "void f() {\n  g();\n  g();\n}\n"
        keys = [m.key for m in mutants_of("src/r.cpp", source)]
        self.assertEqual(keys, ["src/r.cpp: f: delete: g();", "src/r.cpp: f: delete: g(); [2]"])
        self.assertEqual(len(set(m.key for m in self.mutants)), len(self.mutants))

    def test_keys_do_not_change_with_line_breaks_or_edits_elsewhere(self):
        one_line = "int f(int a, int b) { return g(a, b) < 3; }\n"
        broken = "// a new comment\nint f(int a,\n      int b) {\n  return g(\n      a, b) <\n         3;\n}\n"
        self.assertEqual(sorted(changes(mutants_of("src/k.cpp", one_line))),
                         sorted(changes(mutants_of("src/k.cpp", broken))))


class LiteralMutantsTest(unittest.TestCase):
    def test_numbers(self):
        cases = [("10", ["11", "9"]), ("0", ["1"]), ("0x1F", ["0x20", "0x1E"]), ("017", ["020", "016"]),
                 ("1'000u", ["1001u", "999u"]), ("1.5", []), ("2e3", [])]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(number_mutants(text), expected)

    def test_characters(self):
        cases = [("'a'", ["'b'"]), ("'\\0'", ["'\\1'"]), ("'\\n'", []), ("'&'", ["'\\''"]),
                 ("'['", ["'\\\\'"])]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(char_mutants(text), expected)

    def test_strings(self):
        cases = [('"abc"', '"bc"'), ('""', '"x"'), ('"\\n+"', '"+"'), ('"\\x41g"', '"g"'),
                 ('u8"ab"', 'u8"b"'), ('R"(raw)"', None)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(string_mutant(text), expected)

    def test_collapse_is_the_one_line_form(self):
        self.assertEqual(collapse("f(\n    a,\n    b)  ;"), "f(a, b);")
        self.assertEqual(collapse("x\t<\n 3"), "x < 3")


if __name__ == "__main__":
    unittest.main()
