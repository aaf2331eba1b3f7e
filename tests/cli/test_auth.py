"""Who may run what: the two authorizations from /etc/security/authorizations, decided at
start while mendor is still privileged, and the refusal of the driver's authorization check."""

import pytest

REFUSAL = "You are not authorized for this operation.\n"
DB = "/etc/security/authorizations"

# Subcommands by the authorization their record asks for, with operands that pass validation.
READ_COMMANDS = [["order", "-i", "123456-01"], ["list"]]
WRITE_COMMANDS = [["add", "-i", "123456-01"], ["remove", "-i", "123456-01"], ["analyze"]]


def users(host):
    """reader, writer, both, none by login name; staffer and member by group; 54321 has no
    password entry (its login name is granted all the same)."""
    host.add_group("mendread", 3100)
    host.add_user("reader", 3001)
    host.add_user("writer", 3002)
    host.add_user("both", 3003)
    host.add_user("none", 3004)
    host.add_user("staffer", 3005, gid=3100)             # primary group mendread
    host.add_user("member", 3006, groups=["mendwrite"])  # member list of mendwrite
    host.authorize(read=["reader", "both", "@mendread", "54321"],
                   write=["writer", "both", "@mendwrite", "54321"])


HOLDERS = {  # user: (read, write)
    "reader": (True, False),
    "writer": (False, True),
    "both": (True, True),
    "none": (False, False),
    "staffer": (True, False),
    "member": (False, True),
    54321: (False, False),
}

# Every way of holding an authorization, for one command of each; which subcommand needs
# which authorization is the privilege matrix's (test_privileges.py).
CASES = [(user, ["list"], read) for user, (read, _) in HOLDERS.items()] + \
        [(user, ["analyze"], write) for user, (_, write) in HOLDERS.items()]


@pytest.mark.parametrize("user,argv,allowed", CASES,
                         ids=[f"{u}-{a[0]}" for u, a, _ in CASES])
def test_authorization_decides_the_subcommand(host, user, argv, allowed):
    users(host)
    r = host.run(user, *argv)
    if allowed:
        assert REFUSAL not in r.stderr, r
    else:
        assert (r.status, r.stderr, r.stdout) == (1, REFUSAL, ""), r


def test_root_holds_nothing_the_database_does_not_grant(host):
    host.authorize(read=["nobody"], write=["nobody"])
    assert (host.run("root", "list").status, host.run("root", "add", "-i", "123456-01").stderr) \
        == (1, REFUSAL)


def test_shipped_database_grants_root_both(host):
    for argv in READ_COMMANDS + WRITE_COMMANDS:
        assert REFUSAL not in host.run("root", *argv).stderr


INSECURE = [
    ("group-writable", lambda h: h.chmod(DB, 0o664), "writable by group"),
    ("other-writable", lambda h: h.chmod(DB, 0o646), "writable by others"),
    ("not-root", lambda h: h.chown(DB, 3001, 0), "not owned by root"),
    ("directory", lambda h: (h.remove(DB), h.mkdir(DB)), "not a regular file"),
]


@pytest.mark.parametrize("spoil,reason", [c[1:] for c in INSECURE], ids=[c[0] for c in INSECURE])
@pytest.mark.parametrize("argv", [READ_COMMANDS[1], WRITE_COMMANDS[0]], ids=lambda a: a[0])
def test_untrusted_database_grants_nothing_and_says_why(host, spoil, reason, argv):
    users(host)
    host.authorize(read=["both", "root"], write=["both", "root"])
    spoil(host)
    for user in ("both", "root"):
        r = host.run(user, *argv)
        assert (r.status, r.stderr) == (1, f"{DB}: {reason}; no authorizations are granted\n" + REFUSAL)


def test_missing_database_grants_nothing_silently(host):
    host.remove(DB)
    for argv in (READ_COMMANDS[1], WRITE_COMMANDS[0]):
        assert (host.run("root", *argv).status, host.run("nobody", *argv).stderr) == (1, REFUSAL)


def test_database_readable_by_root_only_is_read_while_privileged(host):
    users(host)
    host.chmod(DB, 0o600)
    assert REFUSAL not in host.run("reader", "list").stderr
    assert REFUSAL not in host.run("writer", *WRITE_COMMANDS[0]).stderr
    assert host.run("none", "list").stderr == REFUSAL
