"""The commands that the tool runs, each ended with everything it started.

A mutant can make a test hang or spin, and a test can leave children of its
own behind. Each command therefore runs in a session (and process group) of
its own, which is killed whole when the command ends or runs out of time;
the tool is also the reaper of its orphaned descendants, so that one that
left the group is found among its children and killed too. When the tool
itself ends, by an error or a signal, every group still running goes with it.

Several commands run at once (one per worker), and an orphan comes to the
tool whichever command it came from: a daemon that a command still needs
(Wine's server, which leaves its parent and its group at its start) is such
an orphan. So an orphan is killed only when it belongs to no command that
still runs: a command's descendants are known by its session, or, once they
left it, by a variable of the environment (COMMAND_TAG) that each command
is given and its descendants inherit.

A command itself is reaped only by the wait of the worker that runs it. The
tool's end reaps it too: that worker then learns that the tool ends (Ended),
since the killed command's status would make a false verdict.
"""

import atexit
import ctypes
import os
import signal
import subprocess
import threading
import time

PR_SET_CHILD_SUBREAPER = 36
COMMAND_TAG = "VEXLO_MUTATE_COMMAND"

_lock = threading.Lock()  # held while a command starts and while orphans are reaped
_running = {}  # pid -> tag of the commands not yet ended
_serial = 0  # the number of the last command started
_ending = False  # set once the tool ends: no command starts after that
_installed = False


def _become_subreaper():
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass  # not Linux: the process groups alone


def _children():
    """The pids of this process's children, as the kernel lists them."""
    pids = set()
    try:
        for task in os.listdir("/proc/self/task"):
            with open("/proc/self/task/%s/children" % task) as f:
                pids.update(int(p) for p in f.read().split())
    except OSError:
        pass
    return pids


def _owner(pid):
    """(session id, command tag) of a process; None for what cannot be read
    (a tag for a process whose environment carries none)."""
    sid = tag = None
    try:
        with open("/proc/%d/stat" % pid) as f:
            sid = int(f.read().rsplit(")", 1)[1].split()[3])
    except (OSError, ValueError, IndexError):
        pass
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for entry in f.read().split(b"\0"):
                if entry.startswith(COMMAND_TAG.encode() + b"="):
                    tag = entry.split(b"=", 1)[1].decode(errors="replace")
    except OSError:
        pass
    return sid, tag


def belongs_to_running(owner, running):
    """Whether a process with this (session id, tag) belongs to one of the
    `running` commands (pid -> tag)."""
    sid, tag = owner
    return sid in running or (tag is not None and tag in running.values())


def _tagged(env):
    global _serial
    _serial += 1
    tag = "%d.%d" % (os.getpid(), _serial)
    env = dict(os.environ if env is None else env)
    env[COMMAND_TAG] = tag
    return env, tag


def _kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def _kill_and_reap(pid):
    """Kills one child and waits for it; one already gone is no error."""
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


def reap_orphans():
    """Kills and reaps the children that no running command accounts for:
    descendants of ended commands that left their group and were handed to
    this process. Those of running commands are reaped once they ended:
    a long suite's orphans would otherwise stay zombies until it ends."""
    with _lock:
        for pid in _children() - set(_running):
            if not belongs_to_running(_owner(pid), _running):
                _kill_and_reap(pid)
                continue
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def end_all():
    """Ends every command still running, with its group, and the orphans.
    It works from the kernel's list of this process's children, so that a
    command whose start was cut short by a signal goes too: each command
    leads a group of its own, which is killed whole."""
    global _ending
    with _lock:
        _ending = True
    # A descendant that left its group comes to this process when its parent
    # dies: a few rounds take those too.
    for _ in range(10):
        children = _children()
        if not children:
            break
        for pid in children:
            _kill_group(pid)
            _kill_and_reap(pid)


def install():
    """Makes this process the reaper of its orphans and ends every command
    at exit, also on SIGTERM and SIGHUP."""
    global _installed
    if _installed:
        return
    _installed = True
    _become_subreaper()
    atexit.register(end_all)

    # The handler only unwinds: it may run while the interrupted code holds
    # the lock, and the cleanup at exit takes it.
    def on_signal(number, _frame):
        raise SystemExit(128 + number)

    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, on_signal)


class Ended(Exception):
    """The tool ended while the command ran: the end killed it, so what it
    returned says nothing about the mutant."""


LOST = "lost"  # the status of a command that a wait outside the tool reaped


def start(command, output, env=None, cwd=None, stderr=subprocess.STDOUT):
    """Starts a command in a session of its own, known as running."""
    with _lock:
        if _ending:
            raise Ended("the tool is ending: %s not started" % command[0])
        env, tag = _tagged(env)
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=stderr, env=env, cwd=cwd,
                                   start_new_session=True)
        _running[process.pid] = tag
    return process


def _reap(process):
    """Its exit status, or LOST when a wait elsewhere took it. The status is
    also kept in the process, so that it is never waited for again: its pid
    may name another command by then."""
    try:
        _, raw = os.waitpid(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(raw)
    except ChildProcessError:
        process.returncode = LOST
    return process.returncode


def finish(process, timeout=None):
    """Waits for a started command; its exit status, "timeout" when it ran
    out of time, or LOST. Nothing that it started is left running."""
    deadline = None if timeout is None else time.monotonic() + timeout
    status = None
    try:
        # Waited for without reaping: while the command is a zombie its pid
        # still names its group, which is killed before the pid is freed.
        while True:
            try:
                info = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG)
            except ChildProcessError:
                break  # reaped already: _reap says how
            if info is not None:
                break
            if deadline is not None and time.monotonic() >= deadline:
                status = "timeout"
                break
            time.sleep(0.05)
    finally:
        _kill_group(process.pid)
        # Reaped and forgotten at once, under the lock that a command's start
        # takes: the pid cannot be handed to a new command in between.
        with _lock:
            code = _reap(process)
            del _running[process.pid]
            ending = _ending
        reap_orphans()
    if ending:
        raise Ended("the tool is ending: %s ended with it" % process.args[0])
    return status if status is not None else code


def run(command, output, env=None, timeout=None, cwd=None):
    """Runs a command with its output into the open file `output`; its exit
    status, "timeout" when it ran out of time, or LOST when a wait outside
    the tool took its status. Either way nothing that it started is left
    running. Raises Ended when the tool ends meanwhile."""
    return finish(start(command, output, env=env, cwd=cwd), timeout)


def capture(command):
    """Runs a short command to its end and returns its standard output;
    raises CalledProcessError when it fails."""
    process = start(command, subprocess.PIPE, stderr=None)
    try:
        out = process.stdout.read()
    finally:
        process.stdout.close()
        status = finish(process)
    if status != 0:
        raise subprocess.CalledProcessError(status, command, out)
    return out
