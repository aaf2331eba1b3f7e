"""Self-tests of the simulated host: what the command-line tests stand on."""
import hashlib
import os
import stat
import subprocess
import time
from pathlib import Path

import pytest

import simhost

PY = "/usr/bin/python3"


def _digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def _exec_as_tool(path, argv, setup=""):
    """A python3 command line that does `setup`, then execs `path` with exactly `argv`."""
    # python3 adds LC_CTYPE to its own environment at start (locale coercion); the tool gets
    # the environment the run was given.
    env = "{k: v for k, v in os.environ.items() if k != 'LC_CTYPE'}"
    return [PY, "-c", f"import os\n{setup}\nos.execve({path!r}, {argv!r}, {env})"]


# --- nothing reaches the real filesystem --------------------------------------------------

def _machine_dir():
    """The checkout, where a leak would do most harm, unless it lies below the host's own /tmp
    or /var/tmp (which hide the machine's); then a machine directory every host shows."""
    repo = str(simhost.REPO)
    private = any(repo.startswith(f"/{d}/") for d in simhost.PRIVATE_DIRS)
    return "/var/lib" if private else repo


def test_writes_and_removals_inside_stay_inside(host):
    probe = f"/etc/simhost-probe-{os.getpid()}"
    repo_probe = f"{_machine_dir()}/simhost-probe-{os.getpid()}"
    passwd = _digest("/etc/passwd")
    script = (f"echo x > {probe}; echo x > {repo_probe}; mkdir -p /var/simhost-dir; "
              "chmod 0700 /usr/bin/rm; echo zz >> /etc/passwd; "
              "rm -f /etc/hostname /usr/bin/chmod")
    rm_mode = os.stat("/usr/bin/rm").st_mode
    assert host.run_cmd("root", ["/bin/sh", "-c", script]).status == 0
    host.add_user("alice", 1001)

    assert host.exists(probe) and host.exists(repo_probe)
    assert not host.exists("/usr/bin/chmod")
    for path in (probe, repo_probe, "/var/simhost-dir"):
        assert not os.path.lexists(path)
    assert os.path.exists("/usr/bin/chmod") and os.path.exists("/etc/hostname")
    assert os.stat("/usr/bin/rm").st_mode == rm_mode
    assert _digest("/etc/passwd") == passwd


def test_helpers_resolve_symlinks_inside_the_host(host):
    target = f"/etc/simhost-target-{os.getpid()}"
    host.symlink(target, "/tmp/link")
    host.write("/tmp/link", "inside\n")
    assert host.read(target) == "inside\n"
    assert not os.path.lexists(target)


def test_a_torn_down_host_leaves_nothing(host):
    with simhost.Host() as other:
        other.write("/etc/simhost-gone", "x")
        root = other.root
    assert not os.path.exists(root)
    assert not host.exists("/etc/simhost-gone")


def test_commands_see_only_their_own_processes(host):
    r = host.run_cmd("root", ["/bin/ls", "/proc"])
    assert [p for p in r.stdout.split() if p.isdigit()] == ["1", "2"]  # the host's init, ls


# --- what every host has -----------------------------------------------------------------

def test_the_binary_is_installed_set_user_id_root(host):
    st = host.stat(simhost.MENDOR)
    assert (st.st_uid, st.st_gid) == (0, 0)
    assert stat.S_IMODE(st.st_mode) == 0o4755
    assert host.read_bytes(simhost.MENDOR) == simhost.default_binary().read_bytes()


@pytest.mark.parametrize("path", simhost.DIST_FILES)
def test_default_configuration_is_the_shipped_one(host, path):
    st = host.stat("/" + path)
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (0, 0, 0o644)
    assert host.read_bytes("/" + path) == (simhost.REPO / "dist" / path).read_bytes()


@pytest.mark.parametrize("path", simhost.ABSENT + ("/etc/patch/secret.conf",))
def test_sibling_tools_start_absent(host, path):
    assert not host.lexists(path)


def test_init_is_a_stand_in_that_only_records(host):
    r = host.run_cmd("root", ["/usr/sbin/init", "6"])
    assert (r.status, r.stdout, r.stderr) == (0, "", "")
    assert [c["argv"] for c in host.calls("/usr/sbin/init")] == [["/usr/sbin/init", "6"]]


def test_the_listing_tool_reports_one_zone(host):
    assert host.run_cmd("root", ["/usr/lib/patch/enum_updates"]).status == 1


def test_the_machines_own_tools_serve(host):
    r = host.run_cmd("root", ["/bin/sh", "-c", "cd /tmp && echo a > f && "
                              "/usr/bin/chmod 600 f && /usr/bin/rm f && ! test -e f && "
                              "test -x /usr/bin/unzip"])
    assert r.status == 0, r


# --- stand-ins ---------------------------------------------------------------------------

def test_a_stand_in_records_the_call_exactly(host):
    host.add_user("alice", 1001, groups=["staff"])
    host.standin("/usr/sbin/fxwsvc")
    setup = "fd = os.open('/dev/null', os.O_RDONLY)\nos.dup2(fd, 7)\nos.close(fd)\nos.chdir('/tmp')"
    argv = ["fxwsvc", "-l", "a b", ""]
    r = host.run_cmd("alice", _exec_as_tool("/usr/sbin/fxwsvc", argv, setup),
                     env={"FOO": "bar", "HOME": None})
    assert r.status == 0, r
    [call] = host.calls("/usr/sbin/fxwsvc")
    assert call["argv"] == argv
    assert (call["uid"], call["euid"], call["gid"], call["egid"]) == (1001, 1001, 1001, 1001)
    assert call["env"] == {"PATH": "/usr/bin:/bin", "USER": "alice", "LOGNAME": "alice",
                           "FOO": "bar"}
    assert call["fds"] == [0, 1, 2, 7]
    assert call["cwd"] == "/tmp"


def test_a_stand_in_records_effective_and_real_ids_apart(host):
    host.standin("/usr/sbin/updinstall")
    setup = "os.setresgid(1002, 0, 0)\nos.setresuid(1001, 0, 0)"
    host.run_cmd("root", _exec_as_tool("/usr/sbin/updinstall", ["updinstall"], setup))
    [call] = host.calls("/usr/sbin/updinstall")
    assert (call["uid"], call["euid"], call["gid"], call["egid"]) == (1001, 0, 1002, 0)


@pytest.mark.parametrize("kwargs, status, stdout, stderr", [
    (dict(stdout="out\nno newline", stderr="err\n", exit=3), 3, "out\nno newline", "err\n"),
    (dict(signal=9), -9, "", ""),
    (dict(stdout="before\n", signal=15), -15, "before\n", ""),
    (dict(sh='echo "$0|$1"; exit 4', exit=None), 4, "/usr/sbin/fxwsetup|x\n", ""),
    (dict(sh="echo sh", exit=2), 2, "sh\n", ""),
    (dict(script="print('py', argv[1:])"), 0, "py ['x']\n", ""),
])
def test_a_stand_in_behaves_as_scripted(host, kwargs, status, stdout, stderr):
    host.standin("/usr/sbin/fxwsetup", **kwargs)
    r = host.run_cmd("root", ["/usr/sbin/fxwsetup", "x"])
    assert (r.status, r.stdout, r.stderr) == (status, stdout, stderr)
    assert len(host.calls("/usr/sbin/fxwsetup")) == 1


def test_a_stand_in_scripts_each_call(host):
    host.standin("/usr/bin/instlist", stdout="later\n",
                 calls=[{"stdout": "first\n"}, {"exit": 5}])
    results = [host.run_cmd("root", ["/usr/bin/instlist"]) for _ in range(3)]
    assert [(r.status, r.stdout) for r in results] == [(0, "first\n"), (5, "later\n"),
                                                       (5, "later\n")]
    assert len(host.calls("/usr/bin/instlist")) == 3


def test_a_stand_in_reads_standard_input_when_asked(host):
    host.standin("/usr/sbin/updremove", read_stdin=True, sleep=0.1)
    host.run_cmd("root", ["/usr/sbin/updremove"], stdin="line 1\nline 2\n")
    assert host.calls("/usr/sbin/updremove")[0]["stdin"] == "line 1\nline 2\n"


def test_calls_of_a_tool_that_never_ran(host):
    host.standin("/usr/sbin/updremove")
    assert host.calls("/usr/sbin/updremove") == []


# --- users and the command's surroundings ------------------------------------------------

def test_a_login_runs_with_its_ids_and_groups(host):
    host.add_group("patchers", 2100)
    host.add_user("alice", 1001, groups=["patchers", "staff"])
    r = host.run_cmd("alice", ["/bin/sh", "-c", "id -u; id -g; id -G; echo $HOME; pwd; umask"])
    staff = next(int(line.split(":")[2]) for line in host.read("/etc/group").splitlines()
                 if line.startswith("staff:"))
    uid, gid, groups, home, cwd, umask = r.stdout.splitlines()
    assert (uid, gid, home, cwd, umask) == ("1001", "1001", "/home/alice", "/", "0022")
    assert sorted(map(int, groups.split())) == sorted([1001, 2100, staff])
    assert host.stat("/home/alice").st_uid == 1001


def test_a_uid_without_entry_runs(host):
    r = host.run_cmd(4321, ["/bin/sh", "-c", "id -u; id -g; id -G; env"])
    lines = r.stdout.splitlines()
    assert lines[:3] == ["4321", "4321", "4321"]
    assert sorted(lines[3:]) == ["HOME=/", "PATH=/usr/bin:/bin", "PWD=/"]


def test_authorize_writes_the_database(host):
    host.authorize(read=["alice", "@staff"], write=["root"])
    assert host.read(simhost.AUTHORIZATIONS) == (
        "tarvos.admin.mendkit.read: alice,@staff\ntarvos.admin.mendkit.write: root\n")
    st = host.stat(simhost.AUTHORIZATIONS)
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (0, 0, 0o644)


def test_file_helpers(host):
    host.write("/var/tmp/a/b.txt", b"\x00bytes", mode=0o600, uid=1001, gid=1002)
    st = host.stat("/var/tmp/a/b.txt")
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (1001, 1002, 0o600)
    host.mkdir("/var/tmp/a/c/d", mode=0o700)
    host.symlink("b.txt", "/var/tmp/a/l")
    assert host.listdir("/var/tmp/a") == ["b.txt", "c", "l"]
    assert host.readlink("/var/tmp/a/l") == "b.txt"
    assert host.read_bytes("/var/tmp/a/l") == b"\x00bytes"
    host.remove("/var/tmp/a")
    assert not host.exists("/var/tmp/a")


def test_standard_input_and_large_output_pass_through(host):
    data = "x" * 300000 + "\n"
    r = host.run_cmd("root", ["/bin/cat"], stdin=data)
    assert (r.status, r.stdout) == (0, data)


def test_a_run_that_outlives_its_timeout_is_killed(host):
    start = time.monotonic()
    with pytest.raises(subprocess.TimeoutExpired):
        host.run_cmd("root", ["/bin/sh", "-c", "echo started; sleep 30"], timeout=0.5)
    assert time.monotonic() - start < 5


def test_mendor_starts_inside(host):
    # Only that the installed binary is started as an unprivileged user; what it does is the
    # business of the other command-line tests.
    host.add_user("alice", 1001)
    r = host.run("alice", "--simhost-self-test-no-such-subcommand")
    assert r.argv[0] == simhost.MENDOR
    assert not r.stderr.startswith("simhost:")


def test_a_stand_in_records_an_empty_environment_and_closed_descriptors(host):
    host.standin("/usr/sbin/fxwsvc", stdout="lost\n", exit=6)
    setup = "os.close(0)\nos.close(1)"
    r = host.run_cmd("root", [PY, "-c", f"import os\n{setup}\n"
                              "os.execve('/usr/sbin/fxwsvc', ['fxwsvc'], {})"])
    assert r.status == 6, r
    [call] = host.calls("/usr/sbin/fxwsvc")
    assert (call["env"], call["fds"]) == ({}, [2])


def test_calls_under_different_identities_all_land(host):
    host.standin("/usr/sbin/fxwsvc")
    for uid in (1001, 1002, 0):
        host.run_cmd(uid, ["/usr/sbin/fxwsvc"])
    assert [c["uid"] for c in host.calls("/usr/sbin/fxwsvc")] == [1001, 1002, 0]


def test_temporary_directories_are_the_hosts_own(host):
    import tempfile
    with tempfile.NamedTemporaryFile(dir="/var/tmp", prefix="machine-") as outside:
        assert host.listdir("/var/tmp") == host.listdir("/tmp") == []
        host.write("/var/tmp/inside", "x")
        assert host.listdir("/var/tmp") == ["inside"]
        assert not os.path.exists("/var/tmp/inside") and os.path.exists(outside.name)
    assert host.stat("/tmp").st_mode & 0o7777 == 0o1777
