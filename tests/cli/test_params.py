"""mendor get, set, unset and getdocument: the parameter tool and the document fetch, with
their words, their identities and their unfiltered output."""

import pytest

SETUP = "/usr/sbin/fxwsetup"
SERVICE = "/usr/sbin/fxwsvc"
ADMIN, ADMIN_UID = "alice", 1001
NOBODY, NOBODY_UID = "carol", 1003


@pytest.fixture
def site(host):
    """A writer, a user with no authorization at all, and both tools installed."""
    host.add_user(ADMIN, ADMIN_UID)
    host.add_user(NOBODY, NOBODY_UID)
    host.authorize(read=[ADMIN], write=[ADMIN])
    host.standin(SETUP)
    host.standin(SERVICE)
    return host


# user, command line, tool, its words, the identity it runs with
RUNS = [
    (NOBODY, ["get"], SETUP, ["fxwsetup", "-@", "="], NOBODY_UID),
    (NOBODY, ["get", "a.b", "c"], SETUP, ["fxwsetup", "-@", "a.b", "-@", "c"], NOBODY_UID),
    (ADMIN, ["get", "-C", "x=y", "a"], SETUP, ["fxwsetup", "-@", "a"], ADMIN_UID),
    (ADMIN, ["set", "a=1", "b"], SETUP, ["fxwsetup", "-=", "a=1", "-=", "b"], 0),
    (ADMIN, ["set", "-C", "x=y", "a=b=c"], SETUP, ["fxwsetup", "-=", "a=b=c"], 0),
    (ADMIN, ["unset", "a"], SETUP, ["fxwsetup", "-!", "a"], 0),
    (ADMIN, ["unset", "a", "b"], SETUP, ["fxwsetup", "-!", "a", "-!", "b"], 0),
    (NOBODY, ["getdocument", "ReadMe/123456-01", "collection/x"], SERVICE,
     ["fxwsvc", "-g", "ReadMe/123456-01"], NOBODY_UID),
    (ADMIN, ["getdocument", "-C", "x=y", "category/c"], SERVICE, ["fxwsvc", "-g", "category/c"],
     ADMIN_UID),
]


@pytest.mark.parametrize("user, args, tool, argv, uid", RUNS)
def test_tool_words_and_identity(site, user, args, tool, argv, uid):
    r = site.run(user, *args)
    assert (r.status, r.stdout, r.stderr) == (0, "", "")
    [call] = site.calls(tool)
    assert call["argv"] == argv
    assert (call["uid"], call["euid"], call["suid"]) == (uid, uid, uid)


@pytest.mark.parametrize("args", [["get"], ["set", "a=1"], ["unset", "a"], ["getdocument", "ReadMe/1"]])
def test_output_reaches_the_user_unfiltered(site, args):
    out, err = "\n...\nAssessing\nvalue=1\nno newline", "StateMachine.start(): State machine failed.\n"
    site.standin(SETUP if args[0] != "getdocument" else SERVICE, stdout=out, stderr=err)
    r = site.run(ADMIN, *args)
    assert (r.status, r.stdout, r.stderr) == (0, out, err)


def test_getdocument_without_operand_fails_silently(site):
    r = site.run(NOBODY, "getdocument")
    assert (r.status, r.stdout, r.stderr) == (1, "", "")
    assert site.calls(SERVICE) == []


@pytest.mark.parametrize("args, message", [
    (["set"], "No parameter assignments specified."),
    (["unset"], "No parameters specified."),
])
def test_set_and_unset_need_operands(site, args, message):
    r = site.run(ADMIN, *args)
    assert r.status == 126
    assert r.stderr.startswith(f"{message}\n\nUsage:\n    mendor {args[0]} [opts] ")
    assert site.calls(SETUP) == []


@pytest.mark.parametrize("args", [["get"], ["set", "a=1"], ["unset", "a"], ["getdocument", "ReadMe/1"]])
def test_overrides_enter_our_own_parameters(site, args):
    # Unlike under analyze, download and update, -C here is ours: it must be an assignment.
    r = site.run(ADMIN, args[0], "-C", "novalue", *args[1:])
    assert (r.status, r.stdout, r.stderr) == (126, "", "Invalid value assigned to -C property\n")
    assert site.calls(SETUP) == [] and site.calls(SERVICE) == []
