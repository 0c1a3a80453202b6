"""C++ source as tokens: what the mutant generators walk over."""

import dataclasses
import re

TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
                  |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
      | (?P<number>(?:0[xX][0-9a-fA-F']+|[0-9][0-9']*)(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?[uUlLfF]*)
      | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
      | (?P<punct>::|->\*?|\.\.\.|<<=|>>=|<=>|<<|>>|<=|>=|==|!=|&&|\|\||\+\+|--
                 |[-+*/%&|^!=<>]=|[][(){};:,.?~!<>=+\-*/%&|^\#])
    """,
    re.VERBOSE | re.DOTALL,
)


@dataclasses.dataclass
class Token:
    kind: str
    text: str
    start: int
    end: int
    preprocessor: bool = False  # part of a preprocessor line


def tokenize(source):
    tokens, at, line_start = [], 0, True
    while at < len(source):
        if line_start:
            # A preprocessor line, continuations included, is one token.
            m = re.match(r"[ \t]*#(?:[^\n\\]|\\.)*", source[at:], re.DOTALL)
            if m and m.group(0).strip().startswith("#"):
                tokens.append(Token("pp", m.group(0), at, at + m.end(), True))
                at += m.end()
                continue
        m = TOKEN.match(source, at)
        if not m:
            raise ValueError("cannot read the source at offset %d" % at)
        kind = next(k for k in ("ws", "comment", "string", "char", "number", "ident", "punct")
                    if m.group(k) is not None)
        tokens.append(Token(kind, m.group(0), at, m.end()))
        # A line comment stops before its line feed, which is whitespace.
        line_start = kind == "ws" and "\n" in m.group(0)
        at = m.end()
    return tokens



def significant(tokens):
    return [t for t in tokens if t.kind not in ("ws", "comment", "pp")]

