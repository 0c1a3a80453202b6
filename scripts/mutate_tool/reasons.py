"""The reasons file: survivors that no test can catch, grouped by cause.

An entry is one cause: one or more lines that each select survivors, then
an indented line "why: <reason>". A selecting line is a mutant's key as the
tool prints it (the file, the function or "-" outside any, then the change)
in which "<...>" stands for any text; a key repeated within a file (shown
with " [2]" and so on) is selected with or without its number. So one line
"src/a.cpp: read_all: <...>" names a whole function, and one line
"src/a.cpp: read_all: delete: <...>" every deleted statement in it.
Lines starting with '#' are comments.
"""

import dataclasses
import re

WILDCARD = "<...>"
_KEY = re.compile(r"^[\w./-]+\.(?:cpp|cc|hpp|h): [^:\s]\S*: \S")


class ReasonsError(ValueError):
    pass


@dataclasses.dataclass
class Selector:
    text: str
    line: int  # where it stands in the file, 1-based
    regex: re.Pattern

    def matches(self, key):
        return self.regex.match(key) is not None


@dataclasses.dataclass
class Entry:
    selectors: list
    why: str


def compile_selector(text):
    """The regular expression of a selecting line: literal but for the
    wildcard, with or without a repeated key's number at the end."""
    body = ".*".join(re.escape(part) for part in text.split(WILDCARD))
    return re.compile("^%s(?: \\[\\d+\\])?$" % body, re.DOTALL)


def normal_line(text):
    return " ".join(text.split())


def parse_reasons(text, name="reasons"):
    """The entries of a reasons file's text; ReasonsError names the first
    line that breaks the format."""
    entries, pending = [], []
    for number, raw in enumerate(text.split("\n"), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        if raw[0] in " \t":
            line = raw.strip()
            if not line.startswith("why:") or not pending:
                raise ReasonsError("%s:%d: expected a survivor's key, then \"why: ...\"" % (name, number))
            why = line[4:].strip()
            if not why:
                raise ReasonsError("%s:%d: the reason is empty" % (name, number))
            entries.append(Entry(pending, why))
            pending = []
        else:
            key = normal_line(raw)
            if not _KEY.match(key):
                raise ReasonsError("%s:%d: a key starts with its file and its function, each "
                                   "with a colon" % (name, number))
            pending.append(Selector(key, number, compile_selector(key)))
    if pending:
        raise ReasonsError("%s:%d: %s has no \"why:\" line" % (name, pending[-1].line, pending[-1].text))
    return entries


def read_reasons(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return parse_reasons(text, path)


def reason_for(entries, key):
    """The first entry that selects the key, or None."""
    for entry in entries:
        if any(s.matches(key) for s in entry.selectors):
            return entry
    return None


def file_of(selector_text):
    return selector_text.split(": ", 1)[0]


def stale_selectors(entries, mutants, whole_files):
    """The selecting lines that select no survivor now: those whose planted
    mutants were all run and none survived, and, for the files in
    `whole_files` (all of whose mutants were planted), those that select no
    mutant at all."""
    stale = []
    for entry in entries:
        for s in entry.selectors:
            chosen = [m for m in mutants if s.matches(m.key)]
            if chosen:
                if all(m.status not in ("survived", "pending") for m in chosen):
                    stale.append(s)
            elif file_of(s.text) in whole_files:
                stale.append(s)
    return stale
