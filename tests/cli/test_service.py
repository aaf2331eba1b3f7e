"""mendor analyze, download and update: the analysis service, its words, its identity and
the filter tables of its output."""

import pytest

SERVICE = "/usr/sbin/fxwsvc"
REMOTE_CLIENT = "/usr/sadm/lib/mendkit/mendor.cim"
LISTING = "/usr/lib/patch/enum_updates"
ADMIN, ADMIN_UID = "alice", 1001
READER = "bob"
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


# The service's lines, and what each subcommand's table shows of them; the unit tests of the
# tables (service_filter_test.cc) hold every kind of line.
SERVICE_LINES = "before\nAssessing host\n...done\nDownloading 123456-01\nRequired: 123456-01\nafter\n"
SHOWN = {"analyze": "before\nDownloading 123456-01\nafter\n",
         "download": "before\n...done\nRequired: 123456-01\nafter\n",
         "update": "before\n...done\nRequired: 123456-01\nafter\n"}


@pytest.mark.parametrize("sub", sorted(SHOWN))
def test_each_subcommand_filters_the_output_through_its_table(site, sub):
    site.standin(SERVICE, stdout=SERVICE_LINES)
    r = site.run(ADMIN, sub)
    assert (r.status, r.stdout, r.stderr) == (0, SHOWN[sub], "")


def test_output_without_final_newline_is_shown(site):
    site.standin(SERVICE, stdout="Assessing\nlast words")
    assert site.run(ADMIN, "download").stdout == "last words\n"


def test_analyze_filters_standard_error_through_its_table(site):
    site.standin(SERVICE, stderr=f"Assessing host\nERROR [main] {STATE_MACHINE} (retry later)\n", exit=1)
    r = site.run(ADMIN, "analyze")
    assert (r.status, r.stdout, r.stderr) == (1, "", "Assessing host\nConnection to server failed.\n")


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
