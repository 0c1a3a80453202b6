"""The workers: each builds and tests mutants in a copy of its own."""

import os
import queue
import re
import sys
import threading
import time

from . import processes
from .builds import NATIVE, Target, sync_tree
from .compile_db import HEADER_SUFFIXES
from .coverage import in_constant_function, selection
from .mutants import line_of


def whole_suite(m, name):
    return [None]


def try_on_builds(m, builds, ready, log, plan=whole_suite):
    """Tries a mutant, written into the worker's copy already, on each of
    its builds in turn. `ready` gives a build's target by its name, and
    `plan` the test runs it takes there (test_plan). A build whose object
    code the mutant leaves as it was cannot tell it: it is neither built
    nor tested. The first build whose suite fails kills it; it is
    equivalent when no build's code changed. The seconds each build took
    go to m.seconds."""
    m.tested = []
    m.uncovered = []
    m.killers = []
    m.status, m.detail = "equivalent", ""
    for name in builds:
        t = ready(name)
        started = time.monotonic()
        settled = try_on_build(m, name, t, log, plan(m, name))
        m.seconds[name] = time.monotonic() - started
        if settled:
            return
    if m.uncovered and m.status == "survived":
        m.detail = "not covered in %s" % ", ".join(m.uncovered)


def try_on_build(m, name, t, log, runs):
    """One build's turn: whether it settles the mutant's outcome. `runs`
    are the test selections to run in turn (None: the whole suite); none
    at all when no test runs the mutant's lines, so that it survives
    there unbuilt."""
    if not t.build_objects(log):
        m.status = "unbuildable"
        return True
    if not t.code_changed():
        return False
    if not runs:
        m.uncovered.append(name)
        m.status = "survived"
        return False
    if not t.build(log):
        m.status = "unbuildable"
        return True
    m.tested.append(name)
    for only in runs:
        failed = t.test(log, only)
        if failed:
            m.status, m.detail = "killed", "%s: %s" % (name, failed)
            m.killers = [n for n in failed.split(", ") if re.fullmatch(r"[\w.+-]+", n)]
            return True
    m.status = "survived"
    return False


def test_plan(selected, killers):
    """The test runs for a mutant in one build, in order: `selected` is the
    tests that may notice it (None: the whole suite; empty: none), and
    `killers` the tests that killed earlier mutants of its function, which
    run first, since they are the likeliest to kill it too."""
    if selected is not None and not selected:
        return []
    first = set(killers) if selected is None else set(killers) & selected
    if not first:
        return [selected]
    rest = None if selected is None else selected - first
    return [first, rest] if rest is None or rest else [first]


class Worker(threading.Thread):
    """Builds and tests mutants from the shared queue, one after the other;
    a build is configured, built and tested the first time a mutant needs
    it."""

    def __init__(self, number, args, jobs, results, shared):
        super().__init__(daemon=True)
        self.shared = shared
        self.number, self.args, self.jobs, self.results = number, args, jobs, results
        self.base = os.path.join(args.workdir, "w%d" % number)
        self.source_dir = os.path.join(self.base, "src")
        self.log = os.path.join(self.base, "log.txt")
        self.targets = {}
        self.mutated = None  # (path, original text) currently changed
        self.failure = None

    def ready(self, name):
        """The target of a build, configured, built and checked on the
        unchanged tree the first time it is asked for."""
        if name in self.targets:
            return self.targets[name]
        t = Target(name, self.source_dir, os.path.join(self.base, name), self.args)
        mutant = None
        if self.mutated:  # the baseline is the unchanged tree
            path = os.path.join(self.source_dir, self.mutated[0])
            with open(path, encoding="utf-8") as f:
                mutant = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(self.mutated[1])
        if not (t.configure(self.log) and t.build(self.log)):
            raise RuntimeError("the unchanged tree does not build (%s): see %s" % (name, self.log))
        failed = t.test(self.log) and t.test(self.log)  # once more before giving up
        if failed:
            raise RuntimeError("the unchanged tree fails its %s suite (%s): see %s"
                               % (name, failed, self.log))
        t.take_baseline()
        t.read_costs()
        if mutant is not None:
            with open(os.path.join(self.source_dir, self.mutated[0]), "w", encoding="utf-8") as f:
                f.write(mutant)
        self.targets[name] = t
        return t

    def restore(self):
        if self.mutated:
            path, original = self.mutated
            with open(os.path.join(self.source_dir, path), "w", encoding="utf-8") as f:
                f.write(original)
            self.mutated = None

    def run(self):
        try:
            os.makedirs(self.base, exist_ok=True)
            open(self.log, "w").close()
            sync_tree(self.args.snapshot, self.source_dir)
            while True:
                try:
                    batch = self.jobs.get_nowait()
                except queue.Empty:
                    break
                for m in batch:
                    try:
                        self.evaluate(m)
                    except Exception:
                        m.status = "pending"
                        raise
                    self.results.put(m)
                    self.shared.journal(m)
            self.restore()
        except processes.Ended:
            pass  # the tool ends: its mutant stays pending, which is no failure
        except Exception as e:  # the run goes on with the other workers
            self.failure = e
            print("\nmutate: worker %d stopped: %s" % (self.number, e), file=sys.stderr, flush=True)

    def evaluate(self, m):
        path = os.path.join(self.source_dir, m.path)
        if self.mutated and self.mutated[0] != m.path:
            self.restore()
        if not self.mutated:
            with open(path, encoding="utf-8") as f:
                self.mutated = (m.path, f.read())
        with open(path, "w", encoding="utf-8") as f:
            f.write(m.apply(self.mutated[1]))
        with open(self.log, "a") as f:
            f.write("\n=== %s\n" % m.key)
        try_on_builds(m, m.builds, self.ready, self.log, self.plan)
        if m.killers:
            self.shared.killed(m, m.killers)

    def plan(self, m, name):
        """The test runs of a mutant in a build: in the native build, only
        the tests that run its lines, when the run has coverage."""
        selected = None
        coverage = self.shared.coverage
        if name == NATIVE and coverage is not None:
            original = self.mutated[1]
            last = line_of(original, max(m.start, m.end - 1))
            selected = selection(coverage, m.path, m.line, last,
                                 in_constant_function(original, m.line))
        return test_plan(selected, self.shared.killers_of(m))


HEADER_BATCH = 8


def batches(mutants):
    """The mutants in the lots that a worker takes at once, in order. A
    header's mutants go in lots of a few, first: each of them rebuilds
    every unit that includes the header, and so does putting the header
    back, which a lot does once instead of once per mutant. The first
    lots are the longest, so that none is left alone at the end."""
    headers, others = [], []
    for m in mutants:
        if not m.path.endswith(HEADER_SUFFIXES):
            others.append([m])
        elif headers and headers[-1][0].path == m.path and len(headers[-1]) < HEADER_BATCH:
            headers[-1].append(m)
        else:
            headers.append([m])
    return headers + others


class shared_state:
    """What the workers share: the journal of finished mutants."""

    def __init__(self, journal_path, keep, coverage=None):
        self.lock = threading.Lock()
        self.coverage = coverage  # of the native build, or None
        self.killers = {}  # (path, function) -> the tests that killed its mutants
        self.file = open(journal_path, "a" if keep else "w", encoding="utf-8")

    def journal(self, m):
        with self.lock:
            self.file.write("%s\t%s\t%s\t%s\n"
                            % (m.status, ",".join(m.tested) or "-", m.key, m.detail))
            self.file.flush()

    def killed(self, m, tests):
        with self.lock:
            self.killers.setdefault((m.path, m.function), set()).update(tests)

    def killers_of(self, m):
        with self.lock:
            return set(self.killers.get((m.path, m.function), ()))

    def close(self):
        self.file.close()


def read_journal(path):
    """Key -> (status, detail, builds tested on) of the mutants an earlier
    run finished."""
    found = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 4:
                    tested = [] if parts[1] == "-" else parts[1].split(",")
                    found[parts[2]] = (parts[0], parts[3], tested)
    return found


def run_workers(workers, total):
    """Runs the workers to the end, printing a mark per mutant; false when a
    worker failed before its mutants were done."""
    for w in workers:
        w.start()
    done = 0
    while done < total:
        results = [w.results for w in workers]
        got = False
        for r in results:
            try:
                m = r.get_nowait()
            except queue.Empty:
                continue
            got = True
            done += 1
            mark = {"killed": ".", "survived": "S", "equivalent": "=", "unbuildable": "x"}[m.status]
            print(mark, end="" if done % 60 else "\n", flush=True)
        if not got:
            if all(not w.is_alive() for w in workers) and all(r.empty() for r in results):
                break
            time.sleep(0.5)
    print()
    for w in workers:
        w.join()
        if w.failure:
            print("mutate: %s" % w.failure, file=sys.stderr)
    return done == total or not any(w.failure for w in workers)
