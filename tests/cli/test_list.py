"""mendor list: the listing tool, run with the user's identity, its output unfiltered."""

import pytest

LISTING = "/usr/lib/patch/enum_updates"
REMOTE_CLIENT = "/usr/sadm/lib/mendkit/mendor.cim"
READER, READER_UID = "bob", 1002
WRITER = "alice"
ADMIN, ADMIN_UID = "dave", 1004  # reads and writes


@pytest.fixture
def site(host):
    host.add_user(READER, READER_UID)
    host.add_user(WRITER, 1001)
    host.add_user(ADMIN, ADMIN_UID)
    host.authorize(read=[READER, ADMIN], write=[WRITER, ADMIN])
    host.standin(LISTING, stdout="123456-01 installed\n\n...\n", stderr="note\n")
    return host


@pytest.mark.parametrize("args, argv", [
    (["list"], ["enum_updates"]),
    (["list", "-@"], ["enum_updates", "-p"]),
    (["list", "-C", "x=y", "-@"], ["enum_updates", "-p"]),
])
@pytest.mark.parametrize("user, uid", [(READER, READER_UID), (ADMIN, ADMIN_UID)])
def test_listing_words_identity_and_output(site, args, argv, user, uid):
    r = site.run(user, *args)
    assert (r.status, r.stdout, r.stderr) == (0, "123456-01 installed\n\n...\n", "note\n")
    [call] = site.calls(LISTING)
    assert call["argv"] == argv
    # A writer's way back to the privileged identity does not reach the tool.
    assert (call["uid"], call["euid"], call["suid"]) == (uid,) * 3


def test_operands_are_refused(site):
    r = site.run(READER, "list", "all")
    assert r.status == 126
    assert r.stderr.startswith('This command does not accept arguments like "all", only options.\n')
    assert site.calls(LISTING) == []


def test_overrides_enter_our_own_parameters(site):
    r = site.run(READER, "list", "-C", "novalue")
    assert (r.status, r.stdout, r.stderr) == (126, "", "Invalid value assigned to -C property\n")
    assert site.calls(LISTING) == []


def test_common_options_work_under_list(site):
    r = site.run(READER, "list", "-h")
    assert (r.status, r.stdout, r.stderr) == (0, "", "Usage:\n    mendor list\n"
        "        -n system-name ...\n        -x mlist=system-list-file\n"
        "        --exclude system-list --parallel count --timeout seconds\n"
        "        --max-failed count --gather --failed file --results file\n")
    assert site.calls(LISTING) == []


def test_verbose_echoes_the_listing_command_under_list(site):
    r = site.run(READER, "list", "-V", "-@")
    assert (r.status, r.stdout, r.stderr) == (0, "123456-01 installed\n\n...\n",
                                              f"{LISTING}: enum_updates -p\nnote\n")


def test_remote_options_hand_list_to_the_client(site):
    site.standin(REMOTE_CLIENT, exit=0)
    r = site.run(WRITER, "list", "-@", "--username", "root", "-n", "other")
    assert r.status == 0
    [call] = site.calls(REMOTE_CLIENT)
    # -@ is ours and stays local, like every option of list that it handles itself.
    assert call["argv"] == [REMOTE_CLIENT, "list", "--username", "root", "--", "-n", "other"]
    assert site.calls(LISTING) == []
