"""The record of every change: each run of add, remove (not -q), download, update, set, unset
and reboot appends one entry to /var/log/mendkit/history.log (root's, 0640, group adm) and one
line to the system log (facility authpriv), with each item's outcome; secret values masked and
control characters escaped in both. Runs that change nothing leave neither."""
import os
import re
import socket

import pytest

from simhost import REPO
from updatefiles import pkginfo

HISTORY = "/var/log/mendkit/history.log"
LOCK = "/run/mendor.lock"
SPOOL = "/var/spool/mendkit"
INSTALLER = "/usr/sbin/updinstall"
REMOVER = "/usr/sbin/updremove"
SERVICE = "/usr/sbin/fxwsvc"
SETUP = "/usr/sbin/fxwsetup"
LISTING = "/usr/lib/patch/enum_updates"
REPORT = "/usr/bin/instlist"
SECRET_CONF = "/etc/patch/secret.conf"
WRITER = ("wes", 1003)
ADM_GID = 4
AUTHPRIV_NOTICE = 10 * 8 + 5
DATE = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC"
SIGINT = 2


@pytest.fixture
def site(host):
    host.add_user(*WRITER)
    host.authorize(read=[WRITER[0]], write=[WRITER[0]])
    for update in ("111111-01", "222222-01"):
        host.write(f"{SPOOL}/{update}/ORVXpkg/pkginfo", pkginfo(update))
    for tool in (INSTALLER, REMOVER, SERVICE, SETUP):
        host.standin(tool)
    return host


@pytest.fixture
def system_log(site):
    """The host's /dev/log, where glibc's syslog() sends its lines: a datagram socket."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(os.path.join(site.root, "dev/log"))
    os.chmod(os.path.join(site.root, "dev/log"), 0o666)
    sock.settimeout(5)
    yield sock
    sock.close()


def entries(host):
    """The entries of the record, each a list of its lines."""
    text = host.read(HISTORY)
    assert text.startswith("\n"), text
    return [block.splitlines() for block in text[1:].split("\n\n")]


def assert_entry(entry, words, action, error=None):
    assert re.fullmatch(f"Start-Date: {DATE}", entry[0]), entry
    assert entry[1:3] == ["Commandline: mendor " + " ".join(words), f"Requested-By: {WRITER[0]} ({WRITER[1]})"]
    assert entry[3] == action
    assert entry[4:-1] == ([] if error is None else [error])
    assert re.fullmatch(f"End-Date: {DATE}", entry[-1]), entry


BACKOUT = "/home/wes/backout"
BAD_BACKOUT = f"{BACKOUT}: /home/wes is not owned by root"

# id, words, stand-ins (path: behaviour), status, action line, Error line
CASES = [
    ("add-installed", ["add", "-i", "111111-01"], {}, 0, "Add: 111111-01 (installed)", None),
    ("add-one-fails", ["add", "-i", "111111-01", "-i", "222222-01"],
     {INSTALLER: {"calls": [{"exit": 0}, {"exit": 5}]}}, 1,
     "Add: 111111-01 (failed: status 5), 222222-01 (installed)", None),
    ("add-installer-killed", ["add", "-i", "111111-01"], {INSTALLER: {"signal": 9}}, 1,
     "Add: 111111-01 (failed: signal 9)", None),
    ("add-update-missing", ["add", "-i", "333333-01"], {}, 126, "Add: 333333-01 (not started)",
     f"Error: {SPOOL}/333333-01: No such file or directory"),
    ("add-backout-refused", ["add", "-C", f"fixwise.backout.directory={BACKOUT}", "-i", "111111-01"], {}, 1,
     "Add: 111111-01 (not started)", f"Error: {BAD_BACKOUT}"),
    ("add-local-zones", ["add", "-i", "111111-01"], {LISTING: {"exit": 2}}, 127, "Add: 111111-01 (not started)",
     "Error: This operation is not supported by this application for systems with local zones."),
    ("remove-removed", ["remove", "-i", "111111-01"], {}, 0, "Remove: 111111-01 (removed)", None),
    ("remove-fails", ["remove", "-i", "111111-01", "-i", "222222-01"], {REMOVER: {"calls": [{"exit": 2}, {}]}},
     1, "Remove: 111111-01 (failed: status 2), 222222-01 (removed)", None),
    ("download", ["download", "-i", "111111-01"], {}, 0, "Download: 111111-01 (downloaded)", None),
    ("download-all", ["download"], {}, 0, "Download: every applicable update (downloaded)", None),
    ("update-fails", ["update", "-i", "111111-01", "-i", "222222-01"], {SERVICE: {"exit": 3}}, 1,
     "Update: 111111-01 (failed: status 3), 222222-01 (failed: status 3)", None),
    ("set", ["set", "fixwise.a=1", "fixwise.b=2"], {}, 0, "Set: fixwise.a=1 (set), fixwise.b=2 (set)", None),
    ("unset-fails", ["unset", "fixwise.a"], {SETUP: {"exit": 1}}, 1, "Unset: fixwise.a (failed: status 1)", None),
    ("reboot", ["reboot"], {}, 0, "Reboot: init 6 (requested)", None),
]


@pytest.mark.parametrize("words, tools, status, action, error", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_each_changing_run_appends_one_entry_with_its_outcomes(site, words, tools, status, action, error):
    site.mkdir(BACKOUT, uid=WRITER[1], gid=WRITER[1])
    for path, behaviour in tools.items():
        site.standin(path, **behaviour)
    r = site.run(WRITER[0], *words)
    assert r.status == status, r
    [entry] = entries(site)
    assert_entry(entry, words, action, error)


def test_entries_follow_one_another(site):
    for words in (["set", "fixwise.a=1"], ["add", "-i", "111111-01"]):
        assert site.run(WRITER[0], *words).status == 0
    assert [entry[3] for entry in entries(site)] == ["Set: fixwise.a=1 (set)", "Add: 111111-01 (installed)"]


def test_a_refused_update_id_is_recorded_as_refused(site):
    r = site.run(WRITER[0], "remove", "-i", "111111-01", "-i", "-x")
    assert r.status == 126, r
    assert site.calls(REMOVER) == []
    [entry] = entries(site)
    assert entry[3:5] == ["Remove: 111111-01 (not started), -x (refused)", 'Error: Bad update ID "-x"']


# Interrupts mendor's process group once the first installer has begun, and prints mendor's
# exit status when it has ended.
INTERRUPTED = """
import os, subprocess, sys, time
child = subprocess.Popen(["/usr/sbin/mendor"] + sys.argv[1:], start_new_session=True)
deadline = time.monotonic() + 20
while not os.path.exists("/tmp/began") and time.monotonic() < deadline:
    time.sleep(0.01)
os.killpg(child.pid, 2)
print(child.wait())
"""
BEGIN_THEN_WAIT = "import time; open('/tmp/began', 'w').close(); time.sleep(0.5)"


def test_an_interrupted_run_records_what_finished_and_what_never_started(site):
    site.standin(INSTALLER, script=BEGIN_THEN_WAIT)
    words = ["add", "-i", "111111-01", "-i", "222222-01"]
    r = site.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", INTERRUPTED, *words])
    assert r.stdout.splitlines()[-1] == str(128 + SIGINT), r
    [entry] = entries(site)
    installed = site.calls(INSTALLER)[0]["argv"][-1].rsplit("/", 1)[-1]
    other = ({"111111-01", "222222-01"} - {installed}).pop()
    outcomes = dict(item.rsplit(" (", 1) for item in entry[3].removeprefix("Add: ").split(", "))
    assert outcomes == {installed: "installed)", other: "not started)"}
    assert_entry(entry, words, entry[3])


# Copies enough files for the interrupt to come while add stages the update.
MANY_FILES = """
import os
os.makedirs("/home/wes/spool/333333-01/ORVXpkg")
open("/home/wes/spool/333333-01/ORVXpkg/pkginfo", "w").write("QELM_PATCHID=333333-01\\n")
for n in range(3000):
    open(f"/home/wes/spool/333333-01/ORVXpkg/f{n}", "w").write("x" * 1024)
open("/tmp/began", "w").close()
"""


def test_an_update_interrupted_while_staged_is_recorded_as_interrupted(site):
    assert site.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", MANY_FILES]).status == 0
    site.remove("/tmp/began")
    staged = INTERRUPTED.replace('os.path.exists("/tmp/began")', '__import__("glob").glob("/var/tmp/patchsort.*/*")')
    words = ["add", "-d", "/home/wes/spool", "-i", "333333-01"]
    r = site.run_cmd(WRITER[0], ["/usr/bin/python3", "-c", staged, *words])
    assert r.stdout.splitlines()[-1] == str(128 + SIGINT), r
    assert site.calls(INSTALLER) == []
    [entry] = entries(site)
    assert entry[3] == "Add: 333333-01 (interrupted)"


def test_the_record_is_roots_and_closed_to_others(site):
    assert site.run(WRITER[0], "reboot").status == 0
    record, directory = site.stat(HISTORY), site.stat(os.path.dirname(HISTORY))
    assert (record.st_uid, record.st_gid, record.st_mode & 0o7777) == (0, ADM_GID, 0o640)
    assert (directory.st_uid, directory.st_gid, directory.st_mode & 0o7777) == (0, 0, 0o755)
    r = site.run_cmd(WRITER[0], ["/bin/cat", HISTORY])
    assert r.status == 1 and "Permission denied" in r.stderr, r


def test_a_record_open_to_others_is_closed_again(site):
    site.write(HISTORY, "", mode=0o646, gid=ADM_GID)
    assert site.run(WRITER[0], "reboot").status == 0
    assert site.stat(HISTORY).st_mode & 0o7777 == 0o640


def test_a_record_directory_others_can_write_to_stops_the_run_before_anything(site):
    site.mkdir(os.path.dirname(HISTORY), mode=0o777)
    r = site.run(WRITER[0], "reboot")
    assert (r.status, r.stderr) == (1, f"{HISTORY}: the record of changes cannot be opened: "
                                       "Operation not permitted\n")
    assert site.calls("/usr/sbin/init") == []
    assert not site.exists(HISTORY)


@pytest.mark.parametrize("words", [["list"], ["order", "-i", "111111-01"], ["remove", "-q", "-i", "111111-01"],
                                   ["get", "fixwise.download.directory"]], ids=lambda w: " ".join(w))
def test_runs_that_change_nothing_take_no_lock_and_leave_no_record(site, words):
    site.standin(REPORT)
    site.run(WRITER[0], *words)
    assert site.calls(REPORT) or words[0] != "remove"
    assert not site.exists(LOCK) and not site.exists(os.path.dirname(HISTORY))


def test_the_system_log_gets_one_authpriv_line_per_run(site, system_log):
    site.standin(INSTALLER, calls=[{"exit": 0}, {"exit": 5}])
    assert site.run(WRITER[0], "add", "-i", "111111-01", "-i", "222222-01").status == 1
    assert site.run(WRITER[0], "add", "-i", "333333-01").status == 126
    lines = [system_log.recv(4096).decode() for _ in range(2)]
    prefix = rf"<{AUTHPRIV_NOTICE}>\w+ +\d+ [\d:]+ mendor\[\d+\]: wes \(1003\): add "
    assert re.fullmatch(prefix + re.escape("111111-01 (failed: status 5), 222222-01 (installed); exit status 1"),
                        lines[0]), lines
    assert re.fullmatch(prefix + re.escape(f"333333-01 (not started); exit status 126; Error: {SPOOL}/333333-01: "
                                           "No such file or directory"), lines[1]), lines


def test_control_characters_are_escaped_in_both(site, system_log):
    r = site.run(WRITER[0], "unset", "fixwise.a\x1b]0;x\x07", "fixwise.b")
    assert r.status == 0, r
    [entry] = entries(site)
    shown = "fixwise.a\\033]0;x\\007 (unset), fixwise.b (unset)"
    assert entry[1] == "Commandline: mendor unset fixwise.a\\033]0;x\\007 fixwise.b"
    assert entry[3] == f"Unset: {shown}"
    assert system_log.recv(4096).decode().endswith(f": wes (1003): unset {shown}; exit status 0")


def test_secret_values_are_masked_in_both(site, system_log):
    """A download directory of the secrets file that root must not write into."""
    site.mkdir("/home/wes/dl", uid=WRITER[1], gid=WRITER[1])
    site.write(SECRET_CONF, "fixwise.download.directory=/home/wes/dl\n", mode=0o600)
    r = site.run(WRITER[0], "download", "-i", "111111-01")
    assert r.status == 1, r
    [entry] = entries(site)
    assert entry[3:5] == ["Download: 111111-01 (not started)", "Error: ********: ******** is not owned by root"]
    assert system_log.recv(4096).decode().endswith(
        ": wes (1003): download 111111-01 (not started); exit status 1; Error: ********: ******** is not owned by root")
    assert "/home/wes/dl" not in site.read(HISTORY)


def test_a_new_value_of_a_secret_parameter_is_masked_in_both(site, system_log):
    site.write(SECRET_CONF, "fixwise.server.password=old\n", mode=0o600)
    r = site.run(WRITER[0], "set", "fixwise.server.password=n3w-s3cret", "fixwise.a=1")
    assert r.status == 0, r
    [entry] = entries(site)
    assert entry[1] == "Commandline: mendor set fixwise.server.password=******** fixwise.a=1"
    assert entry[3] == "Set: fixwise.server.password=******** (set), fixwise.a=1 (set)"
    assert "n3w-s3cret" not in system_log.recv(4096).decode()
    assert "n3w-s3cret" not in site.read(HISTORY)


def test_the_shipped_rule_rotates_the_record_and_the_next_run_makes_a_new_one(site):
    site.write("/etc/logrotate.d/mendor", (REPO / "dist/etc/logrotate.d/mendor").read_text())
    assert site.run(WRITER[0], "set", "fixwise.a=1").status == 0
    r = site.run_cmd("root", ["/usr/sbin/logrotate", "-f", "-s", "/tmp/logrotate.state", "/etc/logrotate.d/mendor"])
    assert (r.status, r.stderr) == (0, ""), r
    assert site.run(WRITER[0], "set", "fixwise.b=2").status == 0
    assert [entry[3] for entry in entries(site)] == ["Set: fixwise.b=2 (set)"]
    assert "Set: fixwise.a=1 (set)" in site.read(HISTORY + ".1")
    for path in (HISTORY, HISTORY + ".1"):
        info = site.stat(path)
        assert (info.st_uid, info.st_gid, info.st_mode & 0o7777) == (0, ADM_GID, 0o640), path
