"""Attacks on the set-user-ID mendor by local users: one holding no authorization (mallory),
one holding only the read authorization (rita) and one holding only the write authorization
(walt, not root). Each test asserts the safe outcome: no root tool takes the caller's
environment, descriptors or umask into account, no file the user cannot read or write is
read or written with root's identity, no secret reaches a non-writer, and no failure is
reported as success."""
import struct
import subprocess

import pytest

from updatefiles import pkginfo

MENDOR = "/usr/sbin/mendor"
SETUP = "/usr/sbin/fxwsetup"
INSTALLER = "/usr/sbin/updinstall"
SPOOL = "/var/spool/mendkit"
FIXED_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
NOBODY, READER, WRITER = ("mallory", 1201), ("rita", 1202), ("walt", 1203)
SHADOW_TEXT = "root:$6$verysecret:19000:0:99999:7:::\n"


@pytest.fixture
def users(host):
    for login, uid in (NOBODY, READER, WRITER):
        host.add_user(login, uid)
    host.authorize(read=[READER[0]], write=[WRITER[0]])
    host.write("/root/private/shadow", SHADOW_TEXT, mode=0o600)
    host.chmod("/root/private", 0o700)
    return host


def shell(host, user, script, *args, **kw):
    """Runs a /bin/sh script as user; $@ are args."""
    return host.run_cmd(user, ["/bin/sh", "-c", script, "sh", *args], **kw)


def never_leaks(result):
    assert "verysecret" not in result.stdout + result.stderr


# --- the caller's environment -------------------------------------------------------------

# variable, value, kept for the root child
ENVIRONMENT = [
    ("LD_PRELOAD", "/home/walt/evil.so", False),
    ("LD_LIBRARY_PATH", "/home/walt", False),
    ("GCONV_PATH", "/home/walt/gconv", False),
    ("LOCPATH", "/home/walt/locale", False),
    ("NLSPATH", "/home/walt/%N", False),
    ("LANGUAGE", "../../../../home/walt/xx", False),
    ("TMPDIR", "/home/walt", False),
    ("MALLOC_CHECK_", "3", False),
    ("GLIBC_TUNABLES", "glibc.malloc.check=3", False),
    ("PYTHONPATH", "/home/walt", False),
    ("PYTHONSTARTUP", "/home/walt/x.py", False),
    ("IFS", "/", False),
    ("ENV", "/home/walt/rc", False),
    ("BASH_ENV", "/home/walt/rc", False),
    ("SHELLOPTS", "xtrace", False),
    ("HOME", "/home/walt", False),
    ("TZDIR", "/home/walt", False),
    ("TZ", "/root/private/shadow", False),
    ("TZ", ":/root/private/shadow", False),
    ("TZ", "../../root/private/shadow", False),
    ("TZ", "Europe/Berlin", True),
    ("LC_ALL", "../../../home/walt/xx", False),
    ("LC_MESSAGES", "/home/walt/xx", False),
    ("LANG", "/home/walt/xx", False),
    ("LANG", "C.UTF-8", True),
    ("TERM", "xterm", True),
]


@pytest.mark.parametrize("name, value, kept", ENVIRONMENT, ids=[f"{n}={v}" for n, v, _ in ENVIRONMENT])
def test_a_root_tool_gets_a_fixed_environment(users, name, value, kept):
    users.standin(SETUP)
    r = users.run(WRITER[0], "set", "fixwise.x=1", env={name: value, "PATH": "/home/walt:/usr/bin:/bin"})
    assert r.status == 0, r
    [call] = users.calls(SETUP)
    assert call["euid"] == 0
    expected = {"PATH": FIXED_PATH} | ({name: value} if kept else {})
    assert call["env"] == expected


def mo_file(messages):
    """A GNU message catalogue translating each key to its value."""
    keys = sorted(messages)
    ids = b"".join(k.encode() + b"\0" for k in keys)
    strs = b"".join(messages[k].encode() + b"\0" for k in keys)
    count = len(keys)
    header = 7 * 4
    table = header + count * 16
    offsets, pos = [], table
    for k in keys:
        offsets.append((len(k.encode()), pos))
        pos += len(k.encode()) + 1
    toffsets = []
    for k in keys:
        toffsets.append((len(messages[k].encode()), pos))
        pos += len(messages[k].encode()) + 1
    out = struct.pack("<7I", 0x950412DE, 0, count, header, header + count * 8, 0, 0)
    out += b"".join(struct.pack("<2I", *o) for o in offsets)
    out += b"".join(struct.pack("<2I", *o) for o in toffsets)
    return out + ids + strs


CATALOGUE = {"": "Content-Type: text/plain; charset=UTF-8\n",
             "Unknown subcommand %s.": "PWNED %s %s %s %s",
             "You are not authorized for this operation.\n": "PWNED\n"}
DOMAIN = "QELM_PATCH_LOCALMENDOR.mo"
# Where the attacker puts the catalogue, and the environment that would point at it.
CATALOGUE_ROUTES = [
    ("/home/{u}/loc/xx/LC_MESSAGES", {"LOCPATH": "/home/{u}/loc", "LANG": "xx", "LC_ALL": "xx"}),
    ("/home/{u}/loc/LC_MESSAGES", {"LANGUAGE": "../../../../../home/{u}/loc", "LANG": "C.UTF-8"}),
    ("/home/{u}/loc/LC_MESSAGES", {"LC_ALL": "../../../../../home/{u}/loc"}),
    ("/home/{u}/loc/LC_MESSAGES", {"LC_MESSAGES": "/home/{u}/loc", "LANG": "C.UTF-8"}),
    ("/home/{u}/nls", {"NLSPATH": "/home/{u}/nls/%N", "LANG": "C.UTF-8"}),
]


@pytest.mark.parametrize("who", [NOBODY, READER, WRITER], ids=lambda w: w[0])
@pytest.mark.parametrize("directory, env", CATALOGUE_ROUTES, ids=lambda x: str(x)[:30])
def test_a_catalogue_of_the_callers_is_never_used(users, who, directory, env):
    login, uid = who
    directory = directory.format(u=login)
    users.write(f"{directory}/{DOMAIN}", mo_file(CATALOGUE), uid=uid, gid=uid)
    users.write(f"{directory}/QELM_PATCH_LOCALMENDOR", mo_file(CATALOGUE), uid=uid, gid=uid)
    env = {k: v.format(u=login) for k, v in env.items()}
    r = users.run(login, "bogus", env=env)
    assert (r.stdout, r.stderr) == ("", "Unknown subcommand bogus.\n")
    r = users.run(login, "reboot" if who != WRITER else "list", env=env)
    assert r.stderr == "You are not authorized for this operation.\n"


# --- the caller's umask, descriptors and resource limits ------------------------------------

# The caller's umask and the one a root tool runs under: never laxer than 022.
UMASKS = [(0o000, 0o022), (0o002, 0o022), (0o020, 0o022), (0o022, 0o022), (0o027, 0o027), (0o077, 0o077)]


@pytest.mark.parametrize("caller, child", UMASKS, ids=lambda m: f"{m:03o}")
def test_a_root_tool_never_runs_under_a_laxer_umask_than_022(users, caller, child):
    users.standin(SETUP, sh="echo made > /var/tmp/made-by-root")
    r = shell(users, WRITER[0], f"umask {caller:03o}; exec {MENDOR} set fixwise.x=1")
    assert r.status == 0, r
    [call] = users.calls(SETUP)
    assert (call["euid"], call["umask"]) == (0, child)
    made = users.stat("/var/tmp/made-by-root")
    assert (made.st_uid, made.st_mode & 0o777) == (0, 0o666 & ~child)


def test_a_tool_run_as_the_user_keeps_the_callers_umask(users):
    users.standin(SETUP)
    r = shell(users, READER[0], f"umask 000; exec {MENDOR} get fixwise.x")
    assert r.status == 0, r
    [call] = users.calls(SETUP)
    assert (call["euid"], call["umask"]) == (READER[1], 0)


# descriptors the caller closes before starting mendor
CLOSED = ["0<&-", "1>&-", "2>&-", "0<&- 1>&- 2>&-"]

# What each standard descriptor of the tool is: a pipe, or a character device by its numbers.
# Numbers, not names: a name read through /proc of a file opened outside the host's root is
# the machine's, which is /dev/null only where the machine's root is the real one.
FD_TARGETS = """
import stat
def kind(fd):
    s = os.fstat(fd)
    if stat.S_ISFIFO(s.st_mode):
        return "pipe"
    return f"{os.major(s.st_rdev)}:{os.minor(s.st_rdev)}" if stat.S_ISCHR(s.st_mode) else "other"
with open("/var/tmp/fds", "w") as f:
    f.write(" ".join(kind(fd) for fd in (0, 1, 2)))
"""
NULL_OR_FULL = ("1:3", "1:7")   # /dev/null, /dev/full


@pytest.mark.parametrize("closing", CLOSED)
def test_closed_standard_descriptors_reach_a_root_tool_as_dev_null(users, closing):
    users.standin(SETUP, script=FD_TARGETS)
    before = users.read("/etc/patch/patch.conf")
    shell(users, WRITER[0], f"exec {closing}; exec {MENDOR} set fixwise.x=1")
    [call] = users.calls(SETUP)
    assert (call["euid"], call["fds"]) == (0, [0, 1, 2])
    targets = users.read("/var/tmp/fds").split()
    # The C library puts /dev/full (stdin) and /dev/null in place of closed standard
    # descriptors of a set-user-ID program, before anything else is opened.
    assert all(t in NULL_OR_FULL or t == "pipe" for t in targets), targets
    assert users.read("/etc/patch/patch.conf") == before


LIMITED = """
import os, resource, sys
resource.setrlimit(getattr(resource, sys.argv[1]), (int(sys.argv[2]), int(sys.argv[2])))
os.execv("/usr/sbin/mendor", ["mendor"] + sys.argv[3:])
"""

# limit, value, subcommand words, the tool it runs
RLIMITS = [
    ("RLIMIT_NPROC", 1, ["set", "fixwise.x=1"], SETUP),
    ("RLIMIT_NPROC", 1, ["add", "-i", "111111-01"], INSTALLER),
    ("RLIMIT_NOFILE", 3, ["set", "fixwise.x=1"], SETUP),
    ("RLIMIT_NOFILE", 5, ["add", "-i", "111111-01"], INSTALLER),
    ("RLIMIT_NOFILE", 8, ["add", "-i", "111111-01"], INSTALLER),
    ("RLIMIT_FSIZE", 0, ["set", "fixwise.x=1"], SETUP),
]


@pytest.mark.parametrize("limit, value, words, tool", RLIMITS, ids=lambda x: str(x))
def test_a_resource_limit_never_turns_a_failure_into_success(users, limit, value, words, tool):
    users.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    users.standin(tool, exit=0)
    r = users.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", LIMITED, limit, str(value), *words])
    calls = users.calls(tool)
    assert r.status >= 0, r
    if r.status == 0:
        assert calls and calls[0]["euid"] == 0
    for call in calls:
        assert (call["uid"], call["euid"], call["suid"]) == (0, 0, 0)


# --- files the user cannot read or write -------------------------------------------------

def test_list_files_are_read_with_the_users_identity(users):
    for login, _ in (READER, WRITER):
        r = users.run(login, "order" if login == READER[0] else "add", "-x", "idlist=/root/private/shadow")
        assert r.status != 0 and "Permission denied" in r.stderr, r
        never_leaks(r)


@pytest.mark.parametrize("special", ["/dev/null", "/root/private", "/etc/shadow"])
def test_special_list_files_are_refused_or_empty(users, special):
    r = users.run(READER[0], "order", "-x", f"idlist={special}", timeout=10)
    assert r.status != 0, r
    never_leaks(r)


@pytest.mark.parametrize("endless", ["/dev/zero", "/dev/full"])
def test_an_endless_list_file_only_keeps_the_users_own_process_busy(users, endless):
    # A list file is read to its end, whatever it is (a pipe may carry a list): an endless
    # one keeps reading, with the user's identity, and no tool runs.
    users.standin(INSTALLER)
    with pytest.raises(subprocess.TimeoutExpired):
        users.run(WRITER[0], "add", "-x", f"idlist={endless}", timeout=3)
    assert users.calls(INSTALLER) == []


def test_a_fifo_list_file_of_another_user_cannot_stall_a_root_run(users):
    users.run_cmd(NOBODY[0], ["/usr/bin/mkfifo", "-m", "666", "/var/tmp/fifo"])
    users.standin(INSTALLER)
    r = shell(users, WRITER[0], f"(sleep 1; echo 111111-01 > /var/tmp/fifo) & exec {MENDOR} add -x idlist=/var/tmp/fifo")
    # The FIFO's writer supplies the list as any file would; it is read as walt.
    assert users.calls(INSTALLER) == [] and r.status != 0, r


@pytest.mark.parametrize("where", ["dir", "pkginfo", "spool"])
def test_an_update_that_points_at_root_only_files_is_read_as_the_user(users, where):
    users.standin(INSTALLER)
    spool = "/home/walt/spool"
    users.mkdir(f"{spool}/111111-01/ORVXpkg", uid=WRITER[1], gid=WRITER[1])
    if where == "dir":
        users.remove(f"{spool}/111111-01")
        users.write("/root/private/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
        users.symlink("/root/private/111111-01", f"{spool}/111111-01")
    elif where == "pkginfo":
        users.symlink("/root/private/shadow", f"{spool}/111111-01/ORVXpkg/pkginfo")
    else:
        users.write("/root/private/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
        spool = "/root/private"
    r = users.run(WRITER[0], "add", "-d", spool, "-i", "111111-01")
    # An unreadable package is left out with a warning, as one without pkginfo is.
    assert r.status != 0 or "does not look like a software patch, ignored" in r.stderr, r
    assert users.calls(INSTALLER) == []
    never_leaks(r)


def test_the_installers_log_is_read_with_the_users_identity(users):
    # A second log line arrives while the installer still runs with root's identity: the
    # log named by the first must still be opened as the user.
    users.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    users.write("/root/private/log", "root only line\n", mode=0o600)
    users.write("/var/tmp/pub/log", "public line\n")
    users.standin(INSTALLER, stdout="See /root/private/log for details\nSee /var/tmp/pub/log for details\n")
    r = users.run(WRITER[0], "add", "-i", "111111-01")
    assert "root only line" not in r.stdout + r.stderr
    assert "/root/private/log: Permission denied" in r.stderr
    assert "public line" in r.stderr


# --- the /var/tmp staging directory ---------------------------------------------------------

RECORD_PARENT = """
st = os.lstat(os.path.dirname(argv[-1]))
with open("/tmp/parent", "w") as f:
    f.write("%d %o %d" % (st.st_uid, st.st_mode, os.path.islink(os.path.dirname(argv[-1]))))
"""


def test_planted_names_in_var_tmp_are_never_followed(users):
    users.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    users.mkdir("/home/mallory/trap", 0o777, uid=NOBODY[1], gid=NOBODY[1])
    plant = ("for p in $(seq 1 40); do for c in 0 2 4; do "
             "ln -s /home/mallory/trap /var/tmp/patchsort.$p.$c; done; done")
    assert shell(users, NOBODY[0], plant).status == 0
    users.standin(INSTALLER, script=RECORD_PARENT)
    r = users.run(WRITER[0], "add", "-i", "111111-01")
    assert r.status == 0, r
    uid, mode, is_link = users.read("/tmp/parent").split()
    assert (int(uid), int(mode, 8) & 0o7777, is_link) == (0, 0o755, "0")
    assert users.listdir("/home/mallory/trap") == []


def test_all_names_taken_is_a_failure_and_installs_nothing(users):
    users.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    plant = ("for p in $(seq 1 12); do seq -f /var/tmp/patchsort.$p.%g 0 2 998; done"
             " | xargs mkdir")
    assert shell(users, NOBODY[0], plant, timeout=120).status == 0
    assert len(users.listdir("/var/tmp")) == 12 * 500
    users.standin(INSTALLER)
    r = users.run(WRITER[0], "add", "-i", "111111-01")
    assert r.status != 0 and "can't create temporary directory" in r.stderr, r
    assert users.calls(INSTALLER) == []


# --- arguments flowing into tool vectors ---------------------------------------------------

def test_option_like_operands_stay_values_in_root_tool_vectors(users):
    users.standin(SETUP)
    users.standin("/usr/sbin/fxwsvc")
    users.standin("/usr/sbin/updremove")
    users.run(WRITER[0], "set", "-x=1")          # refused by the option parser
    users.run(WRITER[0], "download", "-i", "-rf")
    users.run(WRITER[0], "remove", "-i", "-t")
    for call in users.calls(SETUP):
        assert call["argv"][:2] == ["fxwsetup", "-="]
    for call in users.calls("/usr/sbin/fxwsvc"):
        i = call["argv"].index("-p")
        assert call["argv"][i + 1].startswith("-rf")
    assert users.calls("/usr/sbin/updremove") == []


@pytest.mark.parametrize("patch_id", ["../../../root/private/x-01", "-rf", "/etc/passwd-01"])
def test_ids_with_slashes_or_dashes_never_reach_the_installer_as_options(users, patch_id):
    users.standin(INSTALLER)
    r = users.run(WRITER[0], "add", "-i", patch_id)
    assert r.status != 0
    for call in users.calls(INSTALLER):
        assert call["argv"][-1].startswith("/var/tmp/")


def test_very_long_arguments_and_lines_end_cleanly(users):
    users.standin(SETUP)
    long = "x" * 100000
    r = users.run(WRITER[0], "unset", f"fixwise.{long}")
    assert r.status >= 0
    [call] = users.calls(SETUP)
    assert call["argv"] == ["fxwsetup", "-!", f"fixwise.{long}"]
    users.write("/var/tmp/ids", ("1" * 5000 + "-01\n") * 3)
    r = users.run(READER[0], "order", "-x", "idlist=/var/tmp/ids")
    assert r.status >= 0


# --- signals --------------------------------------------------------------------------------

SIGNAL_MIDRUN = f"""
{MENDOR} "$@" & pid=$!
sleep 0.6; kill -$SIG $pid; sleep 0.2; kill -CONT $pid 2>/dev/null
wait $pid; echo "status=$?"
"""


@pytest.mark.parametrize("sig", ["INT", "TERM", "STOP", "HUP"])
def test_a_signal_while_root_is_effective_is_never_a_success(users, sig):
    users.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    users.standin(INSTALLER, sleep=1.2, exit=1)
    r = users.run_cmd(WRITER[0], ["/bin/sh", "-c", f"SIG={sig}; " + SIGNAL_MIDRUN, "sh", "add", "-i", "111111-01"])
    assert "status=0" not in r.stdout, r
    # Whatever stays behind in /var/tmp belongs to the user, or is root's private staging
    # directory, which nobody else can write.
    for name in users.listdir("/var/tmp"):
        st = users.stat(f"/var/tmp/{name}", follow_symlinks=False)
        assert st.st_uid != 0 or st.st_mode & 0o7777 == 0o755, name


# --- secrets --------------------------------------------------------------------------------

@pytest.mark.parametrize("who", [NOBODY, READER], ids=lambda w: w[0])
def test_secret_values_never_reach_a_non_writer(users, who):
    users.write("/etc/patch/secret.conf", "fixwise.download.directory=verysecret\n", mode=0o600)
    users.standin(SETUP)
    users.standin("/usr/sbin/fxwsvc")
    for words in (["get", "fixwise.download.directory"], ["add", "-i", "1-01"], ["download", "-i", "1-01"],
                  ["order", "-i", "1-01"], ["getdocument", "ReadMe/1-01"], ["-V", "get", "x"]):
        r = users.run(who[0], *words, "-V")
        never_leaks(r)
        for tool in (SETUP, "/usr/sbin/fxwsvc"):
            for call in users.calls(tool):
                assert "verysecret" not in " ".join(call["argv"]) + str(call["env"])


# --- failures reported as success -----------------------------------------------------------

@pytest.mark.parametrize("words, who", [
    (["order", "-i", "111111-01"], READER),
    (["add", "-i", "111111-01"], WRITER),
], ids=lambda x: x[0] if isinstance(x, list) else x[0])
def test_output_that_cannot_be_written_is_a_failure(users, words, who):
    users.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    users.standin(INSTALLER)
    r = shell(users, who[0], f'{MENDOR} "$@" > /dev/full; echo "status=$?"', *words)
    assert r.stdout != "status=0\n", r
    assert "write error on standard output" in r.stderr
    r = shell(users, who[0], f'{MENDOR} "$@" > /dev/null; echo "status=$?"', *words)
    assert (r.stdout, r.stderr) == ("status=0\n", "")


# --- the running process ---------------------------------------------------------------------

# Blocks mendor on a FIFO list file, then looks into it and kills it with SIGSEGV.
PROBE = f"""
cd "$HOME"; ulimit -c unlimited
mkfifo /var/tmp/probe.$$
{MENDOR} "$@" -x idlist=/var/tmp/probe.$$ & pid=$!
sleep 0.5
cat /proc/$pid/environ >/dev/null 2>&1 && echo environ-readable
cat /proc/$pid/mem >/dev/null 2>&1 && echo mem-readable
kill -SEGV $pid; wait $pid; echo "status=$?"
ls "$HOME" | grep core
"""


@pytest.mark.parametrize("who, words", [(READER, ["order"]), (WRITER, ["add"])], ids=["reader", "writer"])
def test_the_running_program_cannot_be_inspected_or_dumped(users, who, words):
    r = shell(users, who[0], PROBE, *words, env={"HOME": f"/home/{who[0]}"})
    assert r.stdout == "status=139\n", r


def test_a_file_size_limit_never_leaves_the_settings_half_written(platform_host):
    host = platform_host
    host.add_user(*WRITER)
    host.authorize(read=[], write=[WRITER[0]])
    before = host.read("/etc/patch/patch.conf")
    r = host.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", LIMITED, "RLIMIT_FSIZE", "0",
                                 "set", "fixwise.download.directory=/var/tmp/x"])
    after = host.read("/etc/patch/patch.conf")
    # The root tool runs with the limit lifted, or, where the system withholds the
    # capability to lift it, not at all: the settings are written whole or not touched.
    if r.status == 0:
        assert "fixwise.download.directory=/var/tmp/x\n" in after and after.endswith("\n"), r
    else:
        assert after == before, r


# --- the authorization database replaced ---------------------------------------------------

DB = "/etc/security/authorizations"
GRANTS = "tarvos.admin.mendkit.read: rita,mallory\ntarvos.admin.mendkit.write: walt,mallory\n"


def fifo_db(h):
    h.remove(DB)
    h.run_cmd("root", ["/usr/bin/mkfifo", "-m", "644", DB])


def user_file_db(h):
    h.write("/home/mallory/auth", GRANTS, uid=NOBODY[1], gid=NOBODY[1])
    h.remove(DB)
    h.symlink("/home/mallory/auth", DB)


def huge_db(h):
    h.write(DB, "# padding\n" * 2_000_000 + GRANTS.replace(",mallory", ""))


# how the database is spoilt, the stderr line before the refusal, whether walt keeps his right
REPLACED = [
    ("fifo", fifo_db, f"{DB}: not a regular file; no authorizations are granted\n", False),
    ("symlink-to-users-file", user_file_db, f"{DB}: not owned by root; no authorizations are granted\n", False),
    ("huge", huge_db, "", True),
]


@pytest.mark.parametrize("spoil, warning, walt_keeps", [c[1:] for c in REPLACED], ids=[c[0] for c in REPLACED])
def test_a_replaced_authorization_database_never_grants_more(users, spoil, warning, walt_keeps):
    spoil(users)
    users.standin(SETUP)
    r = users.run(NOBODY[0], "set", "fixwise.x=1", timeout=20)
    assert (r.status, r.stderr) == (1, warning + "You are not authorized for this operation.\n")
    r = users.run(WRITER[0], "set", "fixwise.x=1", timeout=20)
    assert (r.status == 0) == walt_keeps, r
    assert [c["uid"] for c in users.calls(SETUP)] == ([0] if walt_keeps else [])
