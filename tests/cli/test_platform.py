"""The stateful stand-in tools of the simulated platform (sim/), driven directly inside the
host: what they print, the exit codes they give, and the state they keep."""
import json
import re

import pytest

SPOOL = "/var/spool/mendkit"
DEPOT = "/var/lib/orvex-sim/depot"
FACTORY = ["118100-03", "118200-01", "118300-05", "118400-01", "118800-02"]

# The installer's lines as mendor's add filter sorts them (first match wins):
# dropped progress, the opening of a hidden stretch, errors, the log line.
ADD_DROPPED = re.compile(r"^$|^Checking installed|^Verifying sufficient|^Updinstall is terminating"
                         r"|^Installing patch packages|^Executing postpatch|^Executing prepatch"
                         r"|^See updinstall\(1M\)")
ADD_HIDE = re.compile(r"^Patch packages installed")
ADD_ERROR = re.compile(r"^Patch [-0-9]* failed|^Patch [-0-9]* has already")
ADD_LOG = re.compile(r"^See ([^ ]*/log) for details$")
REPORT_LINE = re.compile(r"^Patch: (\S+) Obsoletes:(.*) Requires:(.*) Incompatibles:(.*) "
                         r"Packages:(.*)$")


def run(host, *argv, user="root", **kw):
    return host.run_cmd(user, list(argv), **kw)


def report(host, user="root"):
    r = run(host, "/usr/bin/instlist", "-p", user=user)
    assert (r.status, r.stderr) == (0, "")
    rows = {}
    for line in r.stdout.splitlines():
        m = REPORT_LINE.match(line)
        assert m, line
        words = lambda text: [w for w in re.split(r"[, ]+", text) if w]  # noqa: E731
        rows[m[1]] = dict(obsoletes=words(m[2]), requires=words(m[3]), packages=words(m[5]))
    return rows


def make_update(host, directory, update_id, requires="", obsoletes="", properties="",
                packages=("ORVXmail",)):
    for pkg in packages:
        lines = [f"PKG={pkg}", f"QELM_PATCHID={update_id}"]
        lines += [f"QELM_REQUIRES={requires}"] if requires else []
        lines += [f"QELM_OBSOLETES={obsoletes}"] if obsoletes else []
        lines += [f"QELM_PATCH_PROPERTIES={properties}"] if properties else []
        host.write(f"{directory}/{pkg}/pkginfo", "\n".join(lines) + "\n")
    return directory


def install(host, path, *options):
    return run(host, "/usr/sbin/updinstall", *options, path)


@pytest.fixture
def users(platform_host):
    platform_host.add_user("ann", 1001)
    return platform_host


# --- the report and the listing ----------------------------------------------------------

def test_fresh_host_reports_its_factory_updates_in_the_report_grammar(platform_host):
    rows = report(platform_host)
    assert list(rows) == FACTORY
    assert rows["118200-01"] == dict(obsoletes=[], requires=["118100-03"], packages=["ORVXlibc"])
    assert platform_host.installed_ids() == FACTORY


def test_report_and_listing_work_for_any_user(users):
    assert list(report(users, user="ann")) == FACTORY
    r = run(users, "/usr/lib/patch/enum_updates", user="ann")
    assert r.status == 0
    assert [line.split()[0] for line in r.stdout.splitlines()] == FACTORY
    detailed = run(users, "/usr/lib/patch/enum_updates", "-p", user="ann").stdout
    assert "requires:   118100-03" in detailed and "properties: reconfigafter" in detailed


@pytest.mark.parametrize("zones", [1, 2, 5])
def test_listing_tool_exits_with_the_zone_count(platform_host, zones):
    if zones != 1:
        platform_host.set_zones(zones)
    r = run(platform_host, "/usr/lib/patch/enum_updates", "-z")
    assert (r.status, r.stdout, r.stderr) == (zones, "", "")


# --- the installer -----------------------------------------------------------------------

def test_installer_records_update_saves_backout_data_and_names_its_log(platform_host):
    h = platform_host
    r = install(h, f"{DEPOT}/118800-04", "-B", "/var/lib/mendkit/backout")
    assert (r.status, r.stderr) == (0, "")
    lines = r.stdout.splitlines()
    assert lines[-2:] == ["Patch 118800-04 has been successfully installed.",
                          "See /var/log/updinstall/118800-04/log for details"]
    # every kind of line the add filter handles: dropped progress, a hidden stretch of
    # indented package names, a shown result, the log line
    assert any(ADD_DROPPED.search(x) and x for x in lines)
    start = next(i for i, x in enumerate(lines) if ADD_HIDE.search(x))
    assert lines[start + 1] == "  ORVXcore" and not lines[start + 2].startswith(" ")
    assert ADD_LOG.match(lines[-1])[1] == "/var/log/updinstall/118800-04/log"
    log = h.read("/var/log/updinstall/118800-04/log")
    assert "Installation of <ORVXcore> was successful.\n" in log
    assert "This appears to be an attempt" in log
    assert list(report(h))[-1] == "118800-04"
    saved = json.loads(h.read("/var/lib/mendkit/backout/118800-04/backout.json"))
    assert saved["packages"]["ORVXcore"]["patched_by"] == "118800-02"
    assert json.loads(h.read("/var/lib/orvex-sim/packages.json"))["ORVXcore"]["patched_by"] == \
        "118800-04"


def test_installer_logs_packages_the_host_lacks_and_the_restart_a_kernel_update_needs(
        platform_host):
    h = platform_host
    make_update(h, "/tmp/u/555000-01", "555000-01", properties="reconfigafter",
                packages=("ORVXman", "ORVXmail"))
    r = install(h, "/tmp/u/555000-01")
    assert r.status == 0
    log = h.read("/var/log/updinstall/555000-01/log")
    assert "Package not patched:\nPKG=ORVXman\nOriginal package not installed.\n" in log
    assert log.endswith("Update 555000-01 takes full effect after a reconfiguration restart.\n")
    assert report(h)["555000-01"]["packages"] == ["ORVXmail", "ORVXman"]


@pytest.mark.parametrize("setup, update, status, line", [
    ([], ("118800-02",), 8, "Patch 118800-02 has already been applied."),
    ([], ("118800-01",), 8,
     "Patch 118800-01 has already been superseded by installed update 118800-02."),
    ([("555000-01", "", "555100-02")], ("555100-01",), 8,
     "Patch 555100-01 has already been obsoleted by installed update 555000-01."),
    ([], ("555200-01", "118200-01 118300-09"), 5,
     "Patch 555200-01 failed: it requires update 118300-09, which is not installed."),
], ids=["applied", "superseded", "obsoleted", "requirement-missing"])
def test_installer_refuses(platform_host, setup, update, status, line):
    h = platform_host
    for spec in setup:
        assert install(h, make_update(h, f"/tmp/u/{spec[0]}", *spec)).status == 0
    before = report(h)
    r = install(h, make_update(h, f"/tmp/u/{update[0]}", *update))
    assert r.status == status
    assert [x for x in r.stdout.splitlines() if ADD_ERROR.search(x)] == [line]
    assert all(ADD_DROPPED.search(x) for x in r.stdout.splitlines() if x != line)
    assert report(h) == before


def test_requirement_met_by_an_installed_update_that_obsoletes_it(platform_host):
    h = platform_host
    assert install(h, make_update(h, "/tmp/u/555000-01", "555000-01", "", "555100-02")).status == 0
    assert install(h, make_update(h, "/tmp/u/555200-01", "555200-01", "555100-01")).status == 0


@pytest.mark.parametrize("argv, user, status, message", [
    (["/tmp/u/555000-01"], "ann", 3, "updinstall: effective user ID is not root"),
    (["/tmp/empty"], "root", 6, "no package of this update has a pkginfo file"),
    ([], "root", 1, "Usage: updinstall [-B backout-dir] update-dir"),
])
def test_installer_errors(users, argv, user, status, message):
    make_update(users, "/tmp/u/555000-01", "555000-01")
    users.mkdir("/tmp/empty")
    r = run(users, "/usr/sbin/updinstall", *argv, user=user)
    assert r.status == status and message in r.stderr
    assert list(report(users)) == FACTORY


# --- the remover -------------------------------------------------------------------------

def test_remover_backs_out_and_restores_the_packages(platform_host):
    h = platform_host
    before = json.loads(h.read("/var/lib/orvex-sim/packages.json"))
    assert install(h, f"{DEPOT}/118800-04", "-B", "/var/lib/mendkit/backout").status == 0
    r = run(h, "/usr/sbin/updremove", "118800-04")
    assert (r.status, r.stderr) == (0, "")
    assert r.stdout == ("Checking installed patches...\nBacking out patch 118800-04...\n\n"
                        "Patch 118800-04 has been backed out.\n")
    assert list(report(h)) == FACTORY
    assert json.loads(h.read("/var/lib/orvex-sim/packages.json")) == before
    assert not h.exists("/var/lib/mendkit/backout/118800-04")


@pytest.mark.parametrize("argv, status, out, err", [
    (["118900-01"], 2, "Patch 118900-01 has not been applied to this system.", ""),
    (["118100-03"], 15, "", "118100-03 is required by installed update 118200-01"),
    (["118800-02"], 6, "", "118800-02 has been obsoleted by installed update 118800-04"),
    (["-t", "118400-01"], 6, "", "118400-01 has been obsoleted by installed update 118410-01"),
    (["1188-02"], 8, "", "1188-02: not an update ID"),
    ([], 1, "", "Usage: updremove [-t] update-id"),
], ids=["not-applied", "required", "superseded", "obsoleted", "bad-id", "usage"])
def test_remover_exit_codes(platform_host, argv, status, out, err):
    h = platform_host
    for update in ("118800-04", "118410-01"):
        assert install(h, f"{DEPOT}/{update}").status == 0
    before = report(h)
    r = run(h, "/usr/sbin/updremove", *argv)
    assert r.status == status
    assert out in r.stdout and err in r.stderr
    assert report(h) == before


def test_remover_needs_root_and_its_backout_data(users):
    r = run(users, "/usr/sbin/updremove", "118400-01", user="ann")
    assert r.status == 3 and "not root" in r.stderr
    users.remove("/var/lib/mendkit/backout/118400-01")
    r = run(users, "/usr/sbin/updremove", "118400-01")
    assert r.status == 12 and "118400-01: no backout data" in r.stderr
    assert "118400-01" in report(users)


# --- the analysis service ----------------------------------------------------------------

ANALYZE_DROPPED = re.compile(r"^$|^Assessing|^\.|^Retrieved|^Required")


def offered(stdout):
    return [line.split()[0] for line in stdout.splitlines()
            if re.match(r"^\d{6}-\d{2} ", line)]


def test_analysis_lists_newest_revisions_not_installed_with_what_they_need(platform_host):
    r = run(platform_host, "/usr/sbin/fxwsvc", "-l")
    assert (r.status, r.stderr) == (0, "")
    ids = offered(r.stdout)
    assert "118100-05" in ids and "118100-04" not in ids      # a revision supersedes another
    assert "118320-02" in ids and "118320-01" not in ids
    assert not set(ids) & set(FACTORY)
    assert "118210-01  Math library accuracy fix  (needs 118200-02)" in r.stdout
    progress = [x for x in r.stdout.splitlines() if x.split(" ")[0] not in ids]
    assert [x for x in progress if not ANALYZE_DROPPED.search(x)] == [
        "18 updates apply to this host."]


def test_analysis_follows_the_installed_state(platform_host):
    h = platform_host
    for update in ("118800-04", "118410-01"):
        assert install(h, f"{DEPOT}/{update}").status == 0
    ids = offered(run(h, "/usr/sbin/fxwsvc", "-l").stdout)
    assert "118800-04" not in ids and "118410-01" not in ids
    assert "118100-05  Kernel update" in run(h, "/usr/sbin/fxwsvc", "-l").stdout
    extended = run(h, "/usr/sbin/fxwsvc", "-l", "-@", "-p", "118100-05").stdout
    assert "properties: reconfigafter" in extended and "form:       archive" in extended


@pytest.mark.parametrize("how", ["offline", "override"])
@pytest.mark.parametrize("mode", [["-l"], ["-d"], ["-i"], ["-g", "ReadMe/118800-04"]])
def test_unreachable_server_fails_with_the_state_machine_line(platform_host, how, mode):
    h = platform_host
    extra = []
    if how == "offline":
        h.set_server_reachable(False)
    else:
        extra = ["-C", "fixwise.server.url=https://elsewhere.example/depot"]
    r = run(h, "/usr/sbin/fxwsvc", *mode, *extra)
    assert r.status == 1 and r.stdout == ""
    assert "StateMachine.start(): State machine failed." in r.stderr
    assert h.listdir(SPOOL) == []


def test_download_copies_named_updates_keeping_their_form(platform_host):
    h = platform_host
    r = run(h, "/usr/sbin/fxwsvc", "-d", "-p", "118100-05,118800-04,999999-01", "-D", "/export")
    assert r.status == 1
    assert r.stderr == "fxwsvc: 999999-01: not available from the update server\n"
    assert h.listdir("/export") == ["118100-05.jar", "118800-04"]
    assert h.read("/export/118800-04/ORVXcore/pkginfo").count("QELM_PATCHID=118800-04") == 1
    assert "118800-04 downloaded to /export/118800-04" in r.stdout
    assert [x for x in r.stdout.splitlines() if x.startswith("Downloading")] == [
        "Downloading 118100-05.jar", "Downloading 118800-04"]


@pytest.mark.parametrize("setting, override, directory", [
    ("fixwise.download.directory=/export/spool\n", [], "/export/spool"),
    ("", ["-C", "fixwise.download.directory=/export/once"], "/export/once"),
], ids=["setting", "override"])
def test_download_of_everything_that_applies_goes_to_the_configured_directory(
        platform_host, setting, override, directory):
    h = platform_host
    if setting:
        h.write("/etc/patch/patch.conf", setting)
    r = run(h, "/usr/sbin/fxwsvc", "-d", *override)
    assert r.status == 0
    names = h.listdir(directory)
    assert len(names) == 18 and "118100-05.jar" in names and "118100-04" not in names
    assert h.listdir(SPOOL) == []


def test_update_installs_what_applies_in_dependency_order(platform_host):
    h = platform_host
    r = run(h, "/usr/sbin/fxwsvc", "-i", "-p", "118210-01,118200-02,118100-05,118800-04")
    assert (r.status, r.stderr) == (0, "")
    assert h.installed_ids()[len(FACTORY):] == ["118800-04", "118100-05", "118200-02",
                                                "118210-01"]
    calls = h.calls("/usr/sbin/updinstall")
    assert [(c["argv"][:3], c["euid"]) for c in calls] == [
        (["updinstall", "-B", "/var/lib/mendkit/backout"], 0)] * 4
    assert h.exists("/reconfigure")            # 118100-05 carries reconfigafter
    assert r.stdout.splitlines()[-1] == "4 of 4 updates installed."


def test_update_reports_an_installation_that_fails(platform_host):
    h = platform_host
    r = run(h, "/usr/sbin/fxwsvc", "-i", "-p", "118210-01")
    assert r.status == 1
    assert "Patch 118210-01 failed: it requires update 118200-02, which is not installed." \
        in r.stdout
    assert h.installed_ids() == FACTORY


@pytest.mark.parametrize("name, status, text", [
    ("ReadMe/118100-05", 0, "Update 118100-05: Kernel update\n"),
    ("collection/Recommended", 0, "Recommended update collection for Orvex 11.4\n"),
    ("category/kernel", 0, "Category: kernel\n"),
    ("ReadMe/999999-01", 1, ""),
    ("secrets/../../installed.json", 1, ""),
])
def test_documents(users, name, status, text):
    r = run(users, "/usr/sbin/fxwsvc", "-g", name, user="ann")
    assert r.status == status
    assert r.stdout.startswith(text)
    assert (r.stderr == "") == (status == 0)


# --- the parameter tool ------------------------------------------------------------------

def get(host, *names, user="root"):
    words = [w for n in names for w in ("-@", n)]
    return run(host, "/usr/sbin/fxwsetup", *words, user=user)


def test_parameter_lookup_chain(platform_host):
    h = platform_host
    hostname = run(h, "/bin/hostname").stdout.strip()
    h.write("/usr/lib/patch/deep/er/Config.properties",
            "a.default=from-default\nb/Orvex.default=os-default\nc.default=c-default\n")
    h.write("/etc/patch/patch.conf",
            f"# settings\na=plain\nb=plain-b\nc=plain-c\nc@{hostname}=host-c\nd: spaced value\n")
    r = get(h, "a", "b", "c", "d")
    assert (r.status, r.stdout) == (0, "a=plain\nb=os-default\nc=host-c\nd=spaced value\n")
    r = run(h, "/usr/sbin/fxwsetup", "-@", "=")
    assert "a=plain\nb=os-default\nc=host-c\nd=spaced value\n" in r.stdout
    assert "fixwise.download.directory=/var/spool/mendkit\n" in r.stdout
    r = get(h, "nosuch")
    assert (r.status, r.stderr) == (1, "fxwsetup: nosuch: no such parameter\n")


def test_set_and_unset_keep_the_other_lines(platform_host):
    h = platform_host
    h.write("/etc/patch/patch.conf", "# mine\nx=1\nfixwise.download.directory=/old\ny : 2\n")
    r = run(h, "/usr/sbin/fxwsetup", "-=", "fixwise.download.directory=/export/spool",
            "-=", "z=a\\b", "-!", "x")
    assert (r.status, r.stdout, r.stderr) == (0, "", "")
    assert h.read("/etc/patch/patch.conf") == (
        "# mine\nfixwise.download.directory=/export/spool\ny : 2\nz=a\\\\b\n")
    assert get(h, "z", "fixwise.download.directory").stdout == \
        "z=a\\b\nfixwise.download.directory=/export/spool\n"


@pytest.mark.parametrize("argv, message", [
    (["-=", "novalue"], "fxwsetup: novalue: expected name=value\n"),
    (["-=", "bad name=1"], "fxwsetup: bad name=1: not a parameter name\n"),
    (["-!", "a:b"], "fxwsetup: a:b: not a parameter name\n"),
])
def test_parameter_tool_refuses_malformed_settings(platform_host, argv, message):
    before = platform_host.read("/etc/patch/patch.conf")
    r = run(platform_host, "/usr/sbin/fxwsetup", *argv)
    assert (r.status, r.stderr) == (1, message)
    assert platform_host.read("/etc/patch/patch.conf") == before


def test_parameter_tool_as_a_user_reads_but_cannot_write_and_never_sees_secrets(users):
    h = users
    h.write("/etc/patch/secret.conf", "fixwise.proxy.password=hunter2\n", mode=0o600)
    before = h.read("/etc/patch/patch.conf")
    r = run(h, "/usr/sbin/fxwsetup", "-=", "a=b", user="ann")
    assert r.status == 1 and "Permission denied" in r.stderr
    assert h.read("/etc/patch/patch.conf") == before
    assert get(h, "fixwise.proxy.password", user="ann").status == 1
    r = get(h, "fixwise.proxy.password")        # root reads the file, the value stays masked
    assert (r.status, r.stdout) == (0, "fixwise.proxy.password=********\n")
    assert "hunter2" not in run(h, "/usr/sbin/fxwsetup", "-@", "=").stdout


# --- init, the remote client, the recording -------------------------------------------------

def test_init_records_the_restart_and_nothing_else(users):
    h = users
    r = run(h, "/usr/sbin/init", "6")
    assert (r.status, r.stderr) == (0, "")
    assert r.stdout == ("init: restart requested; the simulated host has recorded it and "
                        "keeps running.\n")
    [entry] = h.restarts()
    assert entry.endswith("run level 6 requested by uid 0")
    r = run(h, "/usr/sbin/init", "6", user="ann")
    assert (r.status, r.stderr) == (1, "init: must be super-user\n")
    assert len(h.restarts()) == 1


def test_remote_client_reports_every_system_unreachable(users):
    r = run(users, "/usr/sadm/lib/mendkit/mendor.cim", "add", "--trust", "-u", "me", "--",
            "-n", "alpha", "-n", "beta", "-i", "118800-04", user="ann")
    assert r.status == 1 and r.stdout == ""
    assert r.stderr.splitlines() == [
        f"mendor.cim: add: {name}: no management console is reachable from the simulated host."
        for name in ("alpha", "beta")]


def test_stateful_tools_still_record_their_calls(users):
    run(users, "/usr/bin/instlist", "-p", user="ann")
    [call] = users.calls("/usr/bin/instlist")
    assert call["argv"] == ["/usr/bin/instlist", "-p"] and (call["uid"], call["euid"]) == (1001, 1001)


def test_a_scripted_stand_in_replaces_a_stateful_tool(platform_host):
    platform_host.standin("/usr/bin/instlist", stdout="Patch: X-01 Obsoletes: Requires: "
                          "Incompatibles: Packages:\n")
    assert list(report(platform_host)) == ["X-01"]
