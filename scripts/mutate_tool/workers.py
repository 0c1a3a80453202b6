"""The workers: each builds and tests mutants in a copy of its own."""

import os
import queue
import sys
import threading
import time

from . import processes
from .builds import Target, sync_tree


def try_on_builds(m, builds, ready, log):
    """Tries a mutant, written into the worker's copy already, on each of
    its builds in turn. `ready` gives a build's target by its name. A build
    whose object code the mutant leaves as it was cannot tell it: it is
    neither built nor tested. The first build whose suite fails kills it;
    it is equivalent when no build's code changed. The seconds each build
    took go to m.seconds."""
    m.tested = []
    m.status, m.detail = "equivalent", ""
    for name in builds:
        t = ready(name)
        started = time.monotonic()
        settled = try_on_build(m, name, t, log)
        m.seconds[name] = time.monotonic() - started
        if settled:
            return


def try_on_build(m, name, t, log):
    """One build's turn: whether it settles the mutant's outcome."""
    if not t.build_objects(log):
        m.status = "unbuildable"
        return True
    if not t.code_changed():
        return False
    if not t.build(log):
        m.status = "unbuildable"
        return True
    m.tested.append(name)
    failed = t.test(log)
    if failed:
        m.status, m.detail = "killed", "%s: %s" % (name, failed)
        return True
    m.status = "survived"
    return False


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
                    m = self.jobs.get_nowait()
                except queue.Empty:
                    break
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
        try_on_builds(m, m.builds, self.ready, self.log)


class shared_state:
    """What the workers share: the journal of finished mutants."""

    def __init__(self, journal_path, keep):
        self.lock = threading.Lock()
        self.file = open(journal_path, "a" if keep else "w", encoding="utf-8")

    def journal(self, m):
        with self.lock:
            self.file.write("%s\t%s\t%s\t%s\n"
                            % (m.status, ",".join(m.tested) or "-", m.key, m.detail))
            self.file.flush()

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
