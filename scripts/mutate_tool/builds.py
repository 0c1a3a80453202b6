"""The builds of a worker's source copy, and their test runs."""

import hashlib
import json
import os
import re
import shutil
import threading
import time

from . import processes
from .compile_db import read_database, sources_in

# The variables of the user's environment that change what the tested
# programs do, which no test run may inherit: the test scripts' own list.
CHILD_COMMAND = "tests/support/child_command.cmake"


def cleared_variables(text):
    """The names that child_command.cmake's vexlo_child_cleared_variables holds."""
    m = re.search(r"\bset\(\s*vexlo_child_cleared_variables\s+([^)]*)\)", text)
    if not m:
        raise ValueError("%s names no vexlo_child_cleared_variables" % CHILD_COMMAND)
    return m.group(1).split()


def read_cleared_variables(root):
    with open(os.path.join(root, CHILD_COMMAND), encoding="utf-8") as f:
        return cleared_variables(f.read())


# The builds a mutant is tried on, each a configure preset of the tree, in
# the order they are tried: the cheapest suite first (the native one), the
# suites under Wine last.
BUILDS = ("native", "clang-libc++", "win32", "win64")
NATIVE = "native"  # the build that --configure arguments are for


def preset_names(root, presets_text=None):
    """The names of the tree's configure presets."""
    if presets_text is None:
        with open(os.path.join(root, "CMakePresets.json"), encoding="utf-8") as f:
            presets_text = f.read()
    return [p["name"] for p in json.loads(presets_text).get("configurePresets", [])
            if not p.get("hidden")]


def tracked_files(root):
    out = processes.capture(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"])
    return [f for f in out.decode().split("\0") if f and os.path.isfile(os.path.join(root, f))]


def copy_tree(root, destination):
    """The working tree as it stands, uncommitted changes included."""
    if os.path.isdir(destination):
        shutil.rmtree(destination)
    for f in tracked_files(root):
        target = os.path.join(destination, f)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(root, f), target)



def tree_hash(root):
    """A hash of every file under `root`, by path and content."""
    h = hashlib.sha1()
    for base, dirs, names in os.walk(root):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(base, n)
            h.update(os.path.relpath(path, root).encode() + b"\0")
            with open(path, "rb") as f:
                h.update(hashlib.sha1(f.read()).digest())
    return h.hexdigest()


def sync_tree(source, destination):
    """Makes `destination` a copy of `source`, writing only the files that
    differ, with fresh times: a build left there by an earlier run rebuilds
    what changed (a mutant that run left behind included) and nothing else."""
    wanted = set()
    for base, _, names in os.walk(source):
        for n in names:
            relative = os.path.relpath(os.path.join(base, n), source)
            wanted.add(relative)
            target = os.path.join(destination, relative)
            with open(os.path.join(source, relative), "rb") as f:
                content = f.read()
            if os.path.isfile(target):
                with open(target, "rb") as f:
                    if f.read() == content:
                        continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(content)
            shutil.copymode(os.path.join(source, relative), target)
    for base, _, names in os.walk(destination):
        for n in names:
            if os.path.relpath(os.path.join(base, n), destination) not in wanted:
                os.remove(os.path.join(base, n))


def object_hashes(paths):
    """Object file -> hash of its content; None for one not built."""
    hashes = {}
    for p in paths:
        try:
            with open(p, "rb") as f:
                hashes[p] = hashlib.sha1(f.read()).hexdigest()
        except FileNotFoundError:
            hashes[p] = None
    return hashes


def code_hash(objcopy, path, scratch):
    """The hash of an object's code: of the object without its debug
    information, which a line moved by a mutant changes. None when the
    object cannot be read that way."""
    with open(os.devnull, "w") as quiet:
        if processes.run([objcopy, "--strip-debug", path, scratch], quiet) != 0:
            return None
    with open(scratch, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def cache_entry(build_dir, name):
    """A variable's value in a configured build's CMakeCache.txt, or None."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    return None


class Target:
    """One configured build of a worker's source copy, made as the preset
    of its name makes it."""

    def __init__(self, name, source_dir, build_dir, args):
        self.name, self.source_dir, self.build_dir = name, source_dir, build_dir
        self.args = args
        self.units = []  # its compile database
        self.objects = []  # the object files that the database names
        self.baseline = None  # object -> hash on the unchanged tree
        self.baseline_code = None  # object -> code_hash on the unchanged tree
        self.objcopy = "objcopy"  # the build's own once configured, for code_hash
        self.costs = {}  # test name -> seconds on the unchanged tree, once it ran
        self.last_passed = {}  # test name -> seconds, of the last ctest run's passed tests
        # A Windows build's wine-run gives its Wine prefix the build's
        # architecture: nothing about Wine is set here.
        cleared = read_cleared_variables(source_dir)
        self.env = {k: v for k, v in os.environ.items() if k not in cleared}

    def run(self, command, log, timeout=None, shown=None):
        """The command's status. One whose status a wait outside the tool
        took is run again: it is a build or a suite, which gives the same.
        The log shows the command, or `shown` for it."""
        with open(log, "a") as f:
            for _ in range(3):
                f.write("$ %s\n" % (shown or " ".join(command)))
                f.flush()
                started = time.monotonic()
                status = processes.run(command, f, env=self.env, timeout=timeout)
                f.write("mutate: %.1f s\n" % (time.monotonic() - started))
                if status != processes.LOST:
                    return status
                f.write("mutate: its exit status was taken by another wait: run again\n")
        raise RuntimeError("the exit status of %s was taken by another wait three times: see %s"
                           % (command[0], log))

    def configure(self, log, extra=()):
        """Configures the build and reads which objects it makes from its
        compile database. The build type's debug information is left out;
        what the lists add (the Windows builds', for Wine) code_hash skips."""
        command = ["cmake", "-S", self.source_dir, "-B", self.build_dir, "--preset", self.name,
                   "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                   "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG",
                   "-DVEXLO_BUILD_BENCHMARKS=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                   # A program that loads the library finds the mutant in
                   # it at run time: relinking it would only cost time.
                   "-DCMAKE_LINK_DEPENDS_NO_SHARED=ON"]
        if self.name == NATIVE:
            command += self.args.configure
        command += list(extra)
        if self.run(command, log) != 0:
            return False
        self.units = read_database(self.build_dir)
        self.objects = sorted({u.output for u in self.units})
        self.objcopy = cache_entry(self.build_dir, "CMAKE_OBJCOPY") or "objcopy"
        return True

    def build(self, log, jobs=None):
        jobs = jobs or self.args.build_jobs
        return self.run(["cmake", "--build", self.build_dir, "-j", str(jobs)],
                        log) == 0

    def build_objects(self, log):
        """Compiles what changed, links nothing: whether it compiles. The
        presets' generator is Ninja, whose targets include each object."""
        command = ["ninja", "-C", self.build_dir, "-j", str(self.args.build_jobs)]
        shown = " ".join(command) + " <the %d objects of its database>" % len(self.objects)
        targets = [os.path.relpath(o, self.build_dir) for o in self.objects]
        return self.run(command + targets, log, shown=shown) == 0

    def code_hash(self, path):
        return code_hash(self.objcopy, path, os.path.join(self.build_dir, "mutate-code.o"))

    def take_baseline(self):
        """Keeps the unchanged tree's objects' hashes, and their code's.
        The objects that its build did not make are left out from then on:
        no program of the build links them (GoogleTest's own mains, built
        from its sources, are such)."""
        self.objects = [p for p in self.objects if os.path.isfile(p)]
        self.baseline = object_hashes(self.objects)
        self.baseline_code = {p: self.code_hash(p) for p in self.objects}

    def code_changed(self):
        """Whether an object's code differs from the unchanged tree's. Most
        objects are byte for byte the same; the others have their debug
        information left out before they are compared."""
        now = object_hashes(self.objects)
        differing = [p for p in self.objects if now[p] != self.baseline[p]]
        for p in differing:
            code = self.code_hash(p)
            if code is None or code != self.baseline_code[p]:
                return True
        return False

    def ctest(self, extra, log):
        """Runs ctest; its status (or "timeout") and the failed tests with how they failed."""
        # The tool's own tests check Python, which no mutant changes.
        command = ["ctest", "--test-dir", self.build_dir, "-j", str(self.args.test_jobs),
                   "-E", "^mutate_tool$"] + extra
        if self.args.exclude:
            command += ["-LE", self.args.exclude]
        start = os.path.getsize(log) if os.path.exists(log) else 0
        status = self.run(command, log, timeout=self.args.suite_timeout)
        with open(log, errors="replace") as f:
            f.seek(start)
            output = f.read()
        self.last_passed = passed_times(output)
        failed = re.findall(r"^\s*\d+ - (\S+) \(([^)]*)\)$", output, re.M)
        return status, [(name, how) for name, how in failed if how != "Not Run"]

    def slow(self, name):
        """Whether the test took a tenth of the time limit or more on the
        unchanged tree; one that did not pass there counts as slow."""
        return self.costs.get(name, float("inf")) * 10 >= self.args.timeout

    def read_costs(self):
        """Keeps the times of the suite just run, the unchanged tree's. Not
        ctest's cost data: that averages every run the build directory has
        seen, and a test made faster since would stay slow there."""
        self.costs = dict(self.last_passed)

    def test(self, log, only=None):
        """"" when the suite passes (or the tests that `only` names, when
        given); else the first failed tests' names."""
        extra = ["--timeout", str(self.args.timeout), "--no-tests=error"]
        if only is not None:
            extra += ["-R", tests_pattern(only)]
        if not self.args.full:
            extra.append("--stop-on-failure")
        status, failed = self.ctest(extra, log)
        if status == 0:
            return ""
        if status == "timeout":
            return "the suite ran out of time"
        if failed and all(how == "Timeout" and self.slow(name) for name, how in failed):
            # Out of time only, in tests that take a while anyway: perhaps a
            # busy machine. Once more, with four times the time. A test that
            # takes a fraction of its limit on the unchanged tree hangs.
            status, again = self.ctest(["-R", tests_pattern(n for n, _ in failed), "--timeout",
                                        str(4 * self.args.timeout)], log)
            if status == 0:
                return ""
            failed = again or failed
        elif failed and not any(how == "Timeout" for _, how in failed):
            # A kill is confirmed by failing again, the tests named (after a
            # run with -R, --rerun-failed ran others, by their numbers): a
            # test that passes on a second try failed for another reason
            # than the mutant (a busy machine, a flaky test).
            status, again = self.ctest(["-R", tests_pattern(n for n, _ in failed), "--timeout",
                                        str(self.args.timeout)], log)
            if status == 0:
                with open(log, "a") as f:
                    f.write("mutate: passed on a second try, not counted: %s\n"
                            % ", ".join(name for name, _ in failed))
                return ""
            failed = again or failed
        return ", ".join(name for name, _ in failed[:3]) or "ctest failed"


PASSED = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+)\s+\.*\s*Passed\s+([\d.]+) sec$", re.M)


def passed_times(output):
    """Test name -> seconds, for the tests that ctest's output shows passed."""
    return {name: float(seconds) for name, seconds in PASSED.findall(output)}


def tests_pattern(names):
    """A ctest -R expression that selects exactly these tests."""
    return "^(%s)$" % "|".join(re.escape(n) for n in sorted(names))


def compiled_sources(snapshot, workdir, names, args):
    """Build name -> the sources of the tree that it compiles (relative
    path -> units), in the order of `names`: each build of the snapshot is
    configured (all at once) and its compile database read. Raises
    RuntimeError naming the log of a build that does not configure."""
    found, failed = {}, []

    def configure(name):
        base = os.path.join(workdir, "databases")
        os.makedirs(base, exist_ok=True)
        log = os.path.join(base, name + ".log")
        open(log, "w").close()
        t = Target(name, snapshot, os.path.join(base, name), args)
        try:
            if t.configure(log):
                found[name] = sources_in(t.units, snapshot)
                return
        except (OSError, ValueError, RuntimeError, processes.Ended):
            pass
        failed.append("%s (see %s)" % (name, log))

    threads = [threading.Thread(target=configure, args=(n,)) for n in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failed:
        raise RuntimeError("these builds do not configure: %s" % ", ".join(sorted(failed)))
    return {n: found[n] for n in names}
