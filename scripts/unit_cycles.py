#!/usr/bin/env python3
"""Fails when the library's units call each other round in a cycle.

A unit is one object file of the library; it depends on another when it
uses a symbol that the other defines (weak definitions, the inline
functions and templates that every user emits, count for none). A
platform file is handed what it calls, and never calls its caller: a
cycle is a design fault, named here with the units in it.

    unit_cycles.py NM OBJECT...
"""

import os
import subprocess
import sys

STRONG = set("TDBRGSu")


def symbols(nm, path):
    out = subprocess.run([nm, "--format=posix", path], check=True, capture_output=True,
                         text=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            used.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, used


def unit_name(path):
    # CMake names an object after its source: .../src/<dir>/<file>.cpp.o
    parts = path.replace("\\", "/").split("/")
    if "src" in parts:
        parts = parts[len(parts) - parts[::-1].index("src"):]
    name = "/".join(parts)
    for suffix in (".o", ".obj"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    return name


def cycles(graph):
    """The strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for next_node in sorted(graph[node]):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    nm, objects = argv[1], argv[2:]
    defined_by, uses = {}, {}
    for path in objects:
        unit = unit_name(path)
        defined, used = symbols(nm, path)
        uses[unit] = used
        for name in defined:
            defined_by[name] = unit
    graph = {unit: set() for unit in uses}
    for unit, used in uses.items():
        for name in used:
            other = defined_by.get(name)
            if other and other != unit:
                graph[unit].add(other)
    found = cycles(graph)
    for component in found:
        print("units that call each other round: " + ", ".join(component))
        for unit in component:
            callees = sorted(graph[unit] & set(component))
            print("  %s calls %s" % (unit, ", ".join(callees)))
    if not found:
        print("%d units, no cycle" % len(graph))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
