"""script/demo and script/simhost, the commands the README gives a newcomer: the walk-through
runs every step of its session on a fresh stateful host, --shell reads commands from standard
input, and script/simhost runs as the demo's users or says which logins it makes."""
import os
import re
import shutil
import subprocess
import tempfile

import pytest

import simhost

DEMO = simhost.REPO / "script" / "demo"
SIMHOST = simhost.REPO / "script" / "simhost"


def demo(*args, stdin=None, uid=0, script=DEMO):
    # MENDOR_BINARY (set by ctest, or the default build) means the demo builds nothing.
    env = {**os.environ, "MENDOR_BINARY": str(simhost.default_binary())}
    return subprocess.run(["/bin/bash", str(script), *args], input=stdin, env=env,
                          capture_output=True, text=True, timeout=120,
                          user=uid or None)


@pytest.fixture
def demo_for_anyone():
    """A copy of script/demo that another user can read: a clone in root's home (mode 0700)
    is out of their reach, and the refusal comes before the script reads anything beside it."""
    with tempfile.TemporaryDirectory(dir="/tmp") as top:
        os.chmod(top, 0o755)
        os.mkdir(os.path.join(top, "script"), 0o755)
        yield shutil.copy(DEMO, os.path.join(top, "script", "demo"))


# `host` only gates on a machine that can lay simulated hosts (skipped or failed as there).
def test_walk_through_runs_every_step(host):
    r = demo()
    assert r.returncode == 0, r
    # what the session's commands write to standard error (the demo shows it as it comes)
    assert r.stderr.splitlines() == [
        "Update 118100-05 takes full effect after a reconfiguration restart.",
        "updremove: 118100-03 has been obsoleted by installed update 118100-05; "
        "back out 118100-05 first.",
        "You are not authorized for this operation.",
        "mendor download on 3 systems: 3 succeeded.",
        "mendor add on 3 systems: 3 succeeded."]
    prompts = re.findall(r"^(\w+)@orvex\$ mendor (\w+)", r.stdout, re.M)
    assert prompts == [("ann", w) for w in ("list", "analyze", "download", "order", "add",
                                            "list", "get", "set", "get", "remove", "remove")] \
        + [("otto", "add"), ("ann", "reboot")]
    # only the out-of-order removal and the unauthorized user fail
    assert r.stdout.count("[exit status") == 2
    assert "Patch 118200-02 has been successfully installed.\n" in r.stdout
    assert "---------- 1 root ann 0 " in r.stdout             # the restart marker
    assert "fixwise.download.directory=/export/spool\n" in r.stdout
    assert "REMOVE.0 \"Request to remove update {0} was successful.\" \"118200-02\"" in r.stdout
    assert "otto@orvex$ mendor add -i 118300-06\n[exit status 1]\n" in r.stdout
    assert re.search(r"run level 6 requested by uid 0\n", r.stdout)
    # the fleet step: one update onto three hosts through ssh
    fleet = r.stdout[r.stdout.index("ann@admin$ mendor add -x mlist="):]
    assert sorted(re.findall(r"^(\w+): Patch 118800-04 has been successfully installed\.$",
                             fleet, re.M)) == ["alpha", "beta", "gamma"]


def test_shell_runs_the_commands_it_is_given_as_that_user(host):
    r = demo("--shell", "rex", stdin="id -un\nmendor list | head -n 1\n"
                                     "mendor add -i 118800-04; echo status=$?\nexit 3\n")
    assert r.returncode == 3, r
    assert r.stdout.endswith("\nrex\n118100-03  Kernel update\nstatus=1\n")
    assert "You are not authorized for this operation.\n" in r.stderr


@pytest.mark.parametrize("args, uid, message", [
    (["--shell", "nobodyx"], 0, "script/demo: no user nobodyx in the host"),
    (["--list"], 0, "usage: script/demo [--shell [USER]]"),
    ([], 65534, "script/demo needs root: "),
], ids=["unknown-user", "usage", "not-root"])
def test_demo_refuses(args, uid, message, demo_for_anyone):
    if uid and os.geteuid() != 0:
        uid = 0                     # the caller is no root already
    r = demo(*args, uid=uid, script=demo_for_anyone if uid else DEMO)
    assert (r.returncode, r.stdout) == (1, "")
    assert r.stderr.startswith(message)


def test_demo_tells_another_user_how_to_run_it(demo_for_anyone):
    r = demo(uid=65534 if os.geteuid() == 0 else 0, script=demo_for_anyone)
    assert "Run it as root:  sudo script/demo" in r.stderr.splitlines()[-1], r


def simhost_script(*args):
    env = {**os.environ, "MENDOR_BINARY": str(simhost.default_binary())}
    return subprocess.run(["/usr/bin/python3", str(SIMHOST), *args], env=env, timeout=60,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


def test_simhost_runs_as_a_demo_user_with_mendor_on_the_path(host):
    r = simhost_script("--stateful", "-u", "rex", "sh", "-c", "id -un; mendor list | head -n 1")
    assert (r.returncode, r.stdout) == (0, "rex\n118100-03  Kernel update\n"), r


@pytest.mark.parametrize("args, made", [
    ([], "root, with --stateful also ann, rex, wes, otto"),
    (["--stateful", "-a", "bob:1010"], "root, bob, ann, rex, wes, otto"),
], ids=["plain", "stateful"])
def test_simhost_names_the_logins_it_makes_for_an_unknown_one(host, args, made):
    r = simhost_script(*args, "-u", "zed", "true")
    assert (r.returncode, r.stdout, r.stderr) == (
        1, "", f"simhost: no login zed in the host; it makes {made}, "
               "and any login of -a LOGIN:UID\n")
