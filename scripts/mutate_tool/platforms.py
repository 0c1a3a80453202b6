"""Where each line of a source is compiled: on Windows only, on the native
(Linux) build only, or on both.

Which platform file a build compiles is said once, in CMake: the tool reads
that mapping instead of guessing from file names. Within a file, a
`#if defined(_WIN32)` branch (or its `#else`) narrows it further.
"""

import os
import re

# The CMake lists that choose the platform file, the first that exists.
MAPPING_FILES = ("cmake/vexlo_platform.cmake", "CMakeLists.txt")

COMMON, WINDOWS, NATIVE = "common", "windows", "posix"

_COMMAND = re.compile(r"^\s*(if|elseif|else|endif)\s*\((.*?)\)?\s*$")
_SOURCE = re.compile(r"src/[\w/${}.-]*\.(?:cpp|cc|hpp|h)")
_PLATFORM_VALUE = re.compile(r"\bset\s*\(\s*VEXLO_PLATFORM\s+\"?(\w+)\"?")


_PLATFORM_TEST = re.compile(r"^\s*VEXLO_PLATFORM\s+STREQUAL\s+\"?(\w+)\"?\s*$")


def _branch_platform(condition, values=None):
    """The platform a branch of the mapping stands for, from its condition;
    None for a condition that names no system the tool builds for. A test of
    VEXLO_PLATFORM against a value that an earlier branch set stands for
    that branch's platform."""
    test = _PLATFORM_TEST.match(condition)
    if test:
        return (values or {}).get(test.group(1))
    if re.search(r"\bWIN32\b|\bWindows\b", condition):
        return "not-windows" if re.search(r"\bNOT\s+WIN32\b", condition) else WINDOWS
    if re.search(r"\bLinux\b|\bUNIX\b", condition):
        return NATIVE
    return None


def parse_platform_map(text):
    """Source path -> platform ("windows" or "posix") of the files that the
    mapping's branches choose. A branch is an if/elseif/else of the mapping;
    a file it names, or the file pattern "...${VEXLO_PLATFORM}..." with the
    VEXLO_PLATFORM the branch sets, belongs to that branch's platform. The
    else branch after a Windows branch is the native one; any other branch
    (a fallback for systems the tool does not build for) is left out."""
    mapping, stack = {}, []  # per if: [platform of this branch, platforms seen]
    values = {}  # VEXLO_PLATFORM value -> platform
    patterns = []
    for line in text.split("\n"):
        line = line.split("#", 1)[0]
        m = _COMMAND.match(line)
        if m:
            command, condition = m.group(1), m.group(2)
            if command == "if":
                platform = _branch_platform(condition, values)
                stack.append([platform, {platform}])
            elif command == "elseif" and stack:
                stack[-1][0] = _branch_platform(condition, values)
                stack[-1][1].add(stack[-1][0])
            elif command == "else" and stack:
                seen = stack[-1][1]
                if "not-windows" in seen:
                    stack[-1][0] = WINDOWS
                elif WINDOWS in seen and NATIVE not in seen:
                    stack[-1][0] = NATIVE
                else:
                    stack[-1][0] = None
            elif command == "endif" and stack:
                stack.pop()
            continue
        platform = next((b[0] for b in reversed(stack) if b[0] is not None), None)
        if platform == "not-windows":
            platform = NATIVE
        value = _PLATFORM_VALUE.search(line)
        if value and stack:
            values[value.group(1)] = platform
        for path in _SOURCE.findall(line):
            if "${VEXLO_PLATFORM}" in path:
                patterns.append(path)
            elif platform is not None and stack:
                mapping[path] = platform
    for pattern in patterns:
        for value, platform in values.items():
            if platform is not None:
                mapping[pattern.replace("${VEXLO_PLATFORM}", value)] = platform
    return mapping


def read_platform_map(root):
    for name in MAPPING_FILES:
        path = os.path.join(root, name)
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                return parse_platform_map(f.read())
    return {}


_CONDITIONAL = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)$")


def platform_of_lines(source, path, mapping):
    """For each line of the source: where it is compiled, "windows" or
    "posix" only, or "common"."""
    default = mapping.get(path, COMMON)
    result, stack = [], []  # per #if: [this branch's platform or None, the #else's]
    for line in source.split("\n"):
        m = _CONDITIONAL.match(line)
        if m:
            directive, condition = m.group(1), m.group(2)
            if directive in ("if", "ifdef", "ifndef"):
                windows = re.search(r"\b_WIN(32|64)\b", condition)
                negated = directive == "ifndef" or re.search(r"!\s*defined\s*\(?\s*_WIN", condition)
                if windows and "&&" not in condition and "||" not in condition:
                    branch = NATIVE if negated else WINDOWS
                    stack.append([branch, WINDOWS if branch == NATIVE else NATIVE])
                else:
                    stack.append([None, None])
            elif directive == "elif" and stack:
                stack[-1] = [None, None]
            elif directive == "else" and stack:
                stack[-1][0] = stack[-1][1]
            elif directive == "endif" and stack:
                stack.pop()
        platform = default
        for branch, _ in stack:
            if branch:
                platform = branch
        result.append(platform)
    return result
