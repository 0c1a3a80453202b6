"""Which tests run which lines of the native build: gcc's own coverage,
made once per run, one test at a time, so that a mutant is tested only by
the tests that could notice it.

Every test runs alone with GCOV_PREFIX of its own, so its processes (its
children too: they inherit the environment) write their counts apart;
gcov's JSON then says, for every line that has code, whether the test ran
it. In this build _exit and _Exit write the counts too (exit_flush.c).
A process that ends without writing them (a signal, abort, a raw exit
system call) would hide what it ran: a library preloaded into every process of
the run (exit_marks.c) marks each start and each normal end, and a test
with a program of the build that started and never ended normally is
"incomplete": it is run on every mutant of the sources that program has
in it.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess

from . import processes
from .compile_db import HEADER_SUFFIXES

HERE = os.path.dirname(os.path.abspath(__file__))
MARKS_SOURCE = os.path.join(HERE, "exit_marks.c")
FLUSH_SOURCE = os.path.join(HERE, "exit_flush.c")


def coverage_flags(workdir, log):
    """The configure arguments of the coverage build: gcc's coverage, with
    exit_flush.c in every link, so that _exit and _Exit write the counts too."""
    flush = os.path.join(workdir, "exit_flush.o")
    with open(log, "a") as f:
        if processes.run(["cc", "-c", "-fPIC", "-O2", "-o", flush, FLUSH_SOURCE], f) != 0:
            raise RuntimeError("exit_flush.c does not build: see %s" % log)
    link = "--coverage -Wl,--wrap=_exit,--wrap=_Exit %s" % flush
    return ["-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG --coverage",
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG --coverage",
            "-DCMAKE_EXE_LINKER_FLAGS=" + link, "-DCMAKE_SHARED_LINKER_FLAGS=" + link,
            "-DCMAKE_MODULE_LINKER_FLAGS=" + link]


class Coverage:
    """lines: path -> line -> the tests that ran it (empty: none did), for
    the lines that have code; incomplete: test -> the sources of its
    programs that ended without their counts (None for any source)."""

    def __init__(self, lines=None, incomplete=None):
        self.lines = lines or {}
        self.incomplete = incomplete or {}

    def to_json(self):
        return json.dumps({"lines": {p: {str(n): sorted(t) for n, t in ls.items()}
                                     for p, ls in self.lines.items()},
                           "incomplete": {t: None if s is None else sorted(s)
                                          for t, s in self.incomplete.items()}})

    @staticmethod
    def from_json(text):
        data = json.loads(text)
        return Coverage({p: {int(n): set(t) for n, t in ls.items()}
                         for p, ls in data["lines"].items()},
                        {t: None if s is None else set(s) for t, s in data["incomplete"].items()})


def save_coverage(directory, tree, coverage):
    """Keeps the coverage in `directory`, with the hash of the tree it was
    measured on."""
    with open(os.path.join(directory, "coverage.json"), "w", encoding="utf-8") as f:
        f.write(coverage.to_json())
    with open(os.path.join(directory, "tree.txt"), "w", encoding="utf-8") as f:
        f.write(tree + "\n")


def saved_coverage(directory, tree):
    """The coverage kept in `directory` if it was measured on this tree,
    else None: on another tree its line numbers point at other code."""
    try:
        with open(os.path.join(directory, "tree.txt"), encoding="utf-8") as f:
            if f.read().strip() != tree:
                return None
        with open(os.path.join(directory, "coverage.json"), encoding="utf-8") as f:
            return Coverage.from_json(f.read())
    except FileNotFoundError:
        return None


def read_gcov_json(text, root, expected=None):
    """path relative to `root` -> line -> count, from gcov's --json-format
    --stdout output (one document per file it read). Lines of files
    outside the tree (the standard library's) are left out. Raises
    ValueError when the output is cut, or holds other than `expected`
    documents when given."""
    found = {}
    decoder = json.JSONDecoder()
    at = 0
    documents = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            if expected is not None and documents != expected:
                raise ValueError("%d of gcov's %d documents" % (documents, expected))
            return found
        documents += 1
        document, at = decoder.raw_decode(text, at)
        cwd = document.get("current_working_directory", "")
        for f in document.get("files", []):
            relative = os.path.relpath(os.path.normpath(os.path.join(cwd, f["file"])), root)
            if relative.startswith(os.pardir + os.sep):
                continue
            lines = found.setdefault(relative, {})
            for line in f.get("lines", []):
                n = line["line_number"]
                lines[n] = lines.get(n, 0) + line["count"]


def add_test(coverage, test, counts):
    """Adds one test's counts (read_gcov_json's result)."""
    for path, lines in counts.items():
        known = coverage.lines.setdefault(path, {})
        for n, count in lines.items():
            tests = known.setdefault(n, set())
            if count > 0:
                tests.add(test)


def unfinished_programs(marks_dir, programs_dir):
    """The programs under `programs_dir` that started in some process and
    never reached a normal end there (an exec into another program is an
    end: gcc's code writes its counts before it)."""
    found = set()
    if not os.path.isdir(marks_dir):
        return found
    for name in os.listdir(marks_dir):
        with open(os.path.join(marks_dir, name), errors="replace") as f:
            marks = [line.rstrip("\n").split(" ", 1) for line in f if " " in line]
        for i, (what, program) in enumerate(marks):
            if what == "start" and i + 1 == len(marks) and within(program, programs_dir):
                found.add(program)
    return found


def within(path, directory):
    return not os.path.relpath(path, directory).startswith(os.pardir)


def selection(coverage, path, first, last, constant=False):
    """The tests that a mutant of lines first..last of `path` needs: None
    for the whole suite (no line of it has code of its own in the
    coverage build, or it lies in a constant expression's function, which
    the compiler may run at build time for any test), else the set of
    tests that ran one of its lines, with the incomplete tests whose
    programs hold the file. An empty set: no test runs it."""
    lines = coverage.lines.get(path, {})
    recorded = [n for n in range(first, last + 1) if n in lines]
    if constant or not recorded:
        return None
    tests = set()
    for n in recorded:
        tests |= lines[n]
    header = path.endswith(HEADER_SUFFIXES)  # in any program that includes it
    for test, sources in coverage.incomplete.items():
        if sources is None or header or path in sources:
            tests.add(test)
    return tests


CONSTANT = re.compile(r"\b(constexpr|consteval)\b")


def plain_constant(text):
    """A constant's declaration with no call nor body in it (static
    constexpr char name[] = "..."): it holds no code that runs."""
    return text.rstrip().endswith(";") and not any(c in text for c in "({")


def in_constant_function(source, line):
    """Whether `line` (1-based) may lie in a constexpr function (or a
    lambda, which can be one): the text from the last line that starts a
    top-level declaration (at the first column) down to it names constexpr
    or consteval, other than in a plain constant. Errs towards yes."""
    lines = source.split("\n")[:line]
    for i in range(len(lines) - 1, -1, -1):
        text = lines[i]
        if CONSTANT.search(text) and not (i < len(lines) - 1 and plain_constant(text)):
            return True
        if text[:1] and not text[:1].isspace() and text[:1] not in "}#/":
            return False
    return False


def gcda_paths(program):
    """The counts files that a program and the build's libraries it needs
    write: gcc puts each object's path in the binary."""
    paths = set()
    with open(program, "rb") as f:
        data = f.read()
    for p in re.findall(rb"(/[^\0\n]*?\.gcda)\0", data):
        paths.add(p.decode(errors="replace"))
    return paths


def needed_libraries(program, build_dir):
    out = processes.capture(["ldd", program]).decode(errors="replace")
    found = re.findall(r"=>\s*(\S+)", out)
    return [p for p in found if within(os.path.realpath(p), build_dir)]


def sources_of_program(program, build_dir, object_sources):
    """The sources (relative) whose objects a program holds, its build's
    shared libraries included; None when it cannot be told."""
    try:
        gcda = gcda_paths(program)
        for lib in needed_libraries(program, build_dir):
            gcda |= gcda_paths(lib)
    except (OSError, subprocess.CalledProcessError):
        return None
    sources = set()
    for p in gcda:
        source = object_sources.get(p[: -len(".gcda")] + ".o")
        if source:
            sources.add(source)
    return sources


def list_tests(build_dir, exclude):
    command = ["ctest", "--test-dir", build_dir, "-N", "-E", "^mutate_tool$"]
    if exclude:
        command += ["-LE", exclude]
    out = processes.capture(command).decode(errors="replace")
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", out, re.M)


def make_coverage(target, workdir, log, parallel=4):
    """Builds the coverage build (a Target configured with --coverage and
    built) and runs each test alone; returns the Coverage, or raises
    RuntimeError naming the log."""
    root = target.source_dir
    build_dir = target.build_dir
    runs = os.path.join(workdir, "runs")
    if os.path.isdir(runs):
        shutil.rmtree(runs)
    os.makedirs(runs)
    marks_library = os.path.join(workdir, "exit_marks.so")
    with open(log, "a") as f:
        if processes.run(["cc", "-shared", "-fPIC", "-O2", "-o", marks_library, MARKS_SOURCE],
                         f) != 0:
            raise RuntimeError("exit_marks.c does not build: see %s" % log)
    tests = list_tests(build_dir, target.args.exclude)
    if not tests:
        raise RuntimeError("the coverage build lists no tests: see %s" % log)
    object_sources = {}
    for u in target.units:
        relative = os.path.relpath(u.source, root)
        if not relative.startswith(os.pardir):
            object_sources[u.output] = relative
    coverage = Coverage()

    def one(number, test):
        for attempt in range(2):
            found = run_alone(number, test, attempt)
            if found is not None:
                return found
        # Its counts say nothing sure: it runs on every mutant.
        return test, {}, None

    def run_alone(number, test, attempt):
        here = os.path.join(runs, "%d.%d" % (number, attempt))
        counts_dir, marks_dir = os.path.join(here, "counts"), os.path.join(here, "marks")
        os.makedirs(counts_dir)
        os.makedirs(marks_dir)
        env = dict(target.env, GCOV_PREFIX=counts_dir, GCOV_PREFIX_STRIP="0",
                   VEXLO_MUTATE_MARKS=marks_dir, LD_PRELOAD=marks_library)
        test_log = os.path.join(here, "log.txt")
        with open(test_log, "w") as f:
            command = ["ctest", "--test-dir", build_dir, "-R", "^%s$" % re.escape(test),
                       "--timeout", str(target.args.timeout), "--output-on-failure"]
            status = processes.run(command, f, env=env, timeout=target.args.suite_timeout)
        if status != 0:
            return None
        gcda = []
        for base, _, names in os.walk(counts_dir):
            for n in names:
                if n.endswith(".gcda"):
                    p = os.path.join(base, n)
                    original = p[len(counts_dir):]
                    gcno = original[: -len(".gcda")] + ".gcno"
                    if os.path.exists(gcno):
                        shutil.copy(gcno, p[: -len(".gcda")] + ".gcno")
                        gcda.append(p)
        text = ""
        try:
            if gcda:
                # Started as the tool's command, so that no worker's reaper
                # takes it for an orphan and kills it halfway.
                text = processes.capture(["gcov", "--json-format", "--stdout"] + gcda).decode(
                    errors="replace")
            counts = read_gcov_json(text, root, len(gcda))
        except (ValueError, subprocess.CalledProcessError) as e:
            with open(test_log, "a") as f:
                f.write("mutate: gcov's output does not read: %s\n" % e)
            return None
        return test, counts, unfinished_programs(marks_dir, build_dir)

    with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
        for test, counts, unfinished in pool.map(one, range(len(tests)), tests):
            add_test(coverage, test, counts)
            if unfinished is None:
                coverage.incomplete[test] = None
            elif unfinished:
                sources = set()
                for program in unfinished:
                    held = sources_of_program(program, build_dir, object_sources)
                    if held is None:
                        sources = None
                        break
                    sources |= held
                coverage.incomplete[test] = sources
    # A process that dropped GCOV_PREFIX writes beside the objects.
    stray = [os.path.join(b, n) for b, _, ns in os.walk(build_dir) for n in ns
             if n.endswith(".gcda")]
    if stray:
        raise RuntimeError("a test's process wrote coverage without GCOV_PREFIX (%s): its "
                           "environment was not inherited" % stray[0])
    return coverage
