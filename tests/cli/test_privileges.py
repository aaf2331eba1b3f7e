"""The privilege matrix: every subcommand, run through the set-user-ID binary on the stateful
simulated host by users holding no authorization, the read authorization only, the write
authorization only, both, and by a user ID without a password entry. Each cell gives the exit
status and, for every tool that ran, the identity it ran with: "root" (real, effective and
saved user ID 0) or "user" (all three the invoking user's). No tool may ever run with root in
any of its user IDs for a user without the write authorization."""
import pytest

USERS = {             # login (None: no password entry), uid, authorizations
    "none": ("nora", 1101, ()),
    "read": ("rita", 1102, ("read",)),
    "write": ("walt", 1103, ("write",)),
    "both": ("ann", 1104, ("read", "write")),
    "nopw": (None, 4242, ()),
}
COLUMNS = tuple(USERS)

ROOT, USER = "root", "user"
DENIED = (1, {})
ZONES = "enum_updates"    # the zone check: enum_updates -z, run as root

# subcommand words | none | read | write | both | no password entry
# a cell: (exit status, {tool: identity})
W = {
    "add": (0, {ZONES: ROOT, "updinstall": ROOT}),
    "analyze": (0, {"fxwsvc": ROOT}),
    "download": (0, {"fxwsvc": ROOT}),
    "remove": (0, {ZONES: ROOT, "updremove": ROOT}),
    "set": (0, {"fxwsetup": ROOT}),
    "unset": (0, {"fxwsetup": ROOT}),
    "update": (0, {ZONES: ROOT, "fxwsvc": ROOT, "updinstall": ROOT}),
    "reboot": (0, {"init": ROOT}),
}
GET = (0, {"fxwsetup": USER})
DOC = (0, {"fxwsvc": USER})
ORDER = (0, {})
LIST = (0, {"enum_updates": USER})
MATRIX = [
    (["add", "-i", "118800-04"],            DENIED, DENIED, W["add"], W["add"], DENIED),
    (["analyze"],                           DENIED, DENIED, W["analyze"], W["analyze"], DENIED),
    (["download", "-i", "118800-04"],       DENIED, DENIED, W["download"], W["download"], DENIED),
    (["get", "fixwise.download.directory"], GET, GET, GET, GET, GET),
    (["getdocument", "ReadMe/118800-04"],   DOC, DOC, DOC, DOC, DOC),
    (["order", "-i", "118800-04"],          DENIED, ORDER, DENIED, ORDER, DENIED),
    (["remove", "-i", "118400-01"],         DENIED, DENIED, W["remove"], W["remove"], DENIED),
    (["set", "fixwise.x=1"],                DENIED, DENIED, W["set"], W["set"], DENIED),
    (["unset", "fixwise.x"],                DENIED, DENIED, W["unset"], W["unset"], DENIED),
    (["update", "-i", "118800-04"],         DENIED, DENIED, W["update"], W["update"], DENIED),
    (["reboot"],                            DENIED, DENIED, W["reboot"], W["reboot"], DENIED),
    (["list"],                              DENIED, LIST, DENIED, LIST, DENIED),
]
TOOLS = {"updinstall": "/usr/sbin/updinstall", "updremove": "/usr/sbin/updremove",
         "instlist": "/usr/bin/instlist", "enum_updates": "/usr/lib/patch/enum_updates",
         "fxwsvc": "/usr/sbin/fxwsvc", "fxwsetup": "/usr/sbin/fxwsetup",
         "init": "/usr/sbin/init", "mendor.cim": "/usr/sadm/lib/mendkit/mendor.cim"}

CELLS = [pytest.param(row[0], column, row[1 + i], id=f"{row[0][0]}-{column}")
         for row in MATRIX for i, column in enumerate(COLUMNS)]


def test_the_matrix_names_every_subcommand_once():
    assert sorted(row[0][0] for row in MATRIX) == sorted(
        ["add", "analyze", "download", "get", "getdocument", "order", "remove", "set",
         "unset", "update", "reboot", "list"])


def lay(host):
    for login, uid, _ in USERS.values():
        if login:
            host.add_user(login, uid)
    holders = lambda right: [l for l, _, rights in USERS.values() if right in rights]  # noqa
    host.authorize(read=holders("read"), write=holders("write"))
    r = host.run_cmd("root", ["/usr/sbin/fxwsvc", "-d", "-p", "118800-04"])
    assert r.status == 0, r


def identity(call, uid):
    ids = (call["uid"], call["euid"], call["suid"])
    if ids == (0, 0, 0):
        return ROOT
    if ids == (uid, uid, uid):
        return USER
    return "uid/euid/suid " + "/".join(map(str, ids))


def calls_since(host, before):
    return {tool: host.calls(path)[before.get(tool, 0):] for tool, path in TOOLS.items()}


@pytest.mark.parametrize("words, column, expected", CELLS)
def test_privilege_matrix(platform_host, words, column, expected):
    host = platform_host
    lay(host)
    before = {tool: len(calls) for tool, calls in calls_since(host, {}).items()}
    login, uid, rights = USERS[column]
    r = host.run(login or uid, *words)
    runs = calls_since(host, before)
    if "write" not in rights:
        assert not [(tool, c["argv"]) for tool, calls in runs.items() for c in calls
                    if 0 in (c["uid"], c["euid"], c["suid"])], "a tool ran as root"
    cell = (r.status, {tool: " and ".join(sorted({identity(c, uid) for c in calls}))
                       for tool, calls in runs.items() if calls})
    assert cell == expected, r
    if expected == DENIED:
        assert (r.stdout, r.stderr) == ("", "You are not authorized for this operation.\n")
