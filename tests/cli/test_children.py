"""What the tools that mendor runs inherit: a program started with the privileged identity
gets the fixed environment, one started with the user's own identity keeps the caller's, and
neither sees a descriptor above 2, even one that mendor itself inherited."""

import pytest

from updatefiles import jar, keep_real_unzip, pkginfo

INIT = "/usr/sbin/init"
LISTING_TOOL = "/usr/lib/patch/enum_updates"
FIXED_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
WRITER, READER = "alice", "bob"

# The caller's environment, exactly, with values a privileged child must not see.
CALLER_ENV = {
    "PATH": "/home/bob/bin:/usr/bin:/bin",
    "MENDOR_PROBE": "caller",
    "IFS": "/",
    "TERM": "xterm",
    "LANG": "de_DE.UTF-8",
    "LC_MESSAGES": "../../tmp/catalogue",
    "LC_TIME": "C",
    "TZ": "Europe/Berlin",
}
PRIVILEGED_CHILD_ENV = {
    "PATH": FIXED_PATH,
    "TERM": "xterm",
    "LANG": "de_DE.UTF-8",
    "LC_TIME": "C",
    "TZ": "Europe/Berlin",
}


@pytest.fixture
def site(host):
    host.add_user(WRITER, 1001)
    host.add_user(READER, 1002)
    host.authorize(read=[WRITER, READER], write=[WRITER])
    return host


# Starts mendor with exactly the given environment and descriptors 5 and 9 left open.
LAUNCHER = """
import os, sys
fd = os.open("/dev/null", os.O_RDWR)
for leaked in (5, 9):
    os.dup2(fd, leaked, inheritable=True)
os.execve("/usr/sbin/mendor", ["mendor", *sys.argv[2:]], eval(sys.argv[1]))
"""


def run_with_leaked_descriptors(host, user, env, *args):
    """mendor started by a caller with exactly `env` that leaves descriptors 5 and 9 open."""
    return host.run_cmd(user, ["/usr/bin/python3", "-c", LAUNCHER, repr(env), *args])


SETUP, SERVICE = "/usr/sbin/fxwsetup", "/usr/sbin/fxwsvc"
REMOVER, REPORT = "/usr/sbin/updremove", "/usr/bin/instlist"
ROOT, USER = (0, 0, 0), (1001, 1001, 1001)
REPORT_LINE = "Patch: 111111-01 Obsoletes: Requires: Incompatibles: Packages: ORVXpkg\n"

# Each tool of each subcommand, run for the writer (who keeps a way back to root): a root tool
# gets the fixed environment, a tool run as the user the caller's own; neither a descriptor
# above 2. (The tools of add: the test after this one.)
TOOLS = [
    (["reboot"], INIT, ROOT),
    (["set", "a=1"], SETUP, ROOT),
    (["unset", "a"], SETUP, ROOT),
    (["get", "a"], SETUP, USER),
    (["getdocument", "ReadMe/111111-01"], SERVICE, USER),
    (["analyze"], SERVICE, ROOT),
    (["download"], SERVICE, ROOT),
    (["update"], SERVICE, ROOT),
    (["update"], LISTING_TOOL, ROOT),   # the zone check
    (["list"], LISTING_TOOL, USER),
    (["remove", "-i", "111111-01"], REMOVER, ROOT),
    (["remove", "-q", "-i", "111111-01"], REPORT, USER),
]


@pytest.mark.parametrize("words, tool, ids", TOOLS, ids=[f"{w[0]}-{t.rsplit('/', 1)[1]}" for w, t, _ in TOOLS])
def test_each_tool_gets_the_environment_of_its_identity_and_three_descriptors(site, words, tool, ids):
    for stand_in in (SETUP, SERVICE, REMOVER):
        site.standin(stand_in)
    site.standin(REPORT, stdout=REPORT_LINE)
    # Its exit status is the zone count of the zone check; list passes it on.
    site.standin(LISTING_TOOL, exit=0 if words[0] == "list" else 1)
    r = run_with_leaked_descriptors(site, WRITER, CALLER_ENV, *words)
    assert r.status == 0, r
    [call] = site.calls(tool)
    assert (call["uid"], call["euid"], call["suid"]) == ids
    assert call["env"] == (PRIVILEGED_CHILD_ENV if ids == ROOT else CALLER_ENV)
    assert call["fds"] == [0, 1, 2]


@pytest.mark.parametrize("tz", ["/etc/shadow", ":/etc/shadow", "../../../etc/shadow", "Europe/../../x"])
def test_privileged_child_drops_a_time_zone_that_names_a_file(site, tz):
    run_with_leaked_descriptors(site, WRITER, {**CALLER_ENV, "TZ": tz}, "reboot")
    [call] = site.calls(INIT)
    assert "TZ" not in call["env"]


def test_tool_is_run_by_its_absolute_path_whatever_the_callers_path(site):
    site.standin("/home/bob/bin/enum_updates", exit=0)
    run_with_leaked_descriptors(site, READER, CALLER_ENV, "list")
    assert site.calls("/home/bob/bin/enum_updates") == []
    assert len(site.calls(LISTING_TOOL)) == 1


# Starts mendor with standard error closed, the way a careless caller might.
CLOSED_STDERR_LAUNCHER = """
import os, sys
os.close(2)
os.execv("/usr/sbin/mendor", ["mendor", *sys.argv[1:]])
"""


def test_closed_standard_descriptor_is_reopened_before_anything_else(site):
    """No file or pipe mendor opens may land on descriptor 2 and reach a root tool as its
    standard error: a closed standard descriptor is reopened on /dev/null before mendor runs
    (the C library does so for every set-user-ID program). The root tool's own standard error
    is mendor's pipe; mendor hands what comes through it on to that /dev/null."""
    mendor = "$(cut -d' ' -f4 /proc/$PPID/stat)"  # the recorder's parent
    site.standin("/usr/sbin/fxwsetup", sh=f"ls -l /proc/{mendor}/fd/2 >&1")
    r = site.run_cmd(WRITER, ["/usr/bin/python3", "-c", CLOSED_STDERR_LAUNCHER, "set", "a=b"])
    assert r.status == 0
    [call] = site.calls("/usr/sbin/fxwsetup")
    assert call["fds"] == [0, 1, 2]
    assert r.stdout.rstrip().endswith("-> /dev/null")


def test_add_runs_the_installer_with_the_fixed_environment_and_its_helpers_as_the_user(site):
    """Of the tools of add only the installer runs as root; unzip, chmod and rm run with the
    user's identity and environment. None sees a descriptor above 2."""
    site.standin("/usr/bin/unzip", **keep_real_unzip(site))
    site.standin("/usr/bin/chmod")
    site.standin("/usr/bin/rm")
    site.standin("/usr/sbin/updinstall")
    site.write("/var/spool/mendkit/111111-01.jar", jar({"111111-01/ORVXpkg/pkginfo": pkginfo("111111-01")}))
    r = run_with_leaked_descriptors(site, WRITER, CALLER_ENV, "add", "-i", "111111-01")
    assert (r.status, r.stdout) == (0, "add patch 111111-01\n")
    [installer] = site.calls("/usr/sbin/updinstall")
    assert (installer["uid"], installer["euid"], installer["env"], installer["fds"]) == (
        0, 0, PRIVILEGED_CHILD_ENV, [0, 1, 2])
    helpers = [c for tool in ("/usr/bin/unzip", "/usr/bin/chmod", "/usr/bin/rm") for c in site.calls(tool)]
    assert len(helpers) == 5  # unzip and rm when reading, unzip, chmod and rm when extracting
    for call in helpers:
        assert (call["uid"], call["euid"], call["env"], call["fds"]) == (1001, 1001, CALLER_ENV, [0, 1, 2])
