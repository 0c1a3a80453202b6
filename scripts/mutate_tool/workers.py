"""The workers: each builds and tests mutants in a copy of its own."""

import os
import queue
import sys
import threading
import time

from . import processes
from .builds import Target, object_hashes, sync_tree

class Worker(threading.Thread):
    """Builds and tests mutants from the queues it serves, one after the other.

    `queues` maps a platform to its queue of mutants, in the order the
    worker serves them; a target is configured and built the first time a
    mutant needs it."""

    def __init__(self, number, args, queues, results, shared):
        super().__init__(daemon=True)
        self.shared = shared
        self.number, self.args, self.queues, self.results = number, args, queues, results
        self.base = os.path.join(args.workdir, "w%d" % number)
        self.source_dir = os.path.join(self.base, "src")
        self.log = os.path.join(self.base, "log.txt")
        self.targets = {}
        self.mutated = None  # (path, original text) currently changed
        self.failure = None

    def toolchains(self, windows):
        return self.args.windows_toolchains if windows else [None]

    def ready(self, toolchain):
        """The target of a toolchain (None: native), configured, built and
        checked on the unchanged tree the first time it is asked for."""
        name = "native" if toolchain is None else os.path.basename(toolchain).split(".")[0]
        if name in self.targets:
            return self.targets[name]
        t = Target(name, self.source_dir, os.path.join(self.base, name), toolchain, self.args)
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
        t.baseline = object_hashes(t.build_dir)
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

    def next_mutant(self):
        """The next mutant of the queues this worker serves. A worker that
        serves the Windows queue waits for it while native mutants are still
        being tested: their survivors come to it."""
        while True:
            for platform, jobs in self.queues:
                try:
                    m = jobs.get_nowait()
                except queue.Empty:
                    continue
                with self.shared.lock:
                    self.shared.busy += 1
                return m
            serves_windows = any(platform == "windows" for platform, _ in self.queues)
            with self.shared.lock:
                idle = self.shared.busy == 0
            if not serves_windows or idle or self.shared.second_pass is None:
                return None
            time.sleep(0.5)

    def done_with(self, m):
        """Hands the mutant on: to the Windows queue when it is a native
        survivor of code that Windows compiles too, else to the report."""
        second = (self.shared.second_pass is not None and m.status == "survived"
                  and m.platform == "common" and not m.on_windows)
        if second:
            m.on_windows = True
            self.shared.second_pass.put(m)
        else:
            self.results.put(m)
            self.shared.journal(m)
        with self.shared.lock:
            self.shared.busy -= 1

    def run(self):
        try:
            os.makedirs(self.base, exist_ok=True)
            open(self.log, "w").close()
            sync_tree(self.args.snapshot, self.source_dir)
            while True:
                m = self.next_mutant()
                if m is None:
                    break
                try:
                    self.evaluate(m)
                except Exception:
                    # The mutant stays pending, and is no longer counted as
                    # being tested: the others do not wait for it.
                    m.status = "pending"
                    with self.shared.lock:
                        self.shared.busy -= 1
                    raise
                self.done_with(m)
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
        if m.on_windows and m.platform == "common":
            # A second chance for a native survivor: it stays one unless the
            # first Windows suite fails on it.
            for toolchain in self.toolchains(True)[:1]:
                t = self.ready(toolchain)
                if t.build(self.log) and object_hashes(t.build_dir) != t.baseline:
                    failed = t.test(self.log)
                    if failed:
                        m.status, m.detail = "killed", "%s: %s" % (t.name, failed)
                        return
            return
        m.status, m.detail = "equivalent", ""
        for toolchain in self.toolchains(m.on_windows):
            t = self.ready(toolchain)
            if not t.build(self.log):
                m.status = "unbuildable"
                return
            if object_hashes(t.build_dir) == t.baseline:
                continue  # no code changed in this build
            failed = t.test(self.log)
            if failed:
                m.status, m.detail = "killed", "%s: %s" % (t.name, failed)
                return
            m.status = "survived"




class shared_state:
    """What the workers share: the Windows queue for second passes, the
    count of mutants being tested, and the journal of finished ones."""

    def __init__(self, second_pass, journal_path, keep):
        self.lock = threading.Lock()
        self.busy = 0
        self.second_pass = second_pass
        self.file = open(journal_path, "a" if keep else "w", encoding="utf-8")

    def journal(self, m):
        with self.lock:
            self.file.write("%s\t%d\t%s\t%s\n" % (m.status, m.on_windows, m.key, m.detail))
            self.file.flush()

    def close(self):
        self.file.close()


def read_journal(path):
    """Key -> (status, detail, on_windows) of the mutants an earlier run finished."""
    found = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 4:
                    found[parts[2]] = (parts[0], parts[3], parts[1] == "1")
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
