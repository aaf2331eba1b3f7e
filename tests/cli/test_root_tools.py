"""What a tool run with root's identity starts from, whatever the caller set up: the caller's
resource limits, nice value, groups, signal mask and dispositions, working directory and
process group stay with the caller; the tool has root's groups and the limits of process 1.
An interrupt reaches mendor, which lets the running root tool finish."""

import pytest

from updatefiles import pkginfo

MENDOR = "/usr/sbin/mendor"
SPOOL = "/var/spool/mendkit"
INSTALLER = "/usr/sbin/updinstall"
LISTING = "/usr/lib/patch/enum_updates"
SETUP = "/usr/sbin/fxwsetup"
WRITER = ("wes", 1003)
OPERATORS = ("operators", 2100)  # a supplementary group of the writer's
LOWERED = {"cpu": 60, "nofile": 64, "stack": 1 << 20}
RLIM_INFINITY = -1
SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGTERM = 1, 2, 3, 10, 15

# Starts mendor with the words after a file-size limit (soft, or soft and hard), lowered
# soft limits of CPU time, open files and stack, nice value 10, unlimited
# core dumps, signals blocked and ignored, and /tmp as the working directory.
LADEN_START = """
import os, resource, signal, sys
hard = int(os.environ.get("HARD", resource.RLIM_INFINITY))
resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, hard))
for which, soft in ((resource.RLIMIT_CPU, 60), (resource.RLIMIT_NOFILE, 64), (resource.RLIMIT_STACK, 1 << 20)):
    resource.setrlimit(which, (soft, resource.getrlimit(which)[1]))
os.nice(10)
resource.setrlimit(resource.RLIMIT_CORE, resource.getrlimit(resource.RLIMIT_CORE)[1:] * 2)
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGUSR1})
for s in (signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
    signal.signal(s, signal.SIG_IGN)
os.chdir("/tmp")
os.execv("/usr/sbin/mendor", ["mendor"] + sys.argv[1:])
"""


@pytest.fixture
def writer(host):
    host.add_group(*OPERATORS)
    host.add_user(*WRITER, groups=[OPERATORS[0]])
    host.authorize(read=[WRITER[0]], write=[WRITER[0]])
    host.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    host.write(f"{SPOOL}/222222-01/ORVXpkg/pkginfo", pkginfo("222222-01", requires="111111-01"))
    return host


# words, the root tool they run
ROOT_RUNS = [
    (["add", "-i", "111111-01"], INSTALLER),
    (["add", "-i", "111111-01"], LISTING),
    (["set", "fixwise.x=1"], SETUP),
]


@pytest.mark.parametrize("words, tool", ROOT_RUNS, ids=lambda x: x.rsplit("/", 1)[-1] if isinstance(x, str) else x[0])
def test_a_root_tool_starts_from_a_clean_slate(writer, words, tool):
    for standin in (INSTALLER, SETUP):
        writer.standin(standin)
    writer.standin(LISTING, exit=1)
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", LADEN_START, *words])
    assert r.status == 0, r
    [call] = writer.calls(tool)
    assert (call["uid"], call["euid"], call["suid"]) == (0, 0, 0)
    assert (call["cwd"], call["sigblk"], call["sigign"]) == ("/", [], [])
    assert call["limits"]["fsize"] == [RLIM_INFINITY, RLIM_INFINITY]
    assert call["limits"]["core"][0] == 0
    system = {**call["system_limits"], "core": [0, call["system_limits"]["core"][1]]}
    assert (call["limits"], call["nice"]) == (system, 0)
    assert (call["gid"], call["egid"], call["sgid"], call["groups"]) == (0, 0, 0, root_groups(writer))
    assert call["pgid"] == call["pid"], "a process group of its own"


def test_every_root_tool_of_a_run_has_roots_groups(writer):
    writer.add_group("keepers", 2200, members=["root"])
    writer.standin(LISTING, exit=1)
    writer.standin(INSTALLER)
    r = writer.run(WRITER[0], "add", "-i", "111111-01", "-i", "222222-01")
    assert r.status == 0, r
    calls = writer.calls(LISTING) + writer.calls(INSTALLER)
    assert len(writer.calls(INSTALLER)) == 2 and 2200 in root_groups(writer)
    assert [(c["gid"], c["egid"], c["groups"]) for c in calls] == [(0, 0, root_groups(writer))] * len(calls)


def root_groups(host):
    """The groups a login of root gets: its own and those that name it as a member."""
    members = [line.split(":") for line in host.read("/etc/group").splitlines() if line]
    return sorted({0} | {int(g[2]) for g in members if "root" in g[3].split(",")})


# Lifting a lowered hard limit needs a capability that a container may withhold: the tool
# then does not run at all.
@pytest.mark.parametrize("words, tool", ROOT_RUNS[::2], ids=lambda x: x.rsplit("/", 1)[-1] if isinstance(x, str) else x[0])
def test_a_root_tool_never_runs_under_the_callers_hard_file_size_limit(writer, words, tool):
    writer.standin(tool)
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", LADEN_START, *words], env={"HARD": str(1 << 20)})
    calls = writer.calls(tool)
    assert calls or (r.status == 1 and "setrlimit(RLIMIT_FSIZE): Operation not permitted\n" in r.stderr), r
    for call in calls:
        assert call["limits"]["fsize"] == [RLIM_INFINITY, RLIM_INFINITY]


def test_a_tool_run_as_the_user_keeps_what_the_caller_set(writer):
    writer.standin(SETUP)
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", LADEN_START, "get", "fixwise.x"],
                       env={"HARD": str(1 << 20)})
    assert r.status == 0, r
    [call] = writer.calls(SETUP)
    assert (call["euid"], call["cwd"], call["sigblk"]) == (WRITER[1], "/tmp", [SIGUSR1, SIGTERM])
    assert call["sigign"] == [SIGHUP, SIGINT, SIGQUIT]
    assert call["limits"]["fsize"] == [1 << 20, 1 << 20]
    assert {name: call["limits"][name][0] for name in LOWERED} == LOWERED
    assert call["nice"] == 10
    assert (call["gid"], call["egid"], call["groups"]) == (WRITER[1], WRITER[1], sorted([WRITER[1], OPERATORS[1]]))
    assert call["pgid"] != call["pid"]


# --- the local-zone check -------------------------------------------------------------------

@pytest.mark.parametrize("words", [["add", "-i", "111111-01"], ["remove", "-i", "111111-01"],
                                   ["update", "-i", "111111-01"]], ids=lambda w: w[0])
def test_a_zone_check_ended_by_a_signal_refuses(writer, words):
    writer.standin(LISTING, signal=9)
    for tool in (INSTALLER, "/usr/sbin/updremove", "/usr/sbin/fxwsvc"):
        writer.standin(tool)
    r = writer.run(WRITER[0], *words)
    assert (r.status, r.stdout) == (127, "")
    assert r.stderr == (f"{LISTING}: ended by signal 9\n"
                        "This operation is not supported by this application for systems with local zones.\n")
    for tool in (INSTALLER, "/usr/sbin/updremove", "/usr/sbin/fxwsvc"):
        assert writer.calls(tool) == []


@pytest.mark.parametrize("behaviour, refused", [({"exit": 0}, False), ({"exit": 1}, False), ({"exit": 2}, True)],
                         ids=["exit-0", "exit-1", "exit-2"])
def test_the_zone_count_keeps_its_meaning(writer, behaviour, refused):
    writer.standin(LISTING, **behaviour)
    writer.standin(INSTALLER)
    r = writer.run(WRITER[0], "add", "-i", "111111-01")
    assert r.status == (127 if refused else 0), r
    assert len(writer.calls(INSTALLER)) == (0 if refused else 1)


def test_a_zone_check_that_cannot_start_counts_as_no_local_zones(writer):
    writer.remove(LISTING)
    writer.standin(INSTALLER)
    r = writer.run(WRITER[0], "add", "-i", "111111-01")
    assert (r.status, r.stderr) == (0, f"{LISTING}: No such file or directory\n")


# --- interrupts -----------------------------------------------------------------------------

# Starts mendor in a process group of its own, as a shell with job control does, sends the
# signal to that group (as a terminal's interrupt key does) while the first root tool runs,
# and prints mendor's exit status.
INTERRUPTED = """
import os, signal, subprocess, sys, time
child = subprocess.Popen(["/usr/sbin/mendor"] + sys.argv[2:], start_new_session=True)
time.sleep(0.6)
os.killpg(child.pid, int(sys.argv[1]))
print(child.wait())
"""


@pytest.mark.parametrize("sig", [SIGINT, SIGTERM], ids=["INT", "TERM"])
def test_an_interrupt_lets_the_running_root_tool_finish_and_starts_no_other(writer, sig):
    writer.standin(INSTALLER, sleep=1.2, script="open('/var/tmp/finished', 'a').write(argv[-1] + '\\n')")
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", INTERRUPTED, str(sig),
                                   "add", "-i", "111111-01", "-i", "222222-01"])
    assert r.stdout == f"add patch 111111-01\n{128 + sig}\n", r
    assert r.stderr == f"Interrupted: {INSTALLER} was left to finish; nothing more is started.\n"
    [call] = writer.calls(INSTALLER)
    assert writer.read("/var/tmp/finished") == call["argv"][-1] + "\n"
    assert writer.listdir("/var/tmp") == ["finished"]


# Interrupts mendor (its process group) once root's staging directory holds the update, while
# the update's many files are still being copied into it, and prints mendor's exit status.
INTERRUPTED_WHILE_STAGED = """
import glob, os, subprocess, sys, time
child = subprocess.Popen(["/usr/sbin/mendor"] + sys.argv[2:], start_new_session=True)
deadline = time.monotonic() + 20
while not glob.glob("/var/tmp/patchsort.*/*") and child.poll() is None and time.monotonic() < deadline:
    time.sleep(0.001)
os.killpg(child.pid, int(sys.argv[1]))
print(child.wait())
"""

MANY_FILES = """
import os
os.makedirs("/home/wes/spool/333333-01/ORVXpkg")
open("/home/wes/spool/333333-01/ORVXpkg/pkginfo", "w").write("QELM_PATCHID=333333-01\\n")
for n in range(3000):
    open(f"/home/wes/spool/333333-01/ORVXpkg/f{n}", "w").write("x" * 1024)
"""


@pytest.mark.parametrize("sig", [SIGINT, SIGTERM], ids=["INT", "TERM"])
def test_an_interrupt_while_an_update_is_copied_ends_the_run_and_leaves_nothing_behind(writer, sig):
    writer.mkdir("/home/wes", uid=WRITER[1], gid=WRITER[1])
    made = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", MANY_FILES])
    assert made.status == 0, made
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", INTERRUPTED_WHILE_STAGED, str(sig),
                                   "add", "-d", "/home/wes/spool", "-i", "333333-01"])
    assert r.stdout == f"add patch 333333-01\n{128 + sig}\n", r
    assert writer.calls(INSTALLER) == []
    assert writer.listdir("/var/tmp") == []


# --- what a root tool makes -----------------------------------------------------------------

def test_what_a_root_tool_makes_is_roots_and_not_in_the_callers_group(platform_host):
    """The file the parameter tool writes anew for a writer's set belongs to root and root's
    group: in the writer's group it would be the writer's to edit where its mode lets the
    group write."""
    h = platform_host
    h.add_user(*WRITER)
    h.authorize(read=[WRITER[0]], write=[WRITER[0]])
    r = h.run(WRITER[0], "set", "fixwise.x=1")
    assert (r.status, r.stderr) == (0, ""), r
    made = h.stat("/etc/patch/patch.conf")
    assert (made.st_uid, made.st_gid) == (0, 0)


# --- the run is out of the caller's reach ---------------------------------------------------

# Starts mendor, and once the root tool has named its parent (the run), tries as the caller
# to kill, stop and trace that run, then kills every process the caller may signal; prints
# each error and whether the tool still ran to its end.
REACH_FOR_THE_RUN = """
import ctypes, errno, os, signal, subprocess, sys, time
libc = ctypes.CDLL(None, use_errno=True)
mendor = subprocess.Popen(["/usr/sbin/mendor"] + sys.argv[1:])
while not os.path.exists("/tmp/run.pid"):
    time.sleep(0.01)
run = int(open("/tmp/run.pid").read())
for what in (signal.SIGKILL, signal.SIGSTOP, signal.SIGHUP):
    try:
        os.kill(run, what)
        print(what.name, "delivered")
    except PermissionError:
        print(what.name, "refused")
PTRACE_ATTACH = 16
refused = libc.ptrace(PTRACE_ATTACH, run, None, None) != 0 and ctypes.get_errno() == errno.EPERM
print("ptrace", "refused" if refused else "allowed")
os.kill(-1, signal.SIGKILL)
deadline = time.monotonic() + 10
while not os.path.exists("/tmp/tool.done") and time.monotonic() < deadline:
    time.sleep(0.02)
print("done" if os.path.exists("/tmp/tool.done") else "not done")
"""
NAMES_ITS_PARENT = """
import time
open('/tmp/run.pid', 'w').write(str(os.getppid()))
time.sleep(0.5)
open('/tmp/tool.done', 'w').close()
"""


def test_the_caller_can_neither_signal_stop_nor_trace_the_run(writer):
    writer.standin(INSTALLER, script=NAMES_ITS_PARENT)
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", REACH_FOR_THE_RUN, "add", "-i", "111111-01"])
    assert r.stdout == ("add patch 111111-01\n" "SIGKILL refused\nSIGSTOP refused\nSIGHUP refused\n"
                        "ptrace refused\ndone\n"), r


# Records the real user ID of the tool's parent, the process that runs the command.
NOTES_ITS_PARENT = """
status = open('/proc/%d/status' % os.getppid()).read()
uid = next(line.split()[1] for line in status.splitlines() if line.startswith('Uid:'))
open('/tmp/parent.uid', 'w').write(uid)
"""
SERVICE, REMOVER, INIT = "/usr/sbin/fxwsvc", "/usr/sbin/updremove", "/usr/sbin/init"

# words, the tool that notes its parent, whether the command runs out of the caller's reach:
# every one that may start a root tool that must run to its end; not remove -q, which only
# lists (its zone check is a root tool that reads), nor those whose tools run as the user.
RUNS = [
    (["add", "-i", "111111-01"], INSTALLER, True),
    (["remove", "-i", "111111-01"], REMOVER, True),
    (["remove", "-q", "-i", "111111-01"], LISTING, False),
    (["analyze"], SERVICE, True),
    (["download", "-i", "111111-01"], SERVICE, True),
    (["update", "-i", "111111-01"], SERVICE, True),
    (["set", "fixwise.x=1"], SETUP, True),
    (["unset", "fixwise.x"], SETUP, True),
    (["reboot"], INIT, True),
    (["get", "fixwise.x"], SETUP, False),
    (["list"], LISTING, False),
]


@pytest.mark.parametrize("words, tool, detached", RUNS, ids=lambda x: " ".join(x) if isinstance(x, list) else None)
def test_what_may_start_a_lasting_root_tool_runs_with_roots_real_identity(writer, words, tool, detached):
    for standin in (INSTALLER, REMOVER, SERVICE, SETUP, INIT, "/usr/bin/instlist"):
        writer.standin(standin)
    writer.standin(LISTING, exit=1, script=NOTES_ITS_PARENT if tool == LISTING else None)
    writer.standin(tool, exit=1 if tool == LISTING else 0, script=NOTES_ITS_PARENT)
    r = writer.run(WRITER[0], *words)
    assert writer.read("/tmp/parent.uid") == ("0" if detached else str(WRITER[1])), r


# An installer that names its log and, once it has begun, goes on for a while; the update
# asks for a restart.
LOGGING_INSTALLER = """
import time
os.makedirs('/var/tmp/inst', exist_ok=True)
open('/var/tmp/inst/log', 'w').write('Installed the packages.\\n')
open('/tmp/tool.started', 'w').close()
time.sleep(0.6)
print('See /var/tmp/inst/log for details', flush=True)
"""
# Kills mendor (the process the caller started) once the installer has begun, then waits
# for the run to end: the installer's log shown, the restart marker and no staging left.
KILLED = """
import glob, os, signal, subprocess, sys, time
mendor = subprocess.Popen(["/usr/sbin/mendor"] + sys.argv[1:])
while not os.path.exists("/tmp/tool.started"):
    time.sleep(0.01)
os.kill(mendor.pid, signal.SIGKILL)
mendor.wait()
deadline = time.monotonic() + 10
while glob.glob("/var/tmp/patchsort.*") and time.monotonic() < deadline:
    time.sleep(0.02)
time.sleep(0.2)
print("staging left" if glob.glob("/var/tmp/patchsort.*") else "no staging left")
"""


def test_what_follows_a_root_tool_still_happens_when_mendor_is_killed(writer):
    writer.write(f"{SPOOL}/333333-01/ORVXpkg/pkginfo", pkginfo("333333-01", properties="reconfigafter"))
    writer.standin(INSTALLER, script=LOGGING_INSTALLER)
    r = writer.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", KILLED, "add", "-i", "333333-01"])
    assert r.stdout == "add patch 333333-01\nno staging left\n", r
    assert r.stderr == (f"Interrupted: {INSTALLER} was left to finish; nothing more is started.\n"
                        "Installed the packages.\n")
    assert writer.exists("/reconfigure")
