"""The tool ends whatever its commands start: real processes, each case run
by a tool process of its own so that its reaping stays out of this one."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from mutate_tool import processes

SCRIPTS = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The tool's side: runs one command with a time limit and prints its status.
TOOL = """
import sys
from mutate_tool import processes
processes.install()
with open(sys.argv[1], "w") as log:
    print(processes.run(["sh", "-c", sys.argv[2]], log, timeout=float(sys.argv[3])), flush=True)
"""


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class EndsEverythingTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.pids = os.path.join(self.dir.name, "pids")
        self.log = os.path.join(self.dir.name, "log")
        self.tools = []

    def tearDown(self):
        # A tool that a failed case left running is ended as a user would
        # end it, so that it ends its commands too; killed only if it stays.
        for tool in self.tools:
            if tool.poll() is None:
                tool.terminate()
                try:
                    tool.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    tool.kill()
                    tool.communicate()
        self.kill_started()
        self.dir.cleanup()

    def kill_started(self):
        """Kills what a failed case left running, and forgets its pids."""
        for pid in self.started():
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        if os.path.exists(self.pids):
            os.remove(self.pids)

    def started(self):
        if not os.path.exists(self.pids):
            return []
        with open(self.pids) as f:
            return [int(p) for p in f.read().split()]

    def tool(self, command, timeout):
        tool = subprocess.Popen([sys.executable, "-c", TOOL, self.log, command, str(timeout)],
                                cwd=SCRIPTS, stdout=subprocess.PIPE, text=True)
        self.tools.append(tool)
        return tool

    def wait_for_pids(self, count):
        for _ in range(200):
            if len(self.started()) >= count:
                return
            time.sleep(0.05)
        self.fail("the command did not start its processes")

    def assert_all_ended(self):
        pids = self.started()
        self.assertTrue(pids)
        for _ in range(100):  # a killed process takes a moment to go
            if not any(alive(p) for p in pids):
                return
            time.sleep(0.05)
        self.fail("still running: %s" % [p for p in pids if alive(p)])

    # A process that ignores SIGTERM and spins, one that sleeps, and one
    # that left the command's session.
    SPINNERS = ("(trap '' TERM; while :; do :; done) & echo $! >>{pids}; "
                "sleep 600 & echo $! >>{pids}; "
                "setsid sh -c 'echo $$ >>{pids}; exec sleep 600' & ")

    def test_the_command_and_all_it_started_end_with_the_run(self):
        cases = [
            # A command that hangs: its time limit ends it.
            ("hanging", "wait", 1, "timeout"),
            # A command that ends: what it left behind goes with it.
            ("ending", "sleep 0.5; exit 3", 60, "3"),
        ]
        for name, rest, timeout, status in cases:
            with self.subTest(name):
                self.kill_started()
                tool = self.tool(self.SPINNERS.format(pids=self.pids) + rest, timeout)
                out, _ = tool.communicate(timeout=60)
                self.assertEqual(out.strip(), status)
                self.assert_all_ended()

    def test_a_tool_ended_by_a_signal_ends_its_commands(self):
        command = self.SPINNERS.format(pids=self.pids) + "wait"
        tool = self.tool(command, 600)
        self.wait_for_pids(3)
        tool.send_signal(signal.SIGTERM)
        tool.communicate(timeout=60)
        self.assertEqual(tool.returncode, 128 + signal.SIGTERM)
        self.assert_all_ended()


    def test_a_signal_while_a_command_starts_ends_the_tool(self):
        # The signal comes while the tool holds its lock, as it does while a
        # command starts: the tool still ends, and ends that command too.
        script = """
import os, signal, sys, time
from mutate_tool import processes
processes.install()
with open(sys.argv[1], "w") as log:
    with processes._lock:
        processes.subprocess.Popen(["sh", "-c", "echo $$ >>%s; exec sleep 600"],
                                   start_new_session=True)
        time.sleep(1)
        os.kill(os.getpid(), signal.SIGTERM)
        time.sleep(30)
""" % self.pids
        tool = subprocess.Popen([sys.executable, "-c", script, self.log], cwd=SCRIPTS)
        self.tools.append(tool)
        tool.communicate(timeout=20)
        self.assertEqual(tool.returncode, 128 + signal.SIGTERM)
        self.assert_all_ended()

    # The tool's side of two commands at once, as two workers run them: the
    # first leaves an orphan (a shell text that writes its pid to the pids
    # file) and runs on until released; once the orphan's pid is there and
    # `settle` seconds more have passed, a second command runs to its end,
    # and its status is printed. A line of input releases the first, whose
    # status is printed last.
    TWO_COMMANDS = """
import os, sys, threading, time
from mutate_tool import processes
processes.install()
log_path, pids, release, orphan, second, settle = sys.argv[1:]
first = "(%s &); while [ ! -e %s ]; do sleep 0.05; done" % (orphan, release)
statuses = []
with open(log_path, "w") as log:
    waiting = threading.Thread(target=lambda: statuses.append(
        processes.run(["sh", "-c", first], log, timeout=60)))
    waiting.start()
    while not (os.path.exists(pids) and open(pids).read().strip()):
        time.sleep(0.05)
    time.sleep(float(settle))
    print(processes.run(["sh", "-c", second], log, timeout=60), flush=True)
    sys.stdin.readline()
    open(release, "w").close()
    waiting.join()
print(statuses[0], flush=True)
"""

    def two_commands(self, orphan, second, settle):
        release = os.path.join(self.dir.name, "release")
        tool = subprocess.Popen([sys.executable, "-c", self.TWO_COMMANDS, self.log, self.pids,
                                 release, orphan.format(pids=self.pids), second, str(settle)],
                                cwd=SCRIPTS, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        self.tools.append(tool)
        return tool

    def test_an_orphan_lives_while_its_own_command_runs(self):
        # The first command's orphan is a daemon that leaves its session and
        # its parent (as Wine's server does). The second command's end must
        # leave it alone; the first command's end takes it.
        tool = self.two_commands("setsid sh -c 'echo $$ >>{pids}; exec sleep 600'", "exit 4", 0.5)
        self.assertEqual(tool.stdout.readline().strip(), "4")
        daemon = self.started()
        self.assertEqual(len(daemon), 1)
        self.assertTrue(alive(daemon[0]), "the end of another command killed it")
        out, _ = tool.communicate("\n", timeout=60)
        self.assertEqual(out.strip(), "0")
        self.assert_all_ended()

    def test_an_ended_orphan_of_a_running_command_is_reaped(self):
        # The first command's orphan stays in its session and ends soon
        # after; the end of the second command reaps it rather than keeping
        # it a zombie until the first ends.
        tool = self.two_commands("sh -c 'echo $$ >>{pids}; sleep 0.2'", "true", 1)
        self.assertEqual(tool.stdout.readline().strip(), "0")
        orphan = self.started()
        self.assertEqual(len(orphan), 1)
        self.assertFalse(os.path.exists("/proc/%d" % orphan[0]), "still a zombie")
        tool.communicate("\n", timeout=60)

    def test_commands_waited_for_when_the_tool_ends_have_no_verdict(self):
        # The tool ends (as on the SIGTERM of `timeout`) while three workers
        # wait for their commands: the end reaps those commands, and each
        # worker must learn that the tool ends, neither an exit status that
        # would make a verdict nor "No child processes".
        script = """
import sys, threading, time
from mutate_tool import processes
processes.install()
outcomes = []
def work():
    try:
        outcomes.append(repr(processes.run(["sleep", "600"], log, timeout=600)))
    except Exception as e:
        name = type(e).__name__
        outcomes.append("ended" if name == "Ended" else "%s: %s" % (name, e))
with open(sys.argv[1], "w") as log:
    workers = [threading.Thread(target=work) for _ in range(3)]
    for w in workers:
        w.start()
    while len(processes._running) < 3:
        time.sleep(0.05)
    processes.end_all()
    for w in workers:
        w.join(30)
print(sorted(outcomes), flush=True)
"""
        tool = subprocess.Popen([sys.executable, "-c", script, self.log], cwd=SCRIPTS,
                                stdout=subprocess.PIPE, text=True)
        self.tools.append(tool)
        out, _ = tool.communicate(timeout=60)
        self.assertEqual(out.strip(), str(["ended"] * 3))

    def test_a_command_reaped_by_a_foreign_wait_is_lost_not_passed(self):
        # A wait that is not the tool's takes the command's status before
        # the tool looks: the command is LOST (and run again by its target),
        # never the status 0 of a passing suite, and nothing is left running.
        script = """
import os, sys
from mutate_tool import processes
processes.install()
with open(sys.argv[1], "w") as log:
    process = processes.start(["sh", "-c", "exit 5"], log)
    os.waitpid(process.pid, 0)
    print(processes.finish(process), processes._running, flush=True)
"""
        tool = subprocess.Popen([sys.executable, "-c", script, self.log], cwd=SCRIPTS,
                                stdout=subprocess.PIPE, text=True)
        self.tools.append(tool)
        out, _ = tool.communicate(timeout=60)
        self.assertEqual(out.strip(), "%s {}" % processes.LOST)

    def test_no_command_starts_between_a_reap_and_its_forgetting(self):
        # Once a command is reaped its pid is free, and pids wrap round soon
        # (at 32768 by default): a command that started before the reaped
        # one was forgotten could have its pid and be forgotten in its place.
        # Another worker's reaper then took it from under its waiting worker
        # ("No child processes"). Here a second command is started right
        # after the first one's reap: it must wait until that one is gone.
        script = """
import os, sys, threading
from mutate_tool import processes
processes.install()
real_waitpid = os.waitpid
seen = []
def waitpid(pid, options):
    result = real_waitpid(pid, options)
    if not seen and pid in processes._running:
        other = threading.Thread(target=lambda: processes.run(["true"], log))
        seen.append(other)
        other.start()
        other.join(2)
        print("waited" if other.is_alive() else "started in between", flush=True)
    return result
os.waitpid = waitpid
with open(sys.argv[1], "w") as log:
    processes.run(["sh", "-c", "exit 0"], log)
    seen[0].join(30)
"""
        tool = subprocess.Popen([sys.executable, "-c", script, self.log], cwd=SCRIPTS,
                                stdout=subprocess.PIPE, text=True)
        self.tools.append(tool)
        out, _ = tool.communicate(timeout=60)
        self.assertEqual(out.strip(), "waited")

    def test_ownership_by_session_or_tag(self):
        running = {100: "7.1", 200: "7.2"}
        cases = [
            ((100, None), True),    # in a running command's session
            ((555, "7.2"), True),   # left the session, still tagged
            ((555, "7.3"), False),  # tagged by a command that ended
            ((555, None), False),   # nothing says whose it is
            ((None, None), False),  # gone meanwhile
        ]
        for owner, belongs in cases:
            with self.subTest(owner):
                self.assertEqual(processes.belongs_to_running(owner, running), belongs)


if __name__ == "__main__":
    unittest.main()
