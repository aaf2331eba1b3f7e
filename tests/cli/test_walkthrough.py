"""Whole sessions of an administrator on the stateful simulated host: the real set-user-ID
mendor over the platform's tools (sim/), whose state carries from one command to the next."""
import re

import pytest

SPOOL = "/var/spool/mendkit"
FACTORY = ["118100-03", "118200-01", "118300-05", "118400-01", "118800-02"]
# Named in this order; two are archives, three directories.
SET = ["118200-02", "118100-05", "118800-04", "118210-01", "118320-02"]
SET_ORDER = ["118800-04", "118100-05", "118200-02", "118320-02", "118210-01"]


@pytest.fixture
def host(platform_host):
    platform_host.add_user("ann", 1001, groups=["staff"])
    platform_host.add_user("otto", 1002)
    platform_host.authorize(read=["ann"], write=["ann"])
    return platform_host


def mendor(host, *args, user="ann", **kw):
    return host.run(user, *args, **kw)


def ids(args):
    return [w for i in args for w in ("-i", i)]


def fetch(host, updates, directory=SPOOL):
    """Puts updates from the depot into the download directory, as root would by hand."""
    r = host.run_cmd("root", ["/usr/sbin/fxwsvc", "-d", "-p", ",".join(updates),
                              "-D", directory])
    assert r.status == 0, r


def report_ids(host):
    """The update IDs of the installed-update report, in its order."""
    r = host.run_cmd("ann", ["/usr/bin/instlist", "-p"])
    assert r.status == 0, r
    return [line.split()[1] for line in r.stdout.splitlines()]


def installed_set(host):
    r = mendor(host, "add", *ids(SET))
    assert r.status == 0, r
    return r


def test_add_installs_in_the_order_that_order_printed(host):
    fetch(host, SET)
    r = mendor(host, "order", *ids(SET))
    assert (r.status, r.stderr) == (0, "")
    order = r.stdout.splitlines()
    assert order == SET_ORDER
    temporary = host.listdir("/var/tmp")
    r = installed_set(host)
    assert r.stdout == "".join(f"add patch {u}\nPatch {u} has been successfully installed.\n"
                               for u in order)
    # the logs are shown through the log filter: only the kernel update's note gets through
    assert r.stderr == "Update 118100-05 takes full effect after a reconfiguration restart.\n"
    assert report_ids(host) == FACTORY + order
    assert host.exists("/reconfigure")
    assert [c["euid"] for c in host.calls("/usr/sbin/updinstall")] == [0] * len(SET)
    assert host.listdir("/var/tmp") == temporary == []
    assert host.listdir(SPOOL) == sorted(["118200-02.jar", "118100-05.jar", "118800-04",
                                          "118210-01", "118320-02.jar"])


def test_add_of_an_update_whose_requirement_is_missing_fails_and_goes_on(host):
    fetch(host, ["118210-01", "118800-04"])
    r = mendor(host, "add", "-i", "118210-01", "-i", "118800-04")
    assert r.status == 1
    assert r.stdout == ("add patch 118800-04\nPatch 118800-04 has been successfully installed.\n"
                        "add patch 118210-01\n")
    assert r.stderr == ("Patch 118210-01 failed: it requires update 118200-02, which is not "
                        "installed.\n")
    assert host.installed_ids() == FACTORY + ["118800-04"]
    assert not host.exists("/reconfigure")


def test_add_of_an_installed_update_is_refused_by_the_installer(host):
    fetch(host, ["118800-04"])
    installed = mendor(host, "add", "-i", "118800-04")
    assert installed.status == 0
    r = mendor(host, "add", "-i", "118800-04")
    assert (r.status, r.stdout) == (1, "add patch 118800-04\n")
    assert r.stderr == "Patch 118800-04 has already been applied.\n"


def test_remove_q_gives_an_order_in_which_remove_succeeds_one_by_one(host):
    fetch(host, SET)
    installed_set(host)
    r = mendor(host, "remove", "-q", "-i", "118100-03")
    assert (r.status, r.stderr) == (0, "")
    order = r.stdout.splitlines()
    assert order == ["118320-02", "118210-01", "118200-02", "118200-01", "118300-05",
                     "118100-05", "118100-03"]
    for update in order:
        r = mendor(host, "remove", "-i", update)
        assert (r.status, r.stderr) == (0, ""), (update, r)
        assert r.stdout == f"remove patch {update}\nPatch {update} has been backed out.\n"
    assert host.installed_ids() == ["118400-01", "118800-02", "118800-04"]


def test_removing_out_of_order_is_refused_and_reported_in_status_lines(host):
    fetch(host, SET)
    installed_set(host)
    before = host.installed_ids()
    r = mendor(host, "remove", "-C", "fixwise.internal.statustags=true",
               "-i", "118100-03", "-i", "118200-02", "-i", "118800-02")
    assert r.status == 1
    ends = [line for line in r.stdout.splitlines() if line.startswith("STATUS REMOVE_PATCH END")]
    assert ends == [
        'STATUS REMOVE_PATCH END 118100-03 REMOVE.6 "Request to remove update {0} failed. '
        'Attempt to back out an obsoleted update." "118100-03"',
        'STATUS REMOVE_PATCH END 118200-02 REMOVE.15 "Request to remove update {0} failed. '
        'This update is required by an update already installed, can\'t back it out." '
        '"118200-02"',
        'STATUS REMOVE_PATCH END 118800-02 REMOVE.6 "Request to remove update {0} failed. '
        'Attempt to back out an obsoleted update." "118800-02"']
    progress = re.findall(r"^STATUS PROGRESS (\d+) ", r.stdout, re.M)
    assert progress == ["0", "33", "33", "66", "66", "100"]
    assert r.stderr.splitlines() == [
        "updremove: 118100-03 has been obsoleted by installed update 118100-05; "
        "back out 118100-05 first.",
        "updremove: 118200-02 is required by installed update 118320-02; "
        "back out 118320-02 first.",
        "updremove: 118800-02 has been obsoleted by installed update 118800-04; "
        "back out 118800-04 first."]
    assert host.installed_ids() == before


def test_removing_what_is_not_installed_shows_the_remover_line_as_an_error(host):
    r = mendor(host, "remove", "-i", "118900-01")
    assert (r.status, r.stdout) == (1, "remove patch 118900-01\n")
    assert r.stderr == "Patch 118900-01 has not been applied to this system.\n"


def test_set_then_get_shows_the_new_value(host):
    r = mendor(host, "get", "fixwise.download.directory")
    assert (r.status, r.stdout) == (0, "fixwise.download.directory=/var/spool/mendkit\n")
    r = mendor(host, "set", "fixwise.download.directory=/export/spool")
    assert (r.status, r.stdout, r.stderr) == (0, "", "")
    r = mendor(host, "get", "fixwise.download.directory")
    assert (r.status, r.stdout) == (0, "fixwise.download.directory=/export/spool\n")
    r = mendor(host, "unset", "fixwise.download.directory")
    assert r.status == 0
    r = mendor(host, "get", "fixwise.download.directory")
    assert r.stdout == "fixwise.download.directory=/var/spool/mendkit\n"


def test_a_parameter_set_with_set_changes_what_add_uses(host):
    assert mendor(host, "set", "fixwise.download.directory=/export/spool",
                  "fixwise.backout.directory=/export/backout").status == 0
    fetch(host, ["118800-04"], "/export/spool")
    r = mendor(host, "add", "-i", "118800-04")
    assert r.status == 0, r
    [call] = host.calls("/usr/sbin/updinstall")
    assert call["argv"][:3] == ["updinstall", "-B", "/export/backout"]
    assert host.exists("/export/backout/118800-04/backout.json")


def test_an_override_changes_what_add_uses_for_one_run(host):
    fetch(host, ["118800-04"], "/export/spool")
    r = mendor(host, "add", "-C", "fixwise.download.directory=/export/spool",
               "-C", "fixwise.backout.directory=/export/backout", "-i", "118800-04")
    assert r.status == 0, r
    assert host.exists("/export/backout/118800-04/backout.json")
    assert not host.exists("/var/lib/mendkit/backout/118800-04")


def test_analyze_download_and_update_through_the_service(host):
    r = mendor(host, "analyze")
    assert (r.status, r.stderr) == (0, "")
    lines = r.stdout.splitlines()
    assert lines[0] == "118100-05  Kernel update  (needs 118800-04)"
    assert lines[-1] == "18 updates apply to this host."
    assert not any(x.startswith(("Assessing", ".", "Retrieved", "Required")) for x in lines)
    r = mendor(host, "download", "-i", "118800-04", "-i", "118100-05")
    assert r.status == 0, r
    assert r.stdout == ("118100-05 downloaded to /var/spool/mendkit/118100-05.jar\n"
                        "118800-04 downloaded to /var/spool/mendkit/118800-04\n")
    r = mendor(host, "update", "-i", "118200-02", "-i", "118100-05", "-i", "118800-04")
    assert r.status == 0, r
    assert host.installed_ids() == FACTORY + ["118800-04", "118100-05", "118200-02"]
    assert "3 of 3 updates installed." in r.stdout


def test_analyze_reports_an_unreachable_server(host):
    host.set_server_reachable(False)
    r = mendor(host, "analyze")
    assert (r.status, r.stdout, r.stderr) == (1, "", "Connection to server failed.\n")


def test_list_shows_what_add_installed(host):
    fetch(host, ["118800-04"])
    assert mendor(host, "add", "-i", "118800-04").status == 0
    r = mendor(host, "list")
    assert r.status == 0
    assert [line.split()[0] for line in r.stdout.splitlines()] == FACTORY + ["118800-04"]
    assert "118800-02  Update installation utilities  (superseded by 118800-04)" in r.stdout
    r = mendor(host, "list", "-@")
    assert "           packages:   ORVXcore\n" in r.stdout


def test_getdocument_and_reboot(host):
    r = mendor(host, "getdocument", "ReadMe/118100-05", user="otto")
    assert r.status == 0 and r.stdout.startswith("Update 118100-05: Kernel update\n")
    r = mendor(host, "reboot")
    assert (r.status, r.stderr) == (0, "")
    assert "restart requested" in r.stdout
    [entry] = host.restarts()
    assert entry.endswith("run level 6 requested by uid 0")


def test_an_unauthorized_user_is_refused_and_nothing_changes(host):
    fetch(host, ["118800-04"])
    for args in (["add", "-i", "118800-04"], ["remove", "-i", "118400-01"]):
        r = mendor(host, *args, user="otto")
        assert (r.status, r.stdout, r.stderr) == (
            1, "", "You are not authorized for this operation.\n")
    assert host.installed_ids() == FACTORY
    assert host.calls("/usr/sbin/updinstall") == host.calls("/usr/sbin/updremove") == []


def test_a_host_with_local_zones_refuses_add(host):
    host.set_zones(3)
    fetch(host, ["118800-04"])
    r = mendor(host, "add", "-i", "118800-04")
    assert r.status == 127
    assert "local zones" in r.stderr
    assert host.installed_ids() == FACTORY


def test_other_systems_are_handed_to_the_remote_client(host):
    r = mendor(host, "remove", "-n", "alpha", "-n", "beta", "-i", "118400-01")
    assert (r.status, r.stdout) == (1, "")
    assert r.stderr.splitlines() == [
        f"mendor.cim: remove: {name}: no management console is reachable from the "
        "simulated host." for name in ("alpha", "beta")]
    assert host.installed_ids() == FACTORY
