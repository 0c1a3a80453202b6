import unittest

from mutate_tool.tokens import significant, tokenize


def kinds_and_texts(source):
    return [(t.kind, t.text) for t in significant(tokenize(source))]


class TokenizeTest(unittest.TestCase):
    def test_tokens_cover_the_source_exactly(self):
        source = 'int f(int a) {\n  // a comment\n  return a >= 2 ? a : -1; /* more */\n}\n'
        tokens = tokenize(source)
        self.assertEqual("".join(t.text for t in tokens), source)
        for before, after in zip(tokens, tokens[1:]):
            self.assertEqual(before.end, after.start)

    def test_kinds(self):
        cases = [
            ("x <<= 3u;", [("ident", "x"), ("punct", "<<="), ("number", "3u"), ("punct", ";")]),
            ("a->b", [("ident", "a"), ("punct", "->"), ("ident", "b")]),
            ("0x1F'FF", [("number", "0x1F'FF")]),
            ("1'000'000ULL", [("number", "1'000'000ULL")]),
            ("'\\''", [("char", "'\\''")]),
            ("u8\"text\"", [("string", "u8\"text\"")]),
            ('"a \\" b"', [("string", '"a \\" b"')]),
            ("f(...)", [("ident", "f"), ("punct", "("), ("punct", "..."), ("punct", ")")]),
            ("a::b", [("ident", "a"), ("punct", "::"), ("ident", "b")]),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(kinds_and_texts(source), expected)

    def test_a_raw_string_is_one_token_whatever_it_holds(self):
        source = 'auto s = R"x(a "quoted" )" text)x";'
        strings = [t.text for t in tokenize(source) if t.kind == "string"]
        self.assertEqual(strings, ['R"x(a "quoted" )" text)x"'])

    def test_comments_hide_what_they_hold(self):
        source = "a /* b == c */ // d != e\n"
        self.assertEqual(kinds_and_texts(source), [("ident", "a")])

    def test_a_preprocessor_line_with_its_continuations_is_one_token(self):
        source = "#define TWICE(x) \\\n  ((x) + (x))\nint y = TWICE(1);\n"
        tokens = tokenize(source)
        self.assertEqual(tokens[0].kind, "pp")
        self.assertEqual(tokens[0].text, "#define TWICE(x) \\\n  ((x) + (x))")
        self.assertNotIn("+", [t.text for t in significant(tokens)])

    def test_a_hash_inside_a_line_is_no_preprocessor_line(self):
        source = "char c = '#';\n  # if X\n"
        tokens = tokenize(source)
        self.assertEqual([t.kind for t in tokens if t.kind == "pp"], ["pp"])
        self.assertEqual(next(t for t in tokens if t.kind == "char").text, "'#'")

    def test_an_unreadable_source_names_where(self):
        with self.assertRaisesRegex(ValueError, "offset 4"):
            tokenize("int @x;")


if __name__ == "__main__":
    unittest.main()
