"""Plants single-point faults in vexlo's sources and shows which ones no test notices.

Each mutant is one small change of one file of src/ or include/: a flipped
comparison, a changed constant, a deleted statement, a swapped or deleted
catch clause, a changed text or format. The tool tries every mutant on
each build that compiles its file, as that build's compile database says
(native, clang on libc++, 32- and 64-bit Windows under Wine), the cheapest
first: a build whose object code the mutant leaves unchanged is skipped,
the others are built and their suite run, up to the first that fails. A
mutant that makes a test fail is killed; one that survives is shown with
its diff.

A survivor that no test can catch (the change makes no difference anyone
could see) is listed in scripts/mutate.reasons under its cause (a function,
or a pattern of changes) with a one-line reason; the next run shows only
survivors without one. Mutants that do not compile are
dropped, and so are those whose object code is byte for byte the original's
in every build.

Usage: scripts/mutate [options] [FILE|DIR...]     (default: src include)
The exit status is 0 when every survivor has a reason.
"""

import argparse
import difflib
import os
import queue
import re
import sys
import time

from . import processes
from .builds import (BUILDS, NATIVE, Target, compiled_sources, copy_tree, preset_names,
                     tree_hash)
from .coverage import coverage_flags, make_coverage, save_coverage, saved_coverage
from .compile_db import builds_of
from .mutants import ALL_KINDS, collapse, mutants_of
from .reasons import ReasonsError, read_reasons, reason_for, stale_selectors
from .workers import Worker, batches, read_journal, run_workers, shared_state

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REASONS = os.path.join(ROOT, "scripts", "mutate.reasons")
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc")

def source_files(paths):
    """The source files that the paths name, relative to the root."""
    files = []
    for p in paths or ["src", "include"]:
        full = os.path.normpath(os.path.join(os.getcwd(), p))
        if not os.path.exists(full):
            full = os.path.normpath(os.path.join(ROOT, p))
        if os.path.isdir(full):
            for base, _, names in os.walk(full):
                files += [os.path.join(base, n) for n in names if n.endswith(SOURCE_SUFFIXES)]
        elif os.path.isfile(full):
            files.append(full)
        else:
            sys.exit("mutate: no such file or directory: %s" % p)
    relative = sorted({os.path.relpath(f, ROOT) for f in files})
    outside = [f for f in relative if f.startswith("..")]
    if outside:
        sys.exit("mutate: not in the source tree: %s" % ", ".join(outside))
    return relative


def native_coverage(args):
    """Which tests run which lines of the native build, made from the
    snapshot in the workdir's coverage/. --resume keeps it while the
    snapshot is the tree it was measured on: on another, its line numbers
    would point at other code."""
    base = os.path.join(args.workdir, "coverage")
    tree = tree_hash(args.snapshot)
    kept = saved_coverage(base, tree) if args.resume else None
    if kept is not None:
        return kept
    os.makedirs(base, exist_ok=True)
    log = os.path.join(base, "log.txt")
    open(log, "w").close()
    print("mutate: measuring which tests run which lines of the native build", flush=True)
    started = time.time()
    t = Target(NATIVE, args.snapshot, os.path.join(base, "build"), args)
    if not (t.configure(log, coverage_flags(base, log)) and t.build(log, jobs=4)):
        raise RuntimeError("the coverage build does not build: see %s" % log)
    for base_dir, _, names in os.walk(t.build_dir):
        for n in names:
            if n.endswith(".gcda"):
                os.remove(os.path.join(base_dir, n))
    coverage = make_coverage(t, base, log, parallel=max(1, min(args.jobs, 4)))
    save_coverage(base, tree, coverage)
    print("mutate: coverage of %d tests in %.0f s; %d of them lose counts in dying processes"
          % (len({x for ls in coverage.lines.values() for ts in ls.values() for x in ts}),
             time.time() - started, len(coverage.incomplete)), flush=True)
    return coverage


def diff_of(m, original):
    lines = difflib.unified_diff(original.splitlines(True), m.apply(original).splitlines(True),
                                 "a/" + m.path, "b/" + m.path, n=1)
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Survivors are printed with their key and diff. To accept one, add its key line "
               "to scripts/mutate.reasons, or a line that selects it and its kin (\"<...>\" stands for "
               "any text), with an indented \"why: ...\" line below.")
    parser.add_argument("paths", nargs="*", help="files or directories to mutate (src include)")
    parser.add_argument("-j", "--jobs", type=int, default=4,
                        help="mutants built and tested at once (4)")
    parser.add_argument("--build-jobs", type=int, default=1, help="compile jobs per mutant (1)")
    parser.add_argument("--test-jobs", type=int, default=2, help="ctest jobs per mutant (2)")
    parser.add_argument("--timeout", type=int, default=60,
                        help="seconds for a test that sets no time limit of its own (60); a "
                             "test out of time is run once more with four times as long")
    parser.add_argument("--suite-timeout", type=int, default=900,
                        help="seconds for one suite run; more counts as killed (900)")
    parser.add_argument("--exclude", default="consumer",
                        help="ctest labels left out, a regular expression (consumer: "
                             "they only build programs); '' runs everything")
    parser.add_argument("--configure", action="append", default=[], metavar="ARG",
                        help="an argument for configuring the native build, for instance "
                             "--configure=-DVEXLO_SANITIZE=address,undefined "
                             "--configure=-DCMAKE_CXX_COMPILER=clang++-14 (with a --workdir of "
                             "its own)")
    parser.add_argument("--no-coverage", action="store_true",
                        help="run the whole native suite on every mutant, not only the tests "
                             "that run its lines in a coverage build")
    parser.add_argument("--full", action="store_true",
                        help="run the whole suite on each mutant, not only up to the first failure")
    parser.add_argument("--kinds", default=",".join(sorted(ALL_KINDS)),
                        help="kinds of mutants to plant (all of them)")
    parser.add_argument("--grep", help="only the mutants whose key matches this regular expression")
    parser.add_argument("--keys", metavar="FILE",
                        help="only the mutants whose keys the file lists, one a line (the "
                             "survivors of an earlier run, say)")
    parser.add_argument("--builds", default=",".join(BUILDS),
                        help="the configure presets a mutant is tried on, in this order, "
                             "comma-separated (%s)" % ",".join(BUILDS))
    parser.add_argument("--workdir", default=os.path.join(ROOT, "build", "mutate"),
                        help="where the workers' copies and builds go (build/mutate)")
    parser.add_argument("--reasons", default=REASONS, help="the reasons file (scripts/mutate.reasons)")
    parser.add_argument("--resume", action="store_true",
                        help="keep the outcomes that an earlier run with the same --workdir "
                             "wrote to its journal.txt, and test only the rest")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--all", action="store_true",
                        help="show survivors that have a reason as well")
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    builds = [b for b in args.builds.split(",") if b]
    unknown = sorted(set(builds) - set(preset_names(ROOT)))
    if not builds or unknown:
        parser.error("--builds: no such configure presets: %s"
                     % (", ".join(unknown) or "none given"))
    kinds = set(args.kinds.split(","))
    if not kinds <= ALL_KINDS:
        parser.error("unknown kinds: %s" % ", ".join(sorted(kinds - ALL_KINDS)))

    files = source_files(args.paths)
    # Every worker starts from this one copy, which the mutants are made from:
    # edits to the working tree during a run do not reach it.
    args.workdir = os.path.abspath(args.workdir)
    args.snapshot = os.path.join(args.workdir, "snapshot")
    processes.install()
    copy_tree(ROOT, args.snapshot)
    print("mutate: configuring %s to read what each compiles" % ", ".join(builds), flush=True)
    try:
        compiled = compiled_sources(args.snapshot, args.workdir, builds, args)
    except RuntimeError as e:
        sys.exit("mutate: %s" % e)
    mutants, originals, uncompiled = [], {}, []
    for path in files:
        with open(os.path.join(args.snapshot, path), encoding="utf-8") as f:
            originals[path] = f.read()
        on = builds_of(path, compiled)
        if not on:
            uncompiled.append(path)
            continue
        for m in mutants_of(path, originals[path]):
            if m.kind in kinds:
                m.builds = on
                mutants.append(m)
    if args.grep:
        mutants = [m for m in mutants if re.search(args.grep, m.key)]
    if args.keys:
        with open(args.keys, encoding="utf-8") as f:
            wanted = {collapse(line) for line in f if line.strip()}
        mutants = [m for m in mutants if m.key in wanted]
    if uncompiled:
        print("mutate: no build compiles these, left out: %s" % ", ".join(uncompiled))
    try:
        reasons = read_reasons(args.reasons)
    except ReasonsError as e:
        sys.exit("mutate: %s" % e)

    if args.list:
        for m in mutants:
            print("%s:%d: [%s, %s] %s" % (m.path, m.line, m.kind, " ".join(m.builds), m.key))
        for b in builds:
            on = [m for m in mutants if b in m.builds]
            print("mutate: %s compiles %d of them in %d files (headers: if its units include them)"
                  % (b, len(on), len({m.path for m in on})))
        print("mutate: %d mutants in %d files" % (len(mutants), len(files) - len(uncompiled)))
        return 0
    if not mutants:
        print("mutate: no mutants")
        return 0

    journal_path = os.path.join(args.workdir, "journal.txt")
    earlier = read_journal(journal_path) if args.resume else {}
    jobs = queue.Queue()
    todo = []
    for m in sorted(mutants, key=lambda m: (m.path, m.start)):
        if m.key in earlier:
            m.status, m.detail, m.tested = earlier[m.key]
            continue
        todo.append(m)
    for batch in batches(todo):
        jobs.put(batch)
    left = len(todo)
    coverage = None
    if NATIVE in builds and not args.no_coverage and not args.configure:
        try:
            coverage = native_coverage(args)
        except (RuntimeError, OSError, processes.Ended) as e:
            sys.exit("mutate: %s" % e)
    shared = shared_state(journal_path, args.resume, coverage)
    count_workers = max(1, min(args.jobs, left))
    print("mutate: %d mutants in %d files%s, %d workers in %s"
          % (len(mutants), len(files) - len(uncompiled),
             " (%d from the journal)" % (len(mutants) - left) if args.resume else "",
             count_workers, args.workdir), flush=True)
    started = time.time()
    workers = [Worker(n, args, jobs, queue.Queue(), shared) for n in range(count_workers)]
    try:
        complete = run_workers(workers, left)
    except SystemExit:  # a signal: the mutants under test have no outcome
        print("\nmutate: stopped; %s keeps the finished mutants and --resume tests the rest"
              % journal_path, file=sys.stderr, flush=True)
        raise
    shared.close()

    survivors = [m for m in mutants if m.status == "survived"]
    why = {m.key: reason_for(reasons, m.key) for m in survivors}
    new = [m for m in survivors if why[m.key] is None]
    explained = [m for m in survivors if why[m.key] is not None]
    for m in (survivors if args.all else new):
        print("\nsurvivor: %s:%d (%s; survived on %s%s)"
              % (m.path, m.line, m.kind, ", ".join(m.tested) or "-",
                 "; " + m.detail if m.detail else ""))
        print(m.key)
        if why[m.key] is not None:
            print("    why: " + why[m.key].why)
        print(diff_of(m, originals[m.path]), end="")

    # A selecting line of the reasons is stale when the mutants it selects
    # were run and none survived, or, in a run over all kinds of its whole
    # file, when it selects none.
    whole_files = (set() if args.grep or args.keys or kinds != ALL_KINDS
                   else set(files) - set(uncompiled))
    stale = stale_selectors(reasons, mutants, whole_files)
    for s in stale:
        print("\nstale reason (no such survivor now): %s:%d: %s" % (args.reasons, s.line, s.text))

    count = lambda s: sum(1 for m in mutants if m.status == s)
    print("\nmutate: %d mutants in %d files (%.0f s): %d killed, %d survived (%d with a reason, "
          "%d without), %d equivalent (same object code in every build), %d did not build; "
          "%d stale reasons"
          % (len(mutants), len(files) - len(uncompiled), time.time() - started, count("killed"),
             len(survivors),
             len(explained), len(new), count("equivalent"), count("unbuildable"), len(stale)))
    for b in builds:
        timed = [m.seconds[b] for m in mutants if b in m.seconds]
        suites = sum(1 for m in mutants if b in m.seconds and b in m.tested)
        if timed:
            print("mutate: %s: %d mutants, %.0f s each (%d of them built and tested)"
                  % (b, len(timed), sum(timed) / len(timed), suites))
    if count("pending"):
        print("mutate: %d mutants not run: a worker failed (see above)" % count("pending"))
    with open(os.path.join(args.workdir, "results.txt"), "w") as f:
        for m in mutants:
            f.write("%s\t%s\t%s\t%s\n" % (m.status, ",".join(m.tested) or "-", m.key, m.detail))
    return 2 if not complete else 1 if new else 0


if __name__ == "__main__":
    sys.exit(main())
