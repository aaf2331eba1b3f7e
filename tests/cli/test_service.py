"""mendor analyze, download and update: the analysis service, its words, its identity and
the filter tables of its output."""

import pytest

SERVICE = "/usr/sbin/fxwsvc"
REMOTE_CLIENT = "/usr/sadm/lib/mendkit/mendor.cim"
LISTING = "/usr/lib/patch/enum_updates"
ADMIN, ADMIN_UID = "alice", 1001
READER = "bob"
NO_FIXWISE = "This command requires Fixwise, but Fixwise is not installed.\n"
NOT_AUTHORIZED = "You are not authorized for this operation.\n"
ZONES = "This operation is not supported by this application for systems with local zones.\n"
STATE_MACHINE = "StateMachine.start(): State machine failed."


@pytest.fixture
def site(host):
    """A writer, a reader, and the service installed, succeeding silently."""
    host.add_user(ADMIN, ADMIN_UID)
    host.add_user(READER, 1002)
    host.authorize(read=[ADMIN, READER], write=[ADMIN])
    host.standin(SERVICE)
    host.write("/tmp/ids", "222222-02\n 333333-03 trailing words\nnot-an-id\n")
    host.write("/tmp/empty", "")
    return host


@pytest.mark.parametrize("args, words", [
    (["analyze"], ["-l"]),
    (["analyze", "-@", "-i", "111111-01", "-i", "222222-02"],
     ["-l", "-@", "-p", "222222-02,111111-01"]),
    (["analyze", "-C", "b=2", "-i", "111111-01", "-C", "noequals"],
     ["-l", "-p", "111111-01", "-C", "b=2", "-C", "noequals"]),
    (["download"], ["-d"]),
    (["download", "-C", "x=y", "-d", "/var/spool/patch", "-i", "123456-01"],
     ["-d", "-p", "123456-01", "-D", "/var/spool/patch", "-C", "x=y"]),
    (["download", "-d", "/first", "-d", "/second"], ["-d", "-D", "/second"]),
    (["update"], ["-i"]),
    (["update", "-i", "123456-01", "-i", "654321-02", "-d", "/spool", "-C", "k=v"],
     ["-i", "-p", "654321-02,123456-01", "-D", "/spool", "-C", "k=v"]),
    # -C is the service's alone under all three: no "=" needed, and never before -p or -D.
    (["download", "-C", "noequals", "-C", "", "-d", "/d"], ["-d", "-D", "/d", "-C", "noequals", "-C", ""]),
    (["update", "-C", "noequals", "-i", "123456-01"], ["-i", "-p", "123456-01", "-C", "noequals"]),
    # List files count at their place among the -i options; an empty one selects nothing.
    (["download", "-i", "111111-01", "-x", "idlist=/tmp/ids", "-i", "444444-04"],
     ["-d", "-p", "444444-04,333333-03,222222-02,111111-01"]),
    (["analyze", "-x", "idlist=/tmp/empty", "-@"], ["-l", "-@"]),
])
def test_service_words_and_privileged_identity(site, args, words):
    r = site.run(ADMIN, *args)
    assert (r.status, r.stdout, r.stderr) == (0, "", "")
    [call] = site.calls(SERVICE)
    assert call["argv"] == ["fxwsvc"] + words
    assert (call["uid"], call["euid"], call["suid"]) == (0, 0, 0)


@pytest.mark.parametrize("sub", ["analyze", "download", "update"])
@pytest.mark.parametrize("behaviour, status", [
    ({"exit": 0}, 0),
    ({"exit": 1}, 1),
    ({"exit": 3}, 1),
    ({"exit": 255}, 1),
    ({"signal": 9}, 1),
    ({"signal": 15}, 1),
])
def test_result_follows_the_wait_status(site, sub, behaviour, status):
    site.standin(SERVICE, **behaviour)
    assert site.run(ADMIN, sub).status == status


@pytest.mark.parametrize("sub", ["analyze", "download", "update"])
def test_missing_service_ends_with_124(site, sub):
    site.remove(SERVICE)
    # analyze and download check first, before the download directory is looked at; update
    # judges its directory before its zone check, which runs a root tool.
    relative = ["-d", "relative"] if sub == "download" else []
    r = site.run(ADMIN, sub, *relative)
    assert (r.status, r.stdout, r.stderr) == (124, "", NO_FIXWISE)


@pytest.mark.parametrize("sub", ["analyze", "download", "update"])
def test_service_that_cannot_be_started_gives_1(site, sub):
    site.write(SERVICE, "not a program\n", mode=0o755)
    r = site.run(ADMIN, sub)
    assert r.status == 1
    assert r.stderr == f"{SERVICE}: Exec format error\n"


def test_update_checks_zones_before_the_service(site):
    site.standin(LISTING, exit=2)
    site.remove(SERVICE)
    r = site.run(ADMIN, "update")
    assert (r.status, r.stdout, r.stderr) == (127, "", ZONES)


def test_update_overrides_do_not_reach_our_own_parameters(site):
    # -C under update is the service's: our zone check still reads the tags switch as configured.
    site.standin(LISTING, exit=2)
    r = site.run(ADMIN, "update", "-C", "fixwise.internal.statustags=true")
    assert (r.status, r.stdout, r.stderr) == (127, "", ZONES)


@pytest.mark.parametrize("sub", ["analyze", "download"])
def test_only_update_checks_zones(site, sub):
    site.standin(LISTING, exit=2)
    assert site.run(ADMIN, sub).status == 0
    assert site.calls(LISTING) == []


@pytest.mark.parametrize("sub", ["download", "update"])
def test_relative_directory_refused_after_the_authorization_check(site, sub):
    r = site.run(READER, sub, "-d", "spool")
    assert (r.status, r.stderr) == (1, NOT_AUTHORIZED)
    r = site.run(ADMIN, sub, "-d", "spool")
    assert (r.status, r.stdout, r.stderr) == (126, "", "spool:  not an absolute path\n")
    assert site.calls(SERVICE) == []


@pytest.mark.parametrize("sub", ["download", "update"])
def test_relative_directory_is_forwarded_unchecked(site, sub):
    site.standin(REMOTE_CLIENT, exit=0)
    r = site.run(READER, sub, "-n", "otherhost", "-d", "spool")
    assert r.status == 0
    [call] = site.calls(REMOTE_CLIENT)
    argv = call["argv"]
    assert argv[1] == sub
    assert ["-d", "spool"] == argv[argv.index("-d"):argv.index("-d") + 2]
    assert site.calls(SERVICE) == []


@pytest.mark.parametrize("sub", ["download", "update"])
def test_every_directory_and_override_is_forwarded_in_order(site, sub):
    site.standin(REMOTE_CLIENT, exit=0)
    r = site.run(ADMIN, sub, "-d", "/first", "-C", "noequals", "-i", "123456-01", "-d", "second",
                 "-n", "otherhost")
    assert r.status == 0
    [call] = site.calls(REMOTE_CLIENT)
    argv = call["argv"]
    assert argv[argv.index("--") + 1:] == ["-n", "otherhost", "-d", "/first", "-C", "noequals",
                                           "-i", "123456-01", "-d", "second"]


def test_analyze_extended_metadata_stays_local(site):
    site.standin(REMOTE_CLIENT, exit=0)
    site.run(ADMIN, "analyze", "-@", "-C", "a=b", "-n", "otherhost")
    [call] = site.calls(REMOTE_CLIENT)
    assert "-@" not in call["argv"]
    assert ["-C", "a=b"] == call["argv"][-2:]


def test_operands_are_refused(site):
    r = site.run(ADMIN, "analyze", "now")
    assert r.status == 126
    assert r.stderr.startswith(
        'This command does not accept arguments like "now", only options.\n\nUsage:\n')
    assert site.calls(SERVICE) == []


# A line the service writes on standard output and whether each subcommand shows it.
OUTPUT_LINES = [
    ("", False, False),
    ("Assessing host", False, False),
    (" Assessing host", True, True),
    (".", False, False),
    ("..........", False, False),
    ("...done", False, True),
    (". .", False, True),
    ("x.", True, True),
    ("Retrieved 3 of 7", False, False),
    ("Required: 123456-01", False, True),
    ("Downloading 123456-01", True, False),
    ("Analysis complete.", True, True),
]


@pytest.mark.parametrize("line, analyze, transfer", OUTPUT_LINES)
def test_output_filter_tables(site, line, analyze, transfer):
    site.standin(SERVICE, stdout=f"before\n{line}\nafter\n")
    for sub, shown in (("analyze", analyze), ("download", transfer), ("update", transfer)):
        r = site.run(ADMIN, sub)
        expected = f"before\n{line}\nafter\n" if shown else "before\nafter\n"
        assert (sub, r.stdout, r.stderr) == (sub, expected, "")


def test_output_without_final_newline_is_shown(site):
    site.standin(SERVICE, stdout="Assessing\nlast words")
    assert site.run(ADMIN, "download").stdout == "last words\n"


@pytest.mark.parametrize("line, shown", [
    (STATE_MACHINE, "Connection to server failed.\n"),
    (f"ERROR [main] {STATE_MACHINE} (retry later)", "Connection to server failed.\n"),
    ("StateMachine.start: State machine failed.", "StateMachine.start: State machine failed.\n"),
    ("StateMachine-start(): State machine failed.", "StateMachine-start(): State machine failed.\n"),
    ("Assessing host", "Assessing host\n"),
    ("", "\n"),
])
def test_analyze_error_filter(site, line, shown):
    site.standin(SERVICE, stderr=f"{line}\n", exit=1)
    r = site.run(ADMIN, "analyze")
    assert (r.status, r.stdout, r.stderr) == (1, "", shown)


@pytest.mark.parametrize("sub", ["download", "update"])
def test_download_and_update_pass_standard_error_unchanged(site, sub):
    text = f"\n...\nAssessing\n{STATE_MACHINE}\nno newline"
    site.standin(SERVICE, stderr=text)
    r = site.run(ADMIN, sub)
    assert (r.status, r.stdout, r.stderr) == (0, "", text)


@pytest.mark.parametrize("args, echo", [
    (["analyze", "-V", "-@"], f"{SERVICE}: fxwsvc -l -@\n"),  # through the error filter
    (["update", "-V", "-V", "-C", "", "-d", "/d"],
     f"{LISTING}: enum_updates -z\n{SERVICE}: fxwsvc -i -D /d -C \n"),  # the zone check first
])
def test_verbose_echoes_the_service_command(site, args, echo):
    r = site.run(ADMIN, *args)
    assert (r.status, r.stdout, r.stderr) == (0, "", echo)


@pytest.mark.parametrize("sub", ["analyze", "download", "update"])
def test_service_gets_the_fixed_environment_and_three_descriptors(site, sub):
    site.run(ADMIN, sub, env={"LANG": "C", "IFS": "/", "MENDOR_PROBE": "1"})
    [call] = site.calls(SERVICE)
    assert call["env"] == {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C"}
    assert call["fds"] == [0, 1, 2]
