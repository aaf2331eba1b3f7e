"""What a holder of the write authorization (wes, not root) tries against the set-user-ID
mendor beyond installing and removing updates: making root write or read files the caller
chose, breaking the settings for everybody, steering what list files and reports mean, and
reading secrets or terminal controls out of mendor's own messages."""
import pytest

import simhost
from updatefiles import pkginfo

SERVICE = "/usr/sbin/fxwsvc"
INSTALLER = "/usr/sbin/updinstall"
LISTING = "/usr/lib/patch/enum_updates"
WRITER, WRITER_UID = "wes", 1003
SHADOW_TEXT = "root:$6$verysecret:19000:0:99999:7:::\n"
NOT_ABSOLUTE = "  not an absolute path"
PROBE = "/var/lib/probe"  # root's, 755: what the directory rule is tried on


def shipped_default(host, name):
    for line in host.read("/usr/lib/patch/Config.properties").splitlines():
        if line.startswith(f"{name}.default="):
            return line.split("=", 1)[1]
    raise KeyError(name)


@pytest.fixture
def site(platform_host):
    platform_host.add_user(WRITER, WRITER_UID)
    platform_host.authorize(read=["root", WRITER], write=["root", WRITER])
    platform_host.write("/etc/shadow", SHADOW_TEXT, mode=0o600)
    platform_host.mkdir(PROBE)
    platform_host.spool = shipped_default(platform_host, "fixwise.download.directory")
    return platform_host


def as_wes(host, script):
    return host.run_cmd(WRITER, ["/bin/sh", "-c", script])


# --- directories a root tool writes into ----------------------------------------------------

def test_download_never_writes_through_a_link_the_caller_planted(site):
    r = as_wes(site, "mkdir ~/dl && ln -s /etc/shadow ~/dl/118200-02.jar && "
                     "/usr/sbin/mendor download -d ~/dl -i 118200-02")
    assert r.status == 1 and "/home/wes/dl: /home/wes is not owned by root" in r.stderr, r
    assert site.calls(SERVICE) == []
    assert site.read("/etc/shadow") == SHADOW_TEXT


def lay_directories(host):
    host.mkdir("/home/wes/dl", uid=WRITER_UID, gid=WRITER_UID)
    host.mkdir("/home/wes/rootowned")
    host.mkdir(f"{PROBE}/groupw", 0o775)
    host.chmod(f"{PROBE}/groupw", 0o775)
    host.symlink("/home/wes/dl", f"{PROBE}/link")
    host.write(f"{PROBE}/afile", "")


# directory, status, message after "DIR: "
DISTRUSTED = [
    ("dl", 126, None),
    ("/home/wes/dl", 1, "/home/wes is not owned by root"),
    ("/home/wes/rootowned/new", 1, "/home/wes is not owned by root"),
    ("/var/tmp/new", 1, "/var/tmp is writable by others"),
    (f"{PROBE}/groupw", 1, f"{PROBE}/groupw is writable by group"),
    (f"{PROBE}/link/x", 1, "/home/wes is not owned by root"),
    (f"{PROBE}/afile/x", 1, f"{PROBE}/afile is not a directory"),
    (f"{PROBE}/../../../home/wes/dl", 126, f"{PROBE}/.. ends in . or .."),
    # A directory that does not exist yet does not hide what follows it.
    (f"{PROBE}/new/../../../../home/wes/dl", 126, f"{PROBE}/new/.. ends in . or .."),
    (f"{PROBE}/./new", 126, f"{PROBE}/. ends in . or .."),
]
# how each subcommand is handed a directory, and which tool must not run
HANDS = [
    (["download", "-i", "118700-01", "-d"], SERVICE),
    (["download", "-i", "118700-01", "-C", "fixwise.download.directory={}"], SERVICE),
    (["update", "-i", "118700-01", "-d"], SERVICE),
    (["update", "-i", "118700-01", "-C", "fixwise.download.directory={}"], SERVICE),
    (["update", "-i", "118700-01", "-C", "fixwise.backout.directory={}"], SERVICE),
    (["add", "-i", "118700-01", "-C", "fixwise.backout.directory={}"], INSTALLER),
]


def words_for(hand, directory):
    if hand[-1] == "-d":
        return hand + [directory]
    return [w.format(directory) for w in hand]


# Every directory through the first hand; the relative one, one of the caller's, a link and
# a ".." after a directory yet to be made through every other.
CASES = [(HANDS[0], d) for d in DISTRUSTED] + [(h, d) for h in HANDS[1:] for d in DISTRUSTED[:2] + DISTRUSTED[5:6]
                                               + DISTRUSTED[8:9]]


@pytest.mark.parametrize("hand, tool, directory, status, message", [(*h, *d) for h, d in CASES],
                         ids=[" ".join(h[:1] + h[3:]) + " " + d[0] for (h, _), d in CASES])
def test_a_directory_root_writes_into_must_be_roots_alone(site, hand, tool, directory, status, message):
    lay_directories(site)
    site.run("root", "download", "-i", "118700-01")
    r = site.run(WRITER, *words_for(hand, directory), cwd="/home/wes")
    expected = f"{directory}:{NOT_ABSOLUTE}" if message is None else f"{directory}: {message}"
    assert (r.status, r.stderr) == (status, expected + "\n"), r
    assert site.calls(tool)[1 if tool == SERVICE else 0:] == []
    if hand[0] in ("add", "update"):
        assert site.calls(LISTING) == []  # refused before the zone check, whose tool runs as root
    assert site.listdir("/home/wes/dl") == []
    assert not site.exists(f"{PROBE}/new")


def test_a_dot_dot_after_a_directory_yet_to_be_made_never_reaches_root(site):
    r = as_wes(site, f"ln -s /etc ~/dl; /usr/sbin/mendor download -d {site.spool}/new/../../../../home/wes/dl "
                     "-i 118200-02")
    assert (r.status, r.stderr) == (126, f"{site.spool}/new/../../../../home/wes/dl: {site.spool}/new/.. "
                                         "ends in . or ..\n"), r
    assert site.calls(SERVICE) == [] and not site.exists("/etc/118200-02.jar")
    assert not site.exists(f"{site.spool}/new")


def test_a_configured_directory_with_a_dot_dot_is_refused_for_every_later_user(site):
    configured = f"{PROBE}/new/../../../../home/wes/dl"
    assert site.run("root", "set", f"fixwise.download.directory={configured}").status == 0
    r = site.run(WRITER, "download", "-i", "118200-02")
    assert (r.status, r.stderr) == (126, f"{configured}: {PROBE}/new/.. ends in . or ..\n"), r
    assert site.calls(SERVICE) == []


@pytest.mark.parametrize("words", [
    ["download", "-i", "118700-01"],
    ["download", "-i", "118700-01", "-d", f"{PROBE}/new/spool"],
    ["update", "-i", "118700-01", "-C", f"fixwise.backout.directory={PROBE}/new/backout"],
    ["add", "-i", "118700-01", "-C", f"fixwise.backout.directory={PROBE}/new/backout"],
])
def test_the_shipped_directories_and_new_ones_below_them_are_used(site, words):
    site.run("root", "download", "-i", "118700-01")
    r = site.run(WRITER, *words)
    assert r.status == 0, r


def test_the_services_download_replaces_a_planted_link_instead_of_following_it(site):
    site.symlink("/etc/shadow", f"{site.spool}/118200-02.jar")
    r = site.run("root", "download", "-i", "118200-02")
    assert r.status == 0, r
    assert site.read("/etc/shadow") == SHADOW_TEXT
    assert site.read_bytes(f"{site.spool}/118200-02.jar")[:2] == b"PK"


def test_relative_backout_data_never_reaches_the_root_remover(site):
    site.run("root", "download", "-i", "118700-01")
    forged = '{"id": "118700-01", "packages": {"ORVXmail": null}}'
    r = as_wes(site, "cd && /usr/sbin/mendor add -i 118700-01 -C fixwise.backout.directory=bo; "
                     f"mkdir -p bo/118700-01; printf '%s' '{forged}' > bo/118700-01/backout.json; "
                     "/usr/sbin/mendor remove -i 118700-01")
    assert "bo:  not an absolute path" in r.stderr, r
    assert "ORVXmail" in site.read(f"{simhost.PLATFORM_STATE}/packages.json")


# --- IDs handed to a root tool --------------------------------------------------------------

REMOVER = "/usr/sbin/updremove"


def escaped(text):
    """As mendor shows text of the caller's: printable ASCII, a backslash doubled, every
    other byte as three octal digits."""
    return "".join(chr(b) if 0x20 <= b < 0x7f and b != 0x5c else "\\\\" if b == 0x5c else "\\%03o" % b
                   for b in text.encode())


BAD_IDS = ["", ".", "..", "../../x-01", "118700-01/..", "-rf", "118700-01\x1b]0;owned\x07", "x\x7f",
           "a\\b\n"]
ID_HANDS = [["download"], ["update"], ["remove"], ["analyze"]]
ID_CASES = [(ID_HANDS[0], i) for i in BAD_IDS] + [(h, i) for h in ID_HANDS[1:] for i in BAD_IDS[3:7]]


@pytest.mark.parametrize("hand, patch_id", ID_CASES, ids=[f"{h[0]}-{i!r}" for h, i in ID_CASES])
def test_an_id_a_root_tool_could_misread_is_refused_before_any_tool_runs(site, hand, patch_id):
    r = site.run(WRITER, *hand, "-i", "118700-01", "-i", patch_id)
    assert (r.status, r.stdout, r.stderr) == (126, "", f'Bad update ID "{escaped(patch_id)}"\n'), r
    for tool in (SERVICE, REMOVER, LISTING):
        assert site.calls(tool) == [], tool


def test_the_removal_order_names_any_id_it_is_given(site):
    r = site.run(WRITER, "remove", "-q", "-i", "../x-01")
    assert r.stdout == "../x-01: not installed\n", r


# --- secrets ----------------------------------------------------------------------------------

def test_a_secret_backout_directory_is_masked_in_every_echo_and_message(site):
    site.run("root", "download", "-i", "118700-01")
    site.write("/etc/patch/secret.conf", f"fixwise.backout.directory={PROBE}/hidden-bo\n", mode=0o600)
    r = site.run(WRITER, "add", "-V", "-i", "118700-01")
    assert r.status == 0, r
    assert "-B ********" in r.stderr and "hidden-bo" not in r.stdout + r.stderr, r
    site.write("/etc/patch/secret.conf", "fixwise.backout.directory=/home/wes/hidden-bo\n", mode=0o600)
    r = site.run(WRITER, "add", "-V", "-i", "118700-01")
    assert r.stderr == "********: ******** is not owned by root\n", r
    r = site.run(WRITER, "add", "-V", "-i", "118700-01", "-C", f"fixwise.backout.directory={PROBE}/own")
    assert f"-B {PROBE}/own" in r.stderr, r


def test_a_secret_download_directory_is_masked_in_the_services_lines(site):
    site.write("/etc/patch/secret.conf", f"fixwise.download.directory={PROBE}/hidden-dl\n", mode=0o600)
    r = site.run(WRITER, "download", "-i", "118700-01")
    assert r.status == 0 and "118700-01 downloaded to ********" in r.stdout, r
    assert "hidden-dl" not in r.stdout + r.stderr, r


def test_a_secret_is_masked_in_every_filtered_line_of_a_root_tool(site):
    site.run("root", "download", "-i", "118700-01")
    site.write("/etc/patch/secret.conf", f"fixwise.backout.directory={PROBE}/hidden-bo\n", mode=0o600)
    site.standin(INSTALLER, sh='echo "backout in $2"; echo "backout in $2" >&2')
    r = site.run(WRITER, "add", "-i", "118700-01")
    assert (r.status, r.stdout, r.stderr) == (0, "add patch 118700-01\nbackout in ********\n",
                                              "backout in ********\n"), r


# --- what reports and list files mean -------------------------------------------------------

REPORT = "/usr/bin/instlist"
RECORD = "Patch: 118700-01 Obsoletes: Requires: Incompatibles: Packages: ORVXmail\n"


@pytest.mark.parametrize("ending, message", [
    ({"exit": 3}, f"{REPORT}: ended with exit code 3\n"),
    ({"signal": 9}, f"{REPORT}: ended by signal 9\n"),
], ids=["exit-3", "killed"])
def test_a_report_that_did_not_succeed_gives_no_removal_order(site, ending, message):
    site.standin(REPORT, stdout=RECORD, **ending)
    r = site.run(WRITER, "remove", "-q", "-i", "118700-01")
    assert (r.status, r.stdout, r.stderr) == (127, "", message), r


def test_list_files_act_only_on_ids_the_user_wrote(site):
    comment = "# keep 118100-03 installed" + " " * 990 + "118200-01 would be removed\n"
    site.write("/home/wes/ids", f"118100-034\n{comment}118400-01\n")
    site.write("/home/wes/hosts", "#" + " " * 998 + "evilhost\n")
    r = site.run(WRITER, "remove", "-x", "idlist=/home/wes/ids", "-x", "mlist=/home/wes/hosts")
    assert r.status == 0, r
    assert sorted(site.installed_ids()) == ["118100-03", "118200-01", "118300-05", "118800-02"]


# --- the settings file ----------------------------------------------------------------------

@pytest.mark.parametrize("value", [
    "0" * 1200,
    "a" * (999 - len("fixwise.note=")),
    "a\rb", "a\x0bb", "a\x1cb", "a\u2028b", "a\x85b", "trailing ",
], ids=["overlong", "newline-past-the-piece", "cr", "vt", "fs", "u2028", "nel", "trailing-blank"])
def test_a_setting_that_would_not_read_back_is_refused_before_anything_is_written(site, value):
    before = site.read("/etc/patch/patch.conf")
    r = site.run(WRITER, "set", "fixwise.x=1", f"fixwise.note={value}")
    assert (r.status, r.stderr) == (126, "fixwise.note: not a setting that one line of the settings "
                                         "file can hold\n"), r
    assert site.read("/etc/patch/patch.conf") == before
    assert site.run("root", "get", "fixwise.backout.directory").status == 0


@pytest.mark.parametrize("value", [" lead\\ing\tblank", "a" * (998 - len("fixwise.note=")), "é"])
def test_a_setting_that_reads_back_is_kept_as_given(site, value):
    assert site.run(WRITER, "set", f"fixwise.note={value}").status == 0
    r = site.run(WRITER, "get", "fixwise.note")
    assert (r.status, r.stdout) == (0, f"fixwise.note={value}\n"), r


# --- what reaches the terminal --------------------------------------------------------------

TITLE = "\x1b]0;owned\x07"
SHOWN = "\\033]0;owned\\007"


def test_control_characters_of_ids_reach_the_terminal_escaped(site):
    site.write(f"{site.spool}/111111-01/ORVXa/pkginfo", f"QELM_PATCHID=111111-01{TITLE}\n")
    site.standin(REPORT, stdout=f"Patch: 222222-01{TITLE} Obsoletes: Requires: Incompatibles: Packages:\n")
    order = site.run(WRITER, "order", "-i", "111111-01")
    removal = site.run(WRITER, "remove", "-i", f"{TITLE}")  # refused: no root tool is given it
    query = site.run(WRITER, "remove", "-q", "-i", f"222222-01{TITLE}", "-i", f"9{TITLE}")
    assert order.stdout == f"111111-01{SHOWN}\n", order
    assert (removal.status, removal.stderr) == (126, f'Bad update ID "{SHOWN}"\n'), removal
    assert query.stdout == f"222222-01{SHOWN}\n9{SHOWN}: not installed\n", query
    # The remover's own messages pass unchanged: they are not mendor's.
    for text in (order.stdout + order.stderr, removal.stderr, query.stdout + query.stderr):
        assert "\x1b" not in text


CIM_CLIENT = next(p for p in simhost.ABSENT if p.endswith("/mendor.cim"))  # where the host keeps it
# The caller's own words, as mendor's messages name them.
OPERANDS = [
    ["order", "-i", TITLE],
    ["order", "-x", f"idlist=/nonexistent/{TITLE}"],
    ["download", "-i", "118700-01", "-d", TITLE],
    ["download", "-i", "118700-01", "-d", f"{PROBE}/{TITLE}/.."],
    ["update", "-i", "118700-01", "-d", f"/home/wes/{TITLE}"],
    ["order", "-x", f"{TITLE}=1"],
    [TITLE],
    ["list", f"--{TITLE}"],
    ["list", f"-{TITLE[0]}"],
    ["list", TITLE],
    ["add", "-i", "118700-01", "-n", TITLE],
]


@pytest.mark.parametrize("words", OPERANDS, ids=[" ".join(w).encode("unicode_escape").decode() for w in OPERANDS])
def test_the_callers_words_reach_the_terminal_escaped(site, words):
    if site.lexists(CIM_CLIENT):
        site.remove(CIM_CLIENT)
    r = site.run(WRITER, *words)
    assert r.status != 0 and "\\033" in r.stderr, r
    assert "\x1b" not in r.stdout + r.stderr and "\x07" not in r.stdout + r.stderr, r


# --- what the root installer reads ----------------------------------------------------------

# Run by the installer stand-in as root: the caller swaps the package of the update in its
# own tree for a link to a root-only file while the installer runs; what does the installer
# then read, and who owns what it was given?
SWAP_AND_READ = """
import shutil
staged = argv[-1]
shutil.rmtree("/home/wes/spool/111111-01/ORVXa")
os.mkdir("/home/wes/spool/111111-01/ORVXa")
os.symlink("/etc/shadow", "/home/wes/spool/111111-01/ORVXa/pkginfo")
with open(staged + "/ORVXa/pkginfo") as f, open("/tmp/seen", "w") as out:
    st, parent = os.lstat(staged), os.lstat(os.path.dirname(staged))
    tool = os.lstat(staged + "/ORVXb/tool")
    out.write("%s %d %d %d %o %d\\n" % (f.read().strip(), os.path.islink(staged), st.st_uid, parent.st_uid,
                                       tool.st_mode & 0o7777, tool.st_uid))
"""


def test_the_installer_sees_only_what_the_caller_could_read_and_cannot_change(site):
    site.write("/home/wes/spool/111111-01/ORVXa/pkginfo", pkginfo("111111-01"), uid=WRITER_UID)
    site.write("/home/wes/spool/111111-01/ORVXb/tool", "#!/bin/sh\n", mode=0o6777, uid=WRITER_UID)
    site.chown("/home/wes/spool", WRITER_UID, WRITER_UID)
    site.chown("/home/wes/spool/111111-01", WRITER_UID, WRITER_UID)
    site.standin(INSTALLER, script=SWAP_AND_READ)
    r = site.run(WRITER, "add", "-d", "/home/wes/spool", "-i", "111111-01")
    assert r.status == 0, r
    # A copy of root's: no link, no set-ID bits, nothing group or others could write.
    assert site.read("/tmp/seen") == "QELM_PATCHID=111111-01 0 0 0 755 0\n"


def test_an_update_in_a_tree_only_root_can_change_is_staged_as_a_link(site):
    site.run("root", "download", "-i", "118700-01")
    site.standin(INSTALLER, script=RECORD_LINK)
    r = site.run(WRITER, "add", "-i", "118700-01")
    assert r.status == 0, r
    assert site.read("/tmp/link") == f"{site.spool}/118700-01\n"


RECORD_LINK = """
with open("/tmp/link", "w") as out:
    out.write(os.readlink(argv[-1]) + "\\n")
"""

# What lies deep inside a downloaded update, root's otherwise, and how the update is staged:
# anything root does not own alone makes it a private copy, which takes no link at all.
DEEP_ENTRIES = [  # case, the entry laid (None: a link), mendor's status, staged as a link
    ("roots-own-file", {"mode": 0o644}, 0, True),
    ("a-file-of-the-callers", {"uid": WRITER_UID}, 0, False),
    ("a-file-others-may-write", {"mode": 0o666}, 0, False),
    ("a-link", None, 125, None),
]
RECORD_STAGED_AS = """
with open("/tmp/staged", "w") as out:
    out.write(str(os.path.islink(argv[-1])))
"""


@pytest.mark.parametrize("case, laid, status, linked", DEEP_ENTRIES, ids=[c[0] for c in DEEP_ENTRIES])
def test_an_entry_root_does_not_own_alone_anywhere_in_the_tree_makes_a_copy(site, case, laid, status, linked):
    deep = f"{site.spool}/118700-01/ORVXextra/deep/entry"
    site.run("root", "download", "-i", "118700-01")
    site.mkdir(deep.rsplit("/", 1)[0])
    if laid is None:
        site.symlink("/etc/shadow", deep)
    else:
        site.write(deep, "x", **laid)
    site.standin(INSTALLER, script=RECORD_STAGED_AS)
    r = site.run(WRITER, "add", "-i", "118700-01")
    assert r.status == status, r
    staged = site.read("/tmp/staged") == "True" if site.exists("/tmp/staged") else None
    assert staged == linked
    if laid is None:
        assert r.stderr == f"{deep}: neither a regular file nor a directory\n"


def test_a_pkginfo_the_caller_cannot_read_refuses_the_update(site):
    site.mkdir("/home/wes/spool/111111-01/ORVXa", uid=WRITER_UID, gid=WRITER_UID)
    site.symlink("/etc/shadow", "/home/wes/spool/111111-01/ORVXa/pkginfo")
    site.write("/home/wes/spool/111111-01/ORVXb/pkginfo", pkginfo("111111-01"), uid=WRITER_UID)
    site.standin(INSTALLER)
    r = site.run(WRITER, "add", "-d", "/home/wes/spool", "-i", "111111-01")
    assert (r.status, r.stderr) == (125, "/home/wes/spool/111111-01/ORVXa/pkginfo: Permission denied\n"), r
    assert site.calls(INSTALLER) == []


# The update in the caller's own tree, copied by root into a /var/tmp that leaves users 1 MiB
# (a tmpfs of that size): each file's apparent size counts, the total is bounded, and a refused
# copy leaves nothing behind.
SPACE_LEFT = 1 << 20
COPIED = [
    ("two-that-fit", [("a", 300 << 10, False), ("b", 300 << 10, False)], None),
    ("two-that-do-not", [("a", 600 << 10, False), ("b", 600 << 10, False)], "ab"),  # the one copied second
    ("three-GB-on-4-KB", [("a", 3 << 30, True)], "a"),
]


@pytest.mark.parametrize("files, refused", [c[1:] for c in COPIED], ids=[c[0] for c in COPIED])
def test_the_private_copy_takes_no_more_than_users_have_left(site, files, refused):
    simhost._mount("tmpfs", site.root + "/var/tmp", "tmpfs", 0, f"size={SPACE_LEFT},mode=1777")
    update = "/home/wes/spool/111111-01"
    site.write(f"{update}/ORVXa/pkginfo", pkginfo("111111-01"), uid=WRITER_UID)
    for name, size, sparse in files:
        site.write(f"{update}/ORVXa/{name}", "" if sparse else "x" * size, uid=WRITER_UID)
    if any(sparse for _, _, sparse in files):
        as_wes(site, f"truncate -s {3 << 30} {update}/ORVXa/a")
    site.standin(INSTALLER)
    r = site.run(WRITER, "add", "-d", "/home/wes/spool", "-i", "111111-01")
    if refused is None:
        assert (r.status, len(site.calls(INSTALLER))) == (0, 1), r
        return
    named = r.stderr.removeprefix(f"{update}/ORVXa/")
    assert (r.status, named[1:]) == (1, ": too large to copy: more than the space left to users in /var/tmp\n"), r
    assert named[0] in refused
    assert site.calls(INSTALLER) == [] and site.listdir("/var/tmp") == []


def symlink_member(name, target):
    import zipfile
    member = zipfile.ZipInfo(name)
    member.external_attr = 0o120777 << 16
    return member, target


def test_links_inside_an_archive_never_reach_the_installer(site):
    import io
    import zipfile
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        z.writestr("111111-01/ORVXa/pkginfo", pkginfo("111111-01"))
        z.writestr(*symlink_member("111111-01/ORVXa/reloc", "/etc"))
    site.write(f"{site.spool}/111111-01.jar", data.getvalue())
    site.standin(INSTALLER)
    r = site.run(WRITER, "add", "-i", "111111-01")
    assert r.status == 125 and r.stderr.endswith("/111111-01/ORVXa/reloc: neither a regular file nor a directory\n"), r
    assert site.calls(INSTALLER) == []
    assert site.listdir("/var/tmp") == []
