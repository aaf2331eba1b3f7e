"""The fault table: tools that die, flood, go quiet or cannot be started, a temporary
directory that cannot be made, a huge report, standard streams that are closed, a
terminal, a closed pipe or a full device, and mendor hung up, quit or killed while a root
tool works. Each ends with the status and the messages the program gives for it, and leaves
nothing behind: no directory in /var/tmp, no process."""
import os
from pathlib import Path

import pytest

import simhost
from updatefiles import jar, pkginfo

HERE = Path(__file__).resolve().parent
MENDOR = "/usr/sbin/mendor"
SERVICE = "/usr/sbin/fxwsvc"
SETUP = "/usr/sbin/fxwsetup"
INIT = "/usr/sbin/init"
LISTING = "/usr/lib/patch/enum_updates"
INSTALLER = "/usr/sbin/updinstall"
REPORT = "/usr/bin/instlist"
REMOVER = "/usr/sbin/updremove"
SPOOL = "/var/spool/mendkit"
UPDATE = "111111-01"
WRITER = ("wes", 1003)
DONE = "/tmp/tool.done"  # the tool ran to its end
SECOND = "222222-01"  # requires UPDATE: installed after it

# Runs mendor as the table says, then records its status and every process still alive
# in the host (the glob is expanded once mendor has gone, before anything else starts).
# signal_it starts mendor with every signal at its default, sends it the signal once the
# tool has begun its work, and records what the caller's shell sees; settle waits (at most
# 20 s) until whatever mendor left running has ended.
WRAPPER = """
run() {{ {mendor} "$@"; }}
settle() {{
  n=0
  while [ $n -lt 400 ]; do
    busy=
    for p in /proc/[0-9]*; do p=${{p#/proc/}}; [ "$p" = 1 ] || [ "$p" = $$ ] || busy=1; done
    [ -z "$busy" ] && return
    sleep 0.05; n=$((n + 1))
  done
}}
signal_it() {{
  sig=$1; shift
  env --default-signal {mendor} "$@" & pid=$!
  while [ ! -e /tmp/tool.started ] && kill -0 $pid 2>/dev/null; do sleep 0.02; done
  kill -$sig $pid; wait $pid 2>/dev/null; echo $? > /tmp/fault.status
  settle
}}
{how}
for p in /proc/[0-9]*; do
  p=${{p#/proc/}}
  [ "$p" = 1 ] || [ "$p" = $$ ] || {{ read -r name < /proc/$p/comm; echo "$p $name"; }}
done > /tmp/fault.strays
"""

# How mendor's standard streams are set up; each writes mendor's status to /tmp/fault.status.
PLAIN = 'run "$@"; echo $? > /tmp/fault.status'
STDIN_CLOSED = 'run "$@" <&-; echo $? > /tmp/fault.status'
STDOUT_CLOSED = 'run "$@" >&-; echo $? > /tmp/fault.status'
CLOSED_PIPE = '{ run "$@"; echo $? > /tmp/fault.status; } | true'
FULL_DEVICE = 'run "$@" > /dev/full; echo $? > /tmp/fault.status'
LIMITED = '(ulimit -S {}; run "$@"); echo $? > /tmp/fault.status'
# mendor on a pseudo-terminal of its own, as an ssh session gives it (tests/cli/pty_run.py).
ON_A_TERMINAL = '/usr/bin/python3 /tmp/pty_run.py {} {mendor} "$@"'.replace("{mendor}", MENDOR)

WRITE_ERROR = "write error on standard output\n"
NO_FIXWISE = "This command requires Fixwise, but Fixwise is not installed.\n"
NO_TMPDIR = "/var/tmp: can't create temporary directory\n"
SPARSE = f"{SPOOL}/{UPDATE}/ORVXpkg/reloc/sparse"  # the caller's: the update is copied, not linked
TOO_LARGE = f"{SPARSE}: too large to copy: more than the space left to users in /var/tmp\n"
LEFT_TO_FINISH = f"Interrupted: {INSTALLER} was left to finish; nothing more is started.\n"

# Python run inside a stand-in tool.
FLOOD = "sys.stdout.write(''.join('kept %d\\n' % i if i % 1000 == 0 else '.\\n' for i in range(10**6)))"
LONG_LINE = "sys.stdout.write('x' * 10**7 + '\\n')"
GO_QUIET = """
import time
sys.stdout.flush()
quiet = os.open('/dev/null', os.O_WRONLY)
os.dup2(quiet, 1); os.dup2(quiet, 2)
time.sleep(1)
open('/tmp/tool.done', 'w').close()
"""
LATE_WRITER = """
import time
time.sleep(0.5)
for i in range(3):
    try:
        print('line', i, flush=True)
    except BrokenPipeError:
        pass
open('/tmp/tool.done', 'w').close()
"""
# An installer that has begun its work (its first line printed) and goes on for a while.
WORKING = """
import time
print('installing', os.path.basename(argv[-1]), flush=True)
open('/tmp/tool.started', 'w').close()
time.sleep(0.8)
print('installed', os.path.basename(argv[-1]), flush=True)
open('/tmp/tool.done', 'w').close()
"""
# Installers whose work takes what the caller may have lowered: a second of CPU time and
# more, an address space of 1 GiB, 64 open files, the system's own stack.
BURN_CPU = """
import time
start = time.process_time()
while time.process_time() - start < 1.2:
    pass
open('/tmp/tool.done', 'w').close()
"""
TAKE_MEMORY = "space = bytearray(1 << 30); open('/tmp/tool.done', 'w').close()"
OPEN_FILES = "files = [open('/dev/null') for _ in range(64)]; open('/tmp/tool.done', 'w').close()"
SYSTEM_STACK = """
import resource
if resource.getrlimit(resource.RLIMIT_STACK) == resource.prlimit(1, resource.RLIMIT_STACK):
    open('/tmp/tool.done', 'w').close()
"""
REPORT_LINES = ("sys.stdout.write(''.join('Patch: %06d-01 Obsoletes: Requires: Incompatibles: Packages: P%d\\n'"
                " % (100000 + i, i) for i in range(10**6)))")

# The first update's installation, to its end, and no second one.
WORKED_OUT = f"add patch {UPDATE}\ninstalling {UPDATE}\ninstalled {UPDATE}\n"
FLOOD_OUT = "".join(f"kept {i}\n" for i in range(0, 10**6, 1000))
LONG_LINE_OUT = ("x" * 999 + "\n") * (10**7 // 999) + "x" * (10**7 % 999) + "\n"


def tool(path, mode=None, **standin):
    """A stand-in at path; mode "absent" removes it, "not-a-program" leaves an executable
    file the system cannot start, a number is the stand-in's mode."""
    return {"tool": path, "mode": mode, "standin": standin}


def exec_format_error(path):
    return f"{path}: Exec format error\n"


def names_taken(pids=range(2, 8)):
    """Every name mktmpdir would try, for the first process IDs of the host."""
    return [f"patchsort.{pid}.{n}" for pid in pids for n in range(0, 1000, 2)]


# id, subcommand words, tools, how the streams are set up, extra set-up,
# expected status, standard output, standard error, whether the tool ran to its end.
CASES = [
    ("tool-killed-by-SIGKILL", ["analyze"], [tool(SERVICE, stdout="partial\n", signal=9)],
     PLAIN, None, 1, "partial\n", "", None),
    ("tool-killed-by-SIGSEGV", ["analyze"], [tool(SERVICE, stdout="partial\n", signal=11)],
     PLAIN, None, 1, "partial\n", "", None),
    ("tool-killed-by-SIGPIPE", ["analyze"], [tool(SERVICE, stdout="partial\n", signal=13)],
     PLAIN, None, 1, "partial\n", "", None),
    ("tool-writes-a-million-lines", ["analyze"], [tool(SERVICE, script=FLOOD)],
     PLAIN, None, 0, FLOOD_OUT, "", None),
    ("tool-writes-one-10-MB-line", ["analyze"], [tool(SERVICE, script=LONG_LINE)],
     PLAIN, None, 0, LONG_LINE_OUT, "", None),
    ("tool-closes-its-output-and-keeps-running", ["analyze"], [tool(SERVICE, script=GO_QUIET)],
     PLAIN, None, 0, "", "", True),
    # Whatever the tool's wait status, other than 0 the result is 1: one subcommand each.
    ("list-tool-exits-4", ["list"], [tool(LISTING, exit=4)], PLAIN, None, 1, "", "", None),
    ("reboot-init-killed-by-SIGABRT", ["reboot"], [tool(INIT, signal=6)], PLAIN, None, 1, "", "", None),
    ("get-tool-exits-2", ["get"], [tool(SETUP, exit=2)], PLAIN, None, 1, "", "", None),
    ("set-tool-killed-by-SIGKILL", ["set", "a=1"], [tool(SETUP, signal=9)], PLAIN, None, 1, "", "", None),
    ("unset-tool-exits-255", ["unset", "a"], [tool(SETUP, exit=255)], PLAIN, None, 1, "", "", None),
    ("getdocument-tool-killed-by-SIGTERM", ["getdocument", "ReadMe/1"], [tool(SERVICE, signal=15)],
     PLAIN, None, 1, "", "", None),
    ("download-tool-exits-3", ["download"], [tool(SERVICE, exit=3)], PLAIN, None, 1, "", "", None),
    ("update-tool-killed-by-SIGTERM", ["update"], [tool(SERVICE, signal=15)], PLAIN, None, 1, "", "", None),
    # A tool that is checked before it runs, missing: 124 under each subcommand that checks.
    ("checked-tool-missing", ["analyze"], [], PLAIN, None, 124, "", NO_FIXWISE, None),
    ("checked-tool-missing-under-get", ["get"], [], PLAIN, None, 124, "", NO_FIXWISE, None),
    ("checked-tool-missing-under-set", ["set", "a=1"], [], PLAIN, None, 124, "", NO_FIXWISE, None),
    ("checked-tool-missing-under-unset", ["unset", "a"], [], PLAIN, None, 124, "", NO_FIXWISE, None),
    ("checked-tool-missing-under-getdocument", ["getdocument", "ReadMe/1"], [],
     PLAIN, None, 124, "", NO_FIXWISE, None),
    # checked before the operand, and before the download directory is judged
    ("checked-tool-missing-under-getdocument-without-operand", ["getdocument"], [],
     PLAIN, None, 124, "", NO_FIXWISE, None),
    ("checked-tool-missing-under-download", ["download", "-d", "relative"], [],
     PLAIN, None, 124, "", NO_FIXWISE, None),
    ("checked-tool-missing-under-update", ["update"], [], PLAIN, None, 124, "", NO_FIXWISE, None),
    # A tool the system cannot start: the child's message, then 1; a root tool and one run
    # as the user, checked or not.
    ("root-tool-cannot-be-started", ["reboot"], [tool(INIT, "not-a-program")],
     PLAIN, None, 1, "", exec_format_error(INIT), None),
    ("checked-root-tool-cannot-be-started", ["set", "a=1"], [tool(SETUP, "not-a-program")],
     PLAIN, None, 1, "", exec_format_error(SETUP), None),
    ("checked-service-cannot-be-started", ["download"], [tool(SERVICE, "not-a-program")],
     PLAIN, None, 1, "", exec_format_error(SERVICE), None),
    ("checked-user-tool-cannot-be-started", ["get"], [tool(SETUP, "not-a-program")],
     PLAIN, None, 1, "", exec_format_error(SETUP), None),
    ("checked-tool-unreadable", ["analyze"], [tool(SERVICE, 0o111, stdout="listed\n")],
     PLAIN, None, 0, "listed\n", "", None),
    ("checked-tool-not-executable", ["analyze"], [tool(SERVICE, 0o644, stdout="listed\n")],
     PLAIN, None, 124, "", NO_FIXWISE, None),
    ("tool-missing", ["list"], [tool(LISTING, "absent")],
     PLAIN, None, 1, "", f"{LISTING}: No such file or directory\n", None),
    ("tool-unreadable", ["list"], [tool(LISTING, 0o111, stdout="listed\n")],
     PLAIN, None, 0, "listed\n", "", None),
    ("tool-not-executable", ["list"], [tool(LISTING, 0o644)],
     PLAIN, None, 1, "", f"{LISTING}: Permission denied\n", None),
    ("var-tmp-not-writable", ["order", "-i", UPDATE], [],
     PLAIN, "unwritable", 127, "", NO_TMPDIR, None),
    ("all-500-names-taken", ["add", "-i", UPDATE], [tool(INSTALLER)],
     PLAIN, "taken", 127, f"add patch {UPDATE}\n", NO_TMPDIR, None),
    ("a-sparse-update-larger-than-the-space-left", ["add", "-i", UPDATE], [tool(INSTALLER)],
     PLAIN, "sparse", 1, f"add patch {UPDATE}\n", TOO_LARGE, None),
    ("report-of-a-million-lines", ["remove", "-q", "-i", "100000-01"], [tool(REPORT, script=REPORT_LINES)],
     PLAIN, None, 0, "100000-01\n", "", None),
    ("standard-input-closed", ["remove", "-C", "fixwise.cancel.enable=true", "-i", UPDATE],
     [tool(REMOVER)], STDIN_CLOSED, None, 0, f"remove patch {UPDATE}\n", "", None),
    ("standard-output-closed", ["analyze"], [tool(SERVICE, script=LATE_WRITER)],
     STDOUT_CLOSED, None, 1, "", WRITE_ERROR, True),
    ("standard-output-a-closed-pipe", ["analyze"], [tool(SERVICE, script=LATE_WRITER)],
     CLOSED_PIPE, None, 1, "", WRITE_ERROR, True),
    ("standard-output-a-full-device", ["analyze"], [tool(SERVICE, script=LATE_WRITER)],
     FULL_DEVICE, None, 1, "", WRITE_ERROR, True),
    # mendor hung up, quit or killed by the caller while the installer works: the installer
    # finishes, its output is still read, root's staging directory goes, no second one starts.
    ("SIGHUP-while-a-root-tool-works", ["add", "-i", UPDATE, "-i", SECOND], [tool(INSTALLER, script=WORKING)],
     'signal_it HUP "$@"', "second", 129, WORKED_OUT, LEFT_TO_FINISH, True),
    ("SIGQUIT-while-a-root-tool-works", ["add", "-i", UPDATE, "-i", SECOND], [tool(INSTALLER, script=WORKING)],
     'signal_it QUIT "$@"', "second", 131, WORKED_OUT, LEFT_TO_FINISH, True),
    ("SIGKILL-while-a-root-tool-works", ["add", "-i", UPDATE, "-i", SECOND], [tool(INSTALLER, script=WORKING)],
     'signal_it KILL "$@"', "second", 137, WORKED_OUT, LEFT_TO_FINISH, True),
    # The terminal closed under mendor (the administrator's ssh session drops).
    ("terminal-hung-up-while-a-root-tool-works", ["add", "-i", UPDATE, "-i", SECOND],
     [tool(INSTALLER, script=WORKING)], ON_A_TERMINAL.format("hangup"), "second", 129, "", "", True),
    # A terminal that stops background jobs writing to it: a root tool never holds it.
    ("stty-tostop-and-a-root-tool-without-a-table", ["set", "fixwise.x=1"],
     [tool("/usr/sbin/fxwsetup", stdout="written\n")], ON_A_TERMINAL.format("tostop"), None, 0, "written\n", "", None),
    ("stty-tostop-and-a-standard-error-without-a-table", ["download", "-i", UPDATE],
     [tool(SERVICE, stderr="fetching\n")], ON_A_TERMINAL.format("tostop"), None, 0, "fetching\n", "", None),
    ("stty-tostop-and-init", ["reboot"], [tool("/usr/sbin/init", stdout="going down\n")],
     ON_A_TERMINAL.format("tostop"), None, 0, "going down\n", "", None),
    # The caller's lowered limits stay the caller's: the installer has the system's. Soft
    # limits: lifting a hard one needs a capability that a container may withhold, and then
    # the tool is not started at all (test_root_tools.py).
    ("cpu-time-of-a-second", ["add", "-i", UPDATE], [tool(INSTALLER, script=BURN_CPU)],
     LIMITED.format("-t 1"), None, 0, f"add patch {UPDATE}\n", "", True),
    ("address-space-of-400-MB", ["add", "-i", UPDATE], [tool(INSTALLER, script=TAKE_MEMORY)],
     LIMITED.format("-v 400000"), None, 0, f"add patch {UPDATE}\n", "", True),
    ("sixteen-open-files", ["add", "-i", UPDATE], [tool(INSTALLER, script=OPEN_FILES)],
     LIMITED.format("-n 16"), None, 0, f"add patch {UPDATE}\n", "", True),
    ("stack-of-256-KB", ["add", "-i", UPDATE], [tool(INSTALLER, script=SYSTEM_STACK)],
     LIMITED.format("-s 256"), None, 0, f"add patch {UPDATE}\n", "", True),
]


# What the record of changes says of the rows that change the host: the action line of their
# one entry. Every other row leaves no record.
KEPT_TO_THE_END = f"Add: {UPDATE} (installed), {SECOND} (not started)"
RECORDED = {
    "all-500-names-taken": f"Add: {UPDATE} (failed: status 127)",
    "a-sparse-update-larger-than-the-space-left": f"Add: {UPDATE} (failed: status 1)",
    "standard-input-closed": f"Remove: {UPDATE} (removed)",
    "SIGHUP-while-a-root-tool-works": KEPT_TO_THE_END,
    "SIGQUIT-while-a-root-tool-works": KEPT_TO_THE_END,
    "SIGKILL-while-a-root-tool-works": KEPT_TO_THE_END,
    "terminal-hung-up-while-a-root-tool-works": KEPT_TO_THE_END,
    "stty-tostop-and-a-root-tool-without-a-table": "Set: fixwise.x=1 (set)",
    "stty-tostop-and-a-standard-error-without-a-table": f"Download: {UPDATE} (downloaded)",
    "stty-tostop-and-init": "Reboot: init 6 (requested)",
    "cpu-time-of-a-second": f"Add: {UPDATE} (installed)",
    "address-space-of-400-MB": f"Add: {UPDATE} (installed)",
    "sixteen-open-files": f"Add: {UPDATE} (installed)",
    "stack-of-256-KB": f"Add: {UPDATE} (installed)",
    "reboot-init-killed-by-SIGABRT": "Reboot: init 6 (failed: signal 6)",
    "set-tool-killed-by-SIGKILL": "Set: a=1 (failed: signal 9)",
    "unset-tool-exits-255": "Unset: a (failed: status 255)",
    "download-tool-exits-3": "Download: every applicable update (failed: status 3)",
    "update-tool-killed-by-SIGTERM": "Update: every applicable update (failed: signal 15)",
    "checked-tool-missing-under-set": "Set: a=1 (not started)",
    "checked-tool-missing-under-unset": "Unset: a (not started)",
    "checked-tool-missing-under-download": "Download: every applicable update (not started)",
    "checked-tool-missing-under-update": "Update: every applicable update (not started)",
    "root-tool-cannot-be-started": "Reboot: init 6 (failed: status 1)",
    "checked-root-tool-cannot-be-started": "Set: a=1 (failed: status 1)",
    "checked-service-cannot-be-started": "Download: every applicable update (failed: status 1)",
}
HISTORY = "/var/log/mendkit/history.log"


def assert_recorded(host, action):
    """The record holds one entry, ended, with this action line; None: no record at all."""
    if action is None:
        assert not host.exists(HISTORY)
        return
    [entry] = host.read(HISTORY).removeprefix("\n").split("\n\n")
    lines = entry.splitlines()
    assert (lines[3], lines[-1].startswith("End-Date: ")) == (action, True), entry


@pytest.fixture
def site(host):
    host.add_user(*WRITER)
    host.authorize(read=[WRITER[0]], write=[WRITER[0]])
    host.write(f"{SPOOL}/{UPDATE}/ORVXpkg/pkginfo", pkginfo(UPDATE))
    return host


def lay_tools(host, tools):
    for t in tools:
        if t["mode"] == "absent":
            host.remove(t["tool"])
            continue
        if t["mode"] == "not-a-program":
            host.write(t["tool"], "not a program\n", mode=0o755)
            continue
        host.standin(t["tool"], **t["standin"])
        if t["mode"] is not None:
            host.chmod(t["tool"], t["mode"])


def prepare_var_tmp(host, setup):
    """What /var/tmp holds before the run."""
    if setup == "second":
        host.write(f"{SPOOL}/{SECOND}/ORVXpkg/pkginfo", pkginfo(SECOND, requires=UPDATE))
    if setup == "unwritable":  # for order, which unpacks an archive as the caller
        host.remove(f"{SPOOL}/{UPDATE}")
        host.write(f"{SPOOL}/{UPDATE}.jar", jar({f"{UPDATE}/ORVXpkg/pkginfo": pkginfo(UPDATE)}))
        host.chmod("/var/tmp", 0o755)
    if setup == "sparse":  # far more than any file system of the host has: 1 PiB, on disk nothing
        host.write(SPARSE, "", uid=WRITER[1])
        host.run_cmd(WRITER[0], ["/usr/bin/truncate", "-s", "1P", SPARSE])
    if setup != "taken":
        return []
    taken = names_taken()
    host.run_cmd("root", ["/bin/sh", "-c", 'cd /var/tmp && mkdir "$@"', "sh", *taken])
    return sorted(taken)


def lay_terminal_runner(host):
    host.write("/tmp/pty_run.py", (HERE / "pty_run.py").read_text())


def run_wrapped(host, how, words, **kw):
    script = WRAPPER.format(mendor=MENDOR, how=how)
    return host.run_cmd(WRITER[0], ["/bin/sh", "-c", script, "sh", *words], timeout=120, **kw)


def assert_nothing_left(host, before):
    assert host.listdir("/var/tmp") == before
    assert host.read("/tmp/fault.strays") == ""


# AddressSanitizer reserves terabytes of address space for its shadow memory: a sanitized
# mendor cannot start at all under the caller's lowered address-space limit.
NEEDS_AN_UNSANITIZED_BINARY = {"address-space-of-400-MB"}


@pytest.mark.parametrize("case, words, tools, how, setup, status, out, err, ran_to_end", CASES,
                         ids=[c[0] for c in CASES])
def test_each_fault_ends_as_the_program_says(site, case, words, tools, how, setup, status, out, err,
                                             ran_to_end):
    if case in NEEDS_AN_UNSANITIZED_BINARY and simhost.sanitized(simhost.default_binary()):
        pytest.skip("a sanitized binary cannot start under a lowered address-space limit")
    lay_tools(site, tools)
    lay_terminal_runner(site)
    before = prepare_var_tmp(site, setup)
    r = run_wrapped(site, how, words)
    assert (int(site.read("/tmp/fault.status")), r.stderr) == (status, err), r
    assert r.stdout == out
    if ran_to_end:
        assert site.exists(DONE)
    if setup in ("taken", "sparse"):
        assert site.calls(INSTALLER) == []
    if ran_to_end and "add" in words:
        assert len(site.calls(INSTALLER)) == 1
    assert_nothing_left(site, before)
    assert_recorded(site, RECORDED.get(case))


def test_standard_input_a_terminal(site):
    """A terminal on standard input that nobody types into does not hold up a removal
    that watches it for a cancel request."""
    site.standin(REMOVER)
    leader, follower = os.openpty()
    saved = os.dup(0)
    try:
        os.dup2(follower, 0)
        run_wrapped(site, 'run "$@" > /tmp/fault.out 2> /tmp/fault.err; echo $? > /tmp/fault.status',
                    ["remove", "-C", "fixwise.cancel.enable=true", "-i", UPDATE], terminal=True)
    finally:
        os.dup2(saved, 0)
        for fd in (saved, leader, follower):
            os.close(fd)
    assert (site.read("/tmp/fault.status"), site.read("/tmp/fault.out"), site.read("/tmp/fault.err")) == (
        "0\n", f"remove patch {UPDATE}\n", "")
    assert_nothing_left(site, [])
