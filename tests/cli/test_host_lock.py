"""One change at a time: the runs that change the host hold one host-wide lock (a flock on
/run/mendor.lock, root's alone) for their whole run. A second one waits, saying once whom it
waits for; an interrupt while it waits ends it with 128 + the signal and nothing started.
Runs that change nothing never wait."""
import re
import time

import pytest

from updatefiles import pkginfo

LOCK = "/run/mendor.lock"
SPOOL = "/var/spool/mendkit"
INSTALLER = "/usr/sbin/updinstall"
LISTING = "/usr/lib/patch/enum_updates"
WRITER = ("wes", 1003)
OTHER = ("ann", 1001)
SIGINT = 2
RELEASE = "/tmp/release"
DATE = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC"

# The installer notes when it begins and ends, and waits for the test to release it.
HELD_INSTALLER = """
import time
open('/tmp/installs', 'a').write('begin ' + argv[-1].rsplit('/', 1)[-1] + '\\n')
deadline = time.monotonic() + 20
while not os.path.exists('/tmp/release') and time.monotonic() < deadline:
    time.sleep(0.01)
open('/tmp/installs', 'a').write('end\\n')
"""


@pytest.fixture
def site(host):
    for user in (WRITER, OTHER):
        host.add_user(*user)
    host.authorize(read=[WRITER[0], OTHER[0]], write=[WRITER[0], OTHER[0]])
    for update in ("111111-01", "222222-01"):
        host.write(f"{SPOOL}/{update}/ORVXpkg/pkginfo", pkginfo(update))
    host.standin(INSTALLER, script=HELD_INSTALLER)
    return host


def wait_until(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, f"never happened: {what}"
        time.sleep(0.01)


def holding_add(site):
    """An add by the writer whose installer has begun and holds on."""
    holder = site.start(WRITER[0], ["/usr/sbin/mendor", "add", "-i", "111111-01"])
    wait_until(lambda: site.exists("/tmp/installs"), "the first installer began")
    return holder


def waiting_line(pid):
    return re.compile(rf"mendor add by wes \(process {pid}\) is changing the host since {DATE}; "
                      r"waiting for it to finish\.\n")


def test_two_adds_run_one_after_the_other_and_the_second_says_whom_it_waits_for(site):
    holder = holding_add(site)
    holder_pid = int(site.read(LOCK).split()[0])
    waiter = site.start(OTHER[0], ["/usr/sbin/mendor", "add", "-i", "222222-01"])
    wait_until(lambda: "waiting" in waiter.output()[1], "the second add says it waits")
    time.sleep(0.2)  # were it not waiting, its installer would begin meanwhile
    assert site.read("/tmp/installs") == "begin 111111-01\n"
    site.write(RELEASE, "")
    first, second = holder.wait(), waiter.wait()
    assert (first.status, first.stderr, second.status) == (0, "", 0), (first, second)
    assert waiting_line(holder_pid).fullmatch(second.stderr), second.stderr
    assert site.read("/tmp/installs") == "begin 111111-01\nend\nbegin 222222-01\nend\n"


@pytest.mark.parametrize("words", [["order", "-i", "111111-01"], ["list"]], ids=lambda w: w[0])
def test_order_and_list_do_not_wait_for_a_change(site, words):
    site.standin(LISTING, stdout="listed\n")
    holder = holding_add(site)
    r = site.run(WRITER[0], *words, timeout=10)
    assert r.stderr == "" and r.stdout != "", r
    assert site.read("/tmp/installs") == "begin 111111-01\n"
    site.write(RELEASE, "")
    assert holder.wait().status == 0


def test_an_interrupt_while_waiting_ends_the_run_and_starts_nothing(site):
    holder = holding_add(site)
    waiter = site.start(OTHER[0], ["/usr/sbin/mendor", "add", "-i", "222222-01"])
    wait_until(lambda: "waiting" in waiter.output()[1], "the second add says it waits")
    waiter.signal(SIGINT)
    r = waiter.wait()
    assert r.status == 128 + SIGINT, r
    assert r.stderr.endswith("waiting for it to finish.\n"
                             "Interrupted while waiting for the host lock; nothing was started.\n"), r
    site.write(RELEASE, "")
    assert holder.wait().status == 0
    assert len(site.calls(INSTALLER)) == 1
    assert site.read("/tmp/installs") == "begin 111111-01\nend\n"


def test_the_lock_file_is_roots_alone(site):
    site.write(RELEASE, "")
    assert site.run(WRITER[0], "add", "-i", "111111-01").status == 0
    info = site.stat(LOCK)
    assert (info.st_uid, info.st_gid, info.st_mode & 0o7777) == (0, 0, 0o600)
    r = site.run_cmd(WRITER[0], ["/usr/bin/flock", "-n", LOCK, "true"])
    assert r.status != 0 and "Permission denied" in r.stderr, r


def test_a_waiting_run_whose_caller_is_killed_gives_up_and_starts_nothing(site):
    """The caller's process killed (kill -KILL by root) while its run waits for the lock: the
    run, out of the caller's reach, takes that as a hang-up and ends without starting."""
    holder = holding_add(site)
    waiter = site.start(OTHER[0], ["/usr/sbin/mendor", "add", "-i", "222222-01"])
    wait_until(lambda: "waiting" in waiter.output()[1], "the second add says it waits")
    waiter.signal(9)
    assert waiter.wait().status == -9
    site.write(RELEASE, "")
    assert holder.wait().status == 0
    assert len(site.calls(INSTALLER)) == 1
    third = site.run(WRITER[0], "add", "-i", "222222-01", timeout=20)
    assert (third.status, third.stderr) == (0, ""), third
    assert len(site.calls(INSTALLER)) == 2
