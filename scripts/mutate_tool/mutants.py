"""The mutants of a source: single-point changes, each with a key that
names it by its file, its function and the statement it changes."""

import dataclasses
import re

from .tokens import significant, tokenize

ALL_KINDS = {"comparison", "operator", "constant", "statement", "catch", "text"}


@dataclasses.dataclass
class Mutant:
    path: str  # relative to the root
    kind: str
    start: int  # the replaced range of the original text
    end: int
    replacement: str
    line: int  # 1-based, of the change's start
    builds: list = dataclasses.field(default_factory=list)  # that compile its file, in order
    tested: list = dataclasses.field(default_factory=list)  # whose suite ran on it
    seconds: dict = dataclasses.field(default_factory=dict)  # build -> time it took there
    uncovered: list = dataclasses.field(default_factory=list)  # builds where no test runs it
    killers: list = dataclasses.field(default_factory=list)  # the tests that failed on it
    function: str = ""  # the function it lies in, "-" outside any
    change: str = ""  # what it changes, as the reasons file matches it
    key: str = ""  # unique among the mutants of a run
    status: str = "pending"
    detail: str = ""

    def apply(self, original):
        return original[: self.start] + self.replacement + original[self.end :]


def line_of(source, offset):
    return source.count("\n", 0, offset) + 1


def collapse(text):
    """The text on one line, in the form a reformat does not change: blanks
    folded to one, none after an opening or before a closing bracket."""
    text = " ".join(text.split())
    return re.sub(r"(?<=[(\[]) | (?=[)\],;])", "", text)


COMPARISONS = {
    "==": ["!="],
    "!=": ["=="],
    "<": ["<=", ">="],
    "<=": ["<", ">"],
    ">": [">=", "<="],
    ">=": [">", "<"],
}
FLIPS = {"&&": ["||"], "||": ["&&"], "+": ["-"], "-": ["+"]}
BOOLS = {"true": "false", "false": "true"}


def spaced(source, token):
    """A binary operator as the tree's format writes it: a blank on each side."""
    before = source[token.start - 1] if token.start > 0 else "\n"
    after = source[token.end] if token.end < len(source) else "\n"
    return before in " \n" and after in " \n"


def skipped_ranges(sig):
    """Index ranges of tokens not worth mutating: static_assert(...) and [[...]]."""
    skip = set()
    i = 0
    while i < len(sig):
        t = sig[i]
        if t.text == "static_assert" and i + 1 < len(sig) and sig[i + 1].text == "(":
            depth, j = 0, i + 1
            while j < len(sig):
                depth += {"(": 1, ")": -1}.get(sig[j].text, 0)
                if depth == 0:
                    break
                j += 1
            skip.update(range(i, j + 1))
            i = j
        elif t.text == "[" and i + 1 < len(sig) and sig[i + 1].text == "[":
            j = i
            while j + 1 < len(sig) and not (sig[j].text == "]" and sig[j + 1].text == "]"):
                j += 1
            skip.update(range(i, j + 2))
            i = j + 1
        i += 1
    return skip


def number_mutants(text):
    m = re.match(r"^(0[xX][0-9a-fA-F']+|[0-9][0-9']*)([uUlL]*)$", text)
    if not m:
        return []
    digits, suffix = m.group(1).replace("'", ""), m.group(2)
    if digits[:2].lower() == "0x":
        value, show = int(digits, 16), lambda v: "0x%X" % v
    elif len(digits) > 1 and digits[0] == "0":
        value, show = int(digits, 8), lambda v: "0%o" % v
    else:
        value, show = int(digits), str
    return [show(v) + suffix for v in (value + 1, value - 1) if v >= 0]


def char_mutants(text):
    m = re.match(r"^'(.)'$", text)
    if m and m.group(1) not in "\\'" and ord(m.group(1)) < 126:
        return ["'%s'" % chr(ord(m.group(1)) + 1).replace("\\", "\\\\").replace("'", "\\'")]
    if text == "'\\0'":
        return ["'\\1'"]
    return []


def string_mutant(text):
    """The literal with its first character dropped, or one added when it is empty."""
    m = re.match(r'^((?:u8|u|U|L)?")(.*)"$', text, re.DOTALL)
    if not m:
        return None
    prefix, body = m.group(1), m.group(2)
    if not body:
        return prefix + 'x"'
    first = re.match(r"\\(?:x[0-9a-fA-F]+|[0-7]{1,3}|.)|.", body, re.DOTALL)
    return prefix + body[first.end() :] + '"'


def brace_kinds(sig):
    """For each '{' index: True when it opens code (a function body or a block)."""
    kinds, stack = {}, []
    for i, t in enumerate(sig):
        if t.text == "{":
            prev = sig[i - 1].text if i else ""
            in_code = bool(stack) and stack[-1]
            code = prev in (")", "]", "const", "noexcept", "override", "mutable", "try", "else",
                            "do") or (in_code and prev in ("{", ";", "}", ":"))
            back = [x.text for x in sig[max(0, i - 6) : i]]
            if sig[i - 1].kind == "ident" and "->" in back and back[back.index("->") - 1] == ")":
                code = True  # a lambda or function with a trailing return type
            kinds[i] = code
            stack.append(code)
        elif t.text == "}" and stack:
            stack.pop()
    return kinds


CONTROL = {"if", "for", "while", "switch", "else", "do", "try", "catch"}
UNDELETABLE = {"return", "throw", "using", "typedef", "static_assert", "else"}


def simple_statements(sig, kinds):
    """(first, last) token indices of the simple statements inside code braces.

    A statement runs from its first token to its ';'. One whose body is a
    block (if, for, while, ...) is not simple: the statements of its body
    are. Labels stay; the statement after them is the one that goes."""
    out, stack, start, i = [], [], None, 0
    while i < len(sig):
        t = sig[i]
        in_code = bool(stack) and stack[-1][0] == "{" and stack[-1][1]
        if in_code and start is None and t.text not in ("{", "}", ";"):
            if t.text in ("case", "default"):
                while i < len(sig) and sig[i].text != ":":
                    i += 1
                i += 1
                continue
            if t.kind == "ident" and i + 1 < len(sig) and sig[i + 1].text == ":":
                i += 2
                continue
            start = i
        if t.text in ("(", "["):
            stack.append(("(",))
        elif t.text in (")", "]"):
            if stack and stack[-1][0] == "(":
                stack.pop()
        elif t.text == "{":
            if kinds.get(i):
                if start is not None and sig[start].text in CONTROL:
                    start = None
                stack.append(("{", True, start))
                start = None
            else:
                stack.append(("{", False))
        elif t.text == "}":
            if stack:
                top = stack.pop()
                if top[0] == "{" and top[1]:
                    start = top[2]
        elif t.text == ";" and in_code and start is not None:
            if sig[start].text not in UNDELETABLE:
                out.append((start, i))
            start = None
        i += 1
    return out


def catch_clauses(sig, kinds):
    """Runs of neighbouring catch clauses, each clause as (first, last) token indices."""
    runs, current = [], []
    i = 0
    while i < len(sig):
        if sig[i].text == "catch" and i + 1 < len(sig) and sig[i + 1].text == "(":
            j, depth = i + 1, 0
            while j < len(sig):
                depth += {"(": 1, ")": -1}.get(sig[j].text, 0)
                if depth == 0:
                    break
                j += 1
            j += 1  # the body's '{'
            depth = 0
            while j < len(sig):
                depth += {"{": 1, "}": -1}.get(sig[j].text, 0)
                if depth == 0:
                    break
                j += 1
            if current and current[-1][1] + 1 != i:
                runs.append(current)
                current = []
            current.append((i, j))
            i = j + 1
            continue
        i += 1
    if current:
        runs.append(current)
    return [r for r in runs if len(r) > 1]




def function_names(sig, kinds):
    """For each index of a significant token inside a function's body: the
    function's name as written (qualified, if so written). A lambda or a
    block counts as part of the function it stands in."""
    names, stack, current = {}, [], None  # stack: per '{', whether it opened a function
    for i, t in enumerate(sig):
        if t.text == "{":
            opens = False
            if kinds.get(i) and current is None:
                current = _name_before_parameters(sig, i)
                opens = current is not None
            stack.append(opens)
        elif t.text == "}" and stack:
            if stack.pop():
                names[i] = current
                current = None
                continue
        if current:
            names[i] = current
    return names


def _name_before_parameters(sig, brace):
    """The name before the parameter list that the body opened at `brace`
    follows, or None when that body is no function's."""
    j = brace - 1
    while j >= 0 and sig[j].text != ")":
        if sig[j].text in (";", "{", "}", "="):
            return None
        j -= 1
    depth = 0
    while j >= 0:
        depth += {")": 1, "(": -1}.get(sig[j].text, 0)
        if depth == 0:
            break
        j -= 1
    name, k = [], j - 1
    # An operator's name is the keyword and its symbol: operator<<, operator().
    for symbol_length in (1, 2):
        if k - symbol_length >= 0 and sig[k - symbol_length].text == "operator":
            symbol = "".join(t.text for t in sig[k - symbol_length + 1 : k + 1])
            if all(t.kind == "punct" for t in sig[k - symbol_length + 1 : k + 1]):
                name = ["operator" + symbol]
                k -= symbol_length + 1
                break
    while k >= 0 and (sig[k].kind == "ident" or sig[k].text in ("::", "~")):
        if sig[k].kind == "ident" and name and name[0] not in ("::", "~"):
            break
        name.insert(0, sig[k].text)
        k -= 1
    if not name or name[-1] in CONTROL or name[-1] in ("noexcept", "decltype", "sizeof"):
        return None
    return "".join(name)


def statement_range(sig, index):
    """The token range (first, last) of the statement around token `index`:
    from the token after the nearest ';', '{' or '}' before it to its ';',
    or to the token before a '{' or '}'. A token within brackets (a
    condition, a for's header, an argument) belongs to the statement that
    the outermost of them stands in."""
    anchor, stack = index, []
    for i in range(index):
        text = sig[i].text
        if text in ("(", "[", "{"):
            stack.append(i)
        elif text in (")", "]", "}") and stack:
            stack.pop()
    for opener in reversed(stack):
        if sig[opener].text == "{":
            break
        anchor = opener
    first, depth = anchor, 0
    while first > 0:
        text = sig[first - 1].text
        if text in (")", "]"):
            depth += 1
        elif text in ("(", "["):
            depth -= 1
        elif text in ("{", "}") or (text == ";" and depth == 0):
            break
        first -= 1
    last, level = anchor, 0
    while last + 1 < len(sig):
        text = sig[last].text
        if text in ("(", "["):
            level += 1
        elif text in (")", "]"):
            level -= 1
        if level <= 0 and (text == ";" or sig[last + 1].text in ("{", "}")):
            break
        last += 1
    return first, last


def text_of(source, sig, first, last, changed=None, replacement=""):
    """Tokens first..last as one line without comments, one blank wherever
    the source has white space; token `changed` replaced."""
    parts = []
    for i in range(first, last + 1):
        if i > first and sig[i].start > sig[i - 1].end:
            parts.append(" ")
        parts.append(replacement if i == changed else sig[i].text)
    return collapse("".join(parts))


def mutants_of(path, source):
    """Every mutant of one file."""
    tokens = tokenize(source)
    sig = significant(tokens)
    skip = skipped_ranges(sig)
    kinds = brace_kinds(sig)
    functions = function_names(sig, kinds)
    out = []

    def add(kind, first, start, end, replacement, last=None):
        m = Mutant(path, kind, start, end, replacement, line_of(source, start))
        m.function = functions.get(first, "-")
        m.change = describe(source, sig, first, last, m)
        out.append(m)

    for i, t in enumerate(sig):
        if i in skip:
            continue
        if t.kind == "punct" and t.text in COMPARISONS:
            if t.text in ("<", ">") and not spaced(source, t):
                continue  # a template's brackets
            if t.text in ("<", ">", "<=", ">=") and sig[i - 1].text == "operator":
                continue
            for r in COMPARISONS[t.text]:
                add("comparison", i, t.start, t.end, r)
        elif t.kind == "punct" and t.text in FLIPS:
            if t.text in ("+", "-", "&&", "||") and not spaced(source, t):
                continue  # unary, or a reference declarator
            for r in FLIPS[t.text]:
                add("operator", i, t.start, t.end, r)
        elif t.kind == "punct" and t.text == "!":
            add("operator", i, t.start, t.end, "")
        elif t.kind == "ident" and t.text in BOOLS:
            add("constant", i, t.start, t.end, BOOLS[t.text])
        elif t.kind == "number":
            for r in number_mutants(t.text):
                add("constant", i, t.start, t.end, r)
        elif t.kind == "char":
            for r in char_mutants(t.text):
                add("constant", i, t.start, t.end, r)
        elif t.kind == "string":
            if i > 0 and sig[i - 1].text == "extern":
                continue
            r = string_mutant(t.text)
            if r is not None:
                add("text", i, t.start, t.end, r)

    for first, last in simple_statements(sig, kinds):
        start, end = sig[first].start, sig[last].end
        # The line it stood on goes too when nothing else is on it.
        line_begin = source.rfind("\n", 0, start) + 1
        line_end = source.find("\n", end)
        line_end = len(source) if line_end < 0 else line_end
        if not source[line_begin:start].strip() and not source[end:line_end].strip():
            add("statement", first, line_begin, min(line_end + 1, len(source)), "", last)
        else:
            add("statement", first, start, end, "", last)

    for run in catch_clauses(sig, kinds):
        for (a_first, a_last), (b_first, b_last) in zip(run, run[1:]):
            a = source[sig[a_first].start : sig[a_last].end]
            b = source[sig[b_first].start : sig[b_last].end]
            between = source[sig[a_last].end : sig[b_first].start]
            add("catch", a_first, sig[a_first].start, sig[b_last].end, b + between + a)
        for first, last in run:
            # Each clause dropped in turn: its exceptions go to the later ones.
            add("catch", first, sig[first - 1].end, sig[last].end, "")

    seen = {}
    for m in out:
        key = "%s: %s: %s" % (path, m.function, m.change)
        seen[key] = seen.get(key, 0) + 1
        m.key = key if seen[key] == 1 else "%s [%d]" % (key, seen[key])
    return out


def describe(source, sig, first, last, m):
    """What the mutant changes, in a form that edits elsewhere in the file
    and a reformat leave alone: the statement before and after the change,
    the statement it deletes, or the catch clauses it swaps or drops."""
    if m.kind == "statement":
        return "delete: " + text_of(source, sig, first, last)
    if m.kind == "catch":
        heads = re.findall(r"catch\s*\(([^)]*)\)", source[m.start : m.end])
        if not m.replacement:
            return "delete: catch (%s)" % collapse(heads[-1])
        return "swap: catch (%s) <-> catch (%s)" % (collapse(heads[0]), collapse(heads[-1]))
    a, b = statement_range(sig, first)
    before = text_of(source, sig, a, b)
    after = text_of(source, sig, a, b, first, m.replacement)
    return "%s => %s" % (before, after)
