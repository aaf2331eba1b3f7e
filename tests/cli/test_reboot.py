"""mendor reboot: init 6 with the privileged identity; only ever the host's stand-in init."""

import pytest

INIT = "/usr/sbin/init"
REMOTE_CLIENT = "/usr/sadm/lib/mendkit/mendor.cim"
WRITER, READER = "alice", "bob"


@pytest.fixture
def site(host):
    host.add_user(WRITER, 1001)
    host.add_user(READER, 1002)
    host.authorize(read=[WRITER, READER], write=[WRITER])
    return host


def test_asks_init_for_run_level_6_as_root(site):
    r = site.run(WRITER, "reboot")
    assert (r.status, r.stdout, r.stderr) == (0, "", "")
    [call] = site.calls(INIT)
    assert call["argv"] == ["init", "6"]
    assert (call["uid"], call["euid"], call["suid"]) == (0, 0, 0)


@pytest.mark.parametrize("user, uid", [(READER, 1002), (WRITER, 1001)])
def test_long_console_options_hand_reboot_to_the_client(site, user, uid):
    site.standin(REMOTE_CLIENT, exit=3)
    r = site.run(user, "reboot", "--hostname", "console:5989", "--trust")
    assert r.status == 3
    [call] = site.calls(REMOTE_CLIENT)
    assert call["argv"] == [REMOTE_CLIENT, "reboot", "--trust", "--hostname", "console:5989", "--"]
    assert (call["uid"], call["euid"], call["suid"]) == (uid,) * 3
    assert site.calls(INIT) == []


@pytest.mark.parametrize("user, args, message", [
    (READER, ["reboot", "now"], 'This command does not accept arguments like "now", only options.\n'),
    (WRITER, ["reboot", "-h"], None),
    (WRITER, ["reboot", "-C", "a=b"], None),
    (WRITER, ["reboot", "-V"], None),
])
def test_syntax_errors_run_nothing(site, user, args, message):
    r = site.run(user, *args)
    assert r.status == 126
    if message:
        assert r.stderr == f"{message}\nUsage:\n"
    else:
        assert r.stderr.endswith("\n\nUsage:\n")
    assert site.calls(INIT) == []
