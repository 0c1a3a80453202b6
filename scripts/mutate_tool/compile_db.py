"""What a build compiles, as the build itself says: its compile database.

Each configured build writes compile_commands.json (the tool configures
with CMAKE_EXPORT_COMPILE_COMMANDS=ON). Every entry is one translation unit:
the source, the object it makes and the command, whose -D options are the
unit's defines. The tool reads which files of the tree a build compiles
from there, never from the CMake lists, so a platform or runtime choice
(or a file that moved) needs no rule of its own here.
"""

import dataclasses
import json
import os
import shlex

DATABASE = "compile_commands.json"


@dataclasses.dataclass
class Unit:
    source: str  # absolute, normalised
    directory: str  # the build's, where the command runs
    output: str  # absolute, normalised: the object file
    defines: dict  # name -> value ("1" for a bare -DNAME)


def _arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def _defines(arguments):
    found = {}
    for i, a in enumerate(arguments):
        if a == "-D" and i + 1 < len(arguments):
            definition = arguments[i + 1]
        elif a.startswith("-D") and len(a) > 2:
            definition = a[2:]
        else:
            continue
        name, _, value = definition.partition("=")
        found[name] = value if "=" in definition else "1"
    return found


def _output(arguments):
    for i, a in enumerate(arguments):
        if a == "-o" and i + 1 < len(arguments):
            return arguments[i + 1]
        if a.startswith("-o") and len(a) > 2:
            return a[2:]
    return None


def parse_database(text):
    """The units of a compile database's text. Paths are taken relative to
    each entry's directory, as the compiler took them."""
    units = []
    for entry in json.loads(text):
        directory = entry["directory"]
        arguments = _arguments(entry)
        output = entry.get("output") or _output(arguments)
        if output is None:
            raise ValueError("%s: no object file in the command for %s" % (DATABASE, entry["file"]))
        units.append(Unit(os.path.normpath(os.path.join(directory, entry["file"])),
                          os.path.normpath(directory),
                          os.path.normpath(os.path.join(directory, output)), _defines(arguments)))
    return units


def read_database(build_dir):
    with open(os.path.join(build_dir, DATABASE), encoding="utf-8") as f:
        return parse_database(f.read())


def _outside(relative):
    return relative.startswith(os.pardir + os.sep)


def sources_in(units, root):
    """Source path relative to `root` -> its units, for the units whose
    source lies in the tree (not a library's sources elsewhere, nor a file
    that the build generates in its own directory)."""
    root = os.path.normpath(root)
    found = {}
    for u in units:
        relative = os.path.relpath(u.source, root)
        if _outside(relative) or not _outside(os.path.relpath(u.source, u.directory)):
            continue
        found.setdefault(relative, []).append(u)
    return found


HEADER_SUFFIXES = (".hpp", ".h")


def builds_of(path, compiled):
    """The builds (in their order) that compile a file: `compiled` maps each
    build's name to the sources it compiles. A database lists translation
    units only, so a header is any build's whose units might include it: its
    builds' object code says which ones do."""
    if path.endswith(HEADER_SUFFIXES):
        return list(compiled)
    return [name for name, sources in compiled.items() if path in sources]
