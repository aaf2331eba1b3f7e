"""mendor on several systems at once: the remote client over the real ssh and sshd of a fleet of
simulated hosts (fleet.py). Each target has its own state, so each answers for itself."""
import json
import os
import signal
import socket
import time

import pytest

import fleet
from fleet import CLIENT, interrupt_when, remote_binary

ADMIN = "ann"
NEW, OTHER = "118800-04", "118200-02"     # in the depot, not installed on a fresh host
LISTING = "/usr/lib/patch/enum_updates"
REMOVER = "/usr/sbin/updremove"
PARAMETER_TOOL = "/usr/sbin/fxwsetup"


def targets(*names):
    return [w for n in names for w in ("-n", n)]


def lines_of(text, name):
    prefix = f"{name}: "
    return [line[len(prefix):] for line in text.splitlines() if line.startswith(prefix)]


@pytest.fixture
def three(make_fleet):
    return make_fleet("alpha", "beta", "gamma")


def test_each_system_answers_for_itself(three):
    f = three
    # One system at a time: its output comes through as it is, unprefixed.
    r = f.run(ADMIN, "download", "-n", "alpha", "-i", NEW, "-i", OTHER)
    assert (r.status, r.stderr) == (0, "")
    assert r.stdout.startswith(f"{OTHER} downloaded to ")
    assert f.run(ADMIN, "download", "-n", "beta", "-i", NEW).status == 0

    r = f.run(ADMIN, "order", *targets("alpha", "beta", "gamma"), "-i", NEW, "-i", OTHER)
    assert r.status == 1
    assert (lines_of(r.stdout, "alpha"), lines_of(r.stdout, "beta")) == ([OTHER, NEW], [])
    assert lines_of(r.stderr, "beta")[0].endswith(f"/{OTHER}: No such file or directory")
    assert r.stderr.endswith("mendor order on 3 systems: 1 succeeded, 2 failed.\n"
                             "  beta: failed (status 126)\n  gamma: failed (status 126)\n")

    # From a system list file and the command line, each system once.
    f.client.write("/home/ann/systems", "alpha\n# the second\nbeta   # twice\ngamma\nalpha\n")
    r = f.run(ADMIN, "add", "-x", "mlist=/home/ann/systems", "-n", "beta", "-i", NEW)
    assert r.status == 1
    for name in ("alpha", "beta"):
        assert lines_of(r.stdout, name) == [f"add patch {NEW}",
                                            f"Patch {NEW} has been successfully installed."]
    assert r.stderr.endswith("mendor add on 3 systems: 2 succeeded, 1 failed.\n"
                             "  gamma: failed (status 126)\n")

    r = f.run(ADMIN, "list", *targets("alpha", "beta", "gamma"))
    assert (r.status, r.stderr) == (0, "mendor list on 3 systems: 3 succeeded.\n")
    listed = {n: [line.split()[0] for line in lines_of(r.stdout, n)] for n in f.hosts}
    assert listed == {n: f.hosts[n].installed_ids() for n in f.hosts}
    assert NEW in listed["beta"] and NEW not in listed["gamma"]

    # A removal order query is answered there and removes nothing.
    r = f.run(ADMIN, "remove", "-q", "-n", "alpha", "-i", NEW)
    assert (r.status, r.stdout) == (0, f"{NEW}\n")
    assert f.hosts["alpha"].calls(REMOVER) == []

    r = f.run(ADMIN, "remove", *targets("beta", "gamma"), "-i", NEW)
    assert lines_of(r.stdout, "beta") == [f"remove patch {NEW}", f"Patch {NEW} has been backed out."]
    assert lines_of(r.stderr, "gamma") == [f"Patch {NEW} has not been applied to this system."]
    assert (r.status, r.stderr.splitlines()[-1]) == (1, "  gamma: failed (status 1)")
    assert NEW in f.hosts["alpha"].installed_ids()
    assert NEW not in f.hosts["beta"].installed_ids()


def test_a_system_down_or_refusing_leaves_the_others_to_finish(make_fleet):
    f = make_fleet("alpha", "beta", "gamma", "delta")
    f.stop_sshd("gamma")
    f.hosts["delta"].authorize(read=["root"], write=["root"])
    r = f.run(ADMIN, "list", *targets("alpha", "gamma", "delta", "beta"))
    assert r.status == 1
    for name in ("alpha", "beta"):
        assert lines_of(r.stdout, name) == [
            line for line in f.hosts[name].run(ADMIN, "list").stdout.splitlines()]
    assert lines_of(r.stderr, "gamma") == [
        "ssh: connect to host gamma port 22: Connection refused"]
    assert lines_of(r.stderr, "delta") == ["You are not authorized for this operation."]
    assert r.stderr.endswith(
        "mendor list on 4 systems: 2 succeeded, 1 failed, 1 could not be reached.\n"
        "  delta: failed (status 1)\n  gamma: could not be reached (status 255)\n")
    assert len(f.hosts["alpha"].calls(LISTING)) == 2    # once over ssh, once above


def test_an_unknown_host_key_fails_unless_trusted(three):
    f = three
    f.forget_key("beta")
    r = f.run(ADMIN, "list", "-n", "beta")
    assert (r.status, r.stdout) == (255, "")
    assert "Host key verification failed." in r.stderr
    assert f.hosts["beta"].calls(LISTING) == []

    r = f.run(ADMIN, "list", "--trust", "-n", "beta")
    assert r.status == 0
    assert "beta ssh-ed25519 " in f.known_hosts()
    # Once known, the key is checked: no --trust needed, and a changed key is refused.
    assert f.run(ADMIN, "list", "-n", "beta").status == 0
    known = f.known_hosts().replace(f.targets["beta"].known_hosts_line(),
                                    f.targets["gamma"].known_hosts_line().replace("gamma", "beta"))
    f.client.write("/home/ann/.ssh/known_hosts", known, uid=1001, gid=1001)
    r = f.run(ADMIN, "list", "--trust", "-n", "beta")
    assert r.status == 255 and "Host key verification failed." in r.stderr


def test_the_domain_completes_short_names_and_each_system_runs_once(three):
    f = three
    f.client.write("/etc/hosts", f.client.read("/etc/hosts") +
                   "".join(f"{f.targets[n].address} {n}.corp\n" for n in ("alpha", "beta")))
    r = f.run(ADMIN, "list", "--trust", "-D", "corp", *targets("alpha", "beta.corp", "alpha.corp"))
    assert (r.status, r.stderr.splitlines()[-1]) == (0, "mendor list on 2 systems: 2 succeeded.")
    assert {line.split(":")[0] for line in r.stdout.splitlines()} == {"alpha.corp", "beta.corp"}
    assert len(f.hosts["alpha"].calls(LISTING)) == 1


HOSTILE = ["x'; touch /tmp/pwned; echo '", "$(touch /tmp/pwned)", "`touch /tmp/pwned`",
           "a b\nc", "\"; touch /tmp/pwned; \"", "\\' ; touch /tmp/pwned #", "*"]


def test_ranges_lists_and_files_name_each_system_once_less_the_excluded(make_fleet):
    f = make_fleet("web01", "web02", "web03", "mail")
    f.client.write("/home/ann/systems", "# the web tier\nweb[01-02],mail  # and mail\nweb01\n")
    r = f.run(ADMIN, "list", "-x", "mlist=/home/ann/systems", "-n", "web[02-03]",
              "--exclude", "web02")
    assert (r.status, r.stderr) == (0, "mendor list on 3 systems: 3 succeeded.\n")
    assert {line.split(":")[0] for line in r.stdout.splitlines()} == {"web01", "web03", "mail"}
    assert [len(f.hosts[n].calls(LISTING)) for n in ("web01", "web02", "web03", "mail")] == [
        1, 0, 1, 1]
    # list takes only the system list form of -x.
    r = f.run(ADMIN, "list", "-x", "idlist=/home/ann/systems")
    assert (r.status, r.stderr.splitlines()[0]) == (126, "idlist:  Unknown -x option.")


def test_hostile_words_arrive_as_one_word_each(three):
    f = three
    r = f.run(ADMIN, "get", *targets("alpha", "beta"), *HOSTILE)
    for name in ("alpha", "beta"):
        [call] = f.hosts[name].calls(PARAMETER_TOOL)
        assert call["argv"] == ["fxwsetup"] + [w for word in HOSTILE for w in ("-@", word)]
        assert not f.hosts[name].exists("/tmp/pwned")
    assert not f.client.exists("/tmp/pwned")
    assert r.status == 1    # the parameters are unknown there


def test_a_management_host_relays_or_runs_the_command_itself(make_fleet):
    f = make_fleet("alpha", "beta", jump="mgmt")
    # The client knows only the management host; the targets are reached through it.
    r = f.run(ADMIN, "list", "-n", "alpha")
    assert r.status == 255 and "Could not resolve hostname alpha" in r.stderr
    r = f.run(ADMIN, "list", "-H", "mgmt:2222", "-u", ADMIN, *targets("alpha", "beta"))
    assert (r.status, r.stderr) == (0, "mendor list on 2 systems: 2 succeeded.\n")
    assert len(f.hosts["alpha"].calls(LISTING)) == len(f.hosts["beta"].calls(LISTING)) == 1
    assert f.hosts["mgmt"].calls(LISTING) == []

    r = f.run(ADMIN, "list", "--hostname", "mgmt:2222")
    assert (r.status, r.stderr) == (0, "")
    assert r.stdout.startswith("118100-03  Kernel update\n")
    assert len(f.hosts["mgmt"].calls(LISTING)) == 1


@pytest.mark.parametrize("args, message", [
    (["-n", "alpha", "-p", "s3cret"],
     "Option -p refused: a password on a command line is visible to every local user. "
     "Log in with an SSH key or through ssh-agent instead.\n"),
    (["-n", "alpha", "--password", "s3cret"], "Option --password refused: a password on a"),
    (["-n", "alpha", "-l", "s3cret"], "Option -l refused: a password on a command line"),
    (["--rolepassword", "s3cret", "-n", "alpha"], "Option --rolepassword refused: a password"),
    (["-n", "alpha", "-r", "admin"], "Option -r refused: a role needs its password on the"),
    (["--rolename", "admin", "-n", "alpha"], "Option --rolename refused: a role needs its"),
    (["-n", "-oProxyCommand=touch /tmp/pwned"],
     "System name \"-oProxyCommand=touch /tmp/pwned\" refused: ssh would read it as an "
     "option.\n"),
    (["-n", "alpha\tbeta"], "System name \"alpha\\x09beta\" refused: it holds a blank or"),
    (["-u", "ann"], "No system to run on: name one with -n, -x mlist= or -H.\n"),
    (["-n", "web[01-03", "-n", "alpha"],
     "System list \"web[01-03\" refused: a \"[\" is not closed.\n"),
    (["-n", "web[3-1]"], "System list \"web[3-1]\" refused: a range runs backwards.\n"),
    (["-n", "alpha,-oProxyCommand=x"], "System name \"-oProxyCommand=x\" refused: ssh would"),
    (["-n", "alpha", "--exclude", "alpha"],
     "No system to run on: --exclude leaves out every system named.\n"),
    (["-n", "a,b", "--timeout", "soon"],
     "Option --timeout needs a whole number from 1 to 604800, not \"soon\".\n"),
    (["--gather"], "Option --gather is for other systems: name them with -n, -x mlist= or -H.\n"),
    (["--timeout", "5"], "Option --timeout is for other systems: name them with -n, -x mlist="),
    (["-n", "alpha", "--parallel"], "Option --parallel needs a value.\n"),
], ids=["p", "password", "l", "rolepassword", "r", "rolename", "option-name", "tab", "no-target",
        "unclosed-range", "backwards-range", "option-in-a-list", "all-excluded", "bad-timeout",
        "gather-alone", "timeout-alone", "no-value"])
def test_refused_before_any_connection(host, args, message):
    host.add_user(ADMIN, 1001)
    host.write(CLIENT, remote_binary().read_bytes(), mode=0o755)
    host.standin("/usr/bin/ssh")
    r = host.run(ADMIN, "list", *args)
    assert (r.status, r.stdout) == (126, "")
    assert r.stderr.startswith(message)
    assert "s3cret" not in r.stderr
    assert host.calls("/usr/bin/ssh") == []
    assert not host.exists("/tmp/pwned")


def test_an_interrupt_asks_every_system_to_stop_and_waits_for_it(three):
    f = three
    f.hosts["beta"].standin(LISTING, stdout="beta starts\n", sleep=4)
    run = f.start(ADMIN, "list", *targets("alpha", "beta", "gamma"))

    def only_beta_left():   # alpha's and gamma's ssh have ended, beta's listing runs
        with open(f"/proc/{run.pid()}/task/{run.pid()}/children") as children:
            return len(children.read().split()) == 1 and "beta: beta starts" in run.output()[0]
    try:
        interrupt_when(run, only_beta_left)
        r = run.wait(timeout=20)
    finally:
        run.stop()
    # The mendor there stopped as on an interrupt of its own: its root listing tool ran to
    # its end, and it said it was interrupted (128 + SIGINT).
    assert r.status == 1
    assert r.stderr.endswith("mendor list on 3 systems: 2 succeeded, 1 interrupted.\n"
                             "  beta: interrupted (status 130)\n"), r.stderr
    assert len(f.hosts["beta"].calls(LISTING)) == 1


INSTALLER = "/usr/sbin/updinstall"
EIGHT = [f"h{i}" for i in range(1, 9)]


def test_an_interrupt_during_add_lets_every_installer_finish_and_starts_no_next(make_fleet):
    f = make_fleet(*EIGHT)
    assert f.run(ADMIN, "download", "-n", "h[1-8]", "-i", NEW, "-i", OTHER).status == 0
    # Long enough that every first installer still runs when the interrupt comes, also on
    # a loaded machine where the eight take a while to start.
    for name in EIGHT:
        f.hosts[name].standin(INSTALLER, sh="echo installing; sleep 4; echo ran > /ends; "
                                            "echo installed")
    run = f.start(ADMIN, "add", "-n", "h[1-8]", "-i", NEW, "-i", OTHER)

    def every_installer_started():
        return all(f.hosts[n].calls(INSTALLER) for n in EIGHT)
    try:
        deadline = time.monotonic() + 30
        while not every_installer_started() and time.monotonic() < deadline:
            time.sleep(0.02)
        os.killpg(os.getpgid(run.pid()), signal.SIGINT)    # as the terminal's ^C does
        r = run.wait(timeout=30)
    finally:
        run.stop()
    assert r.stderr.endswith("mendor add on 8 systems: 8 interrupted.\n" + "".join(
        f"  {n}: interrupted (status 130)\n" for n in EIGHT)), r.stderr
    assert r.status == 1
    for name in EIGHT:
        assert len(f.hosts[name].calls(INSTALLER)) == 1      # no next update started
        assert f.hosts[name].read("/ends") == "ran\n"        # the one started ran to its end
        assert lines_of(r.stdout, name)[-1] == "installed"


# Accepts connections and never says a word.
SILENT_SERVER = """
import socket, sys, time
s = socket.socket()
s.bind((sys.argv[1], 22))
s.listen(16)
held = []
while True:
    held.append(s.accept())
"""


def test_a_system_past_the_time_out_is_reported_in_time_while_the_others_finish(three):
    f = three
    silent = fleet.address_of(200)
    f.client.write("/etc/hosts", f.client.read("/etc/hosts") + f"{silent} silent\n")
    server = f.client.start("root", ["/usr/bin/python3", "-c", SILENT_SERVER, silent], lifetime=30)
    try:
        fleet.wait_until_listening(server, silent, 22, "the silent server")
        f.hosts["beta"].standin(LISTING, stdout="beta starts\n", sleep=60)   # never ends
        f.hosts["gamma"].standin(LISTING, stdout="gamma: slow but fine\n", sleep=1)
        began = time.monotonic()
        r = f.run(ADMIN, "list", "-n", "alpha,beta,silent,gamma", "--timeout", "2",
                  "--results", "/home/ann/results")
        took = time.monotonic() - began
    finally:
        server.stop()
    assert took < 3.0 + 0.5, took      # the time-out and its second, and the client's start
    assert r.status == 1
    assert r.stderr.endswith("mendor list on 4 systems: 2 succeeded, 2 timed out.\n"
                             "  beta: timed out after 2 s\n  silent: timed out after 2 s\n")
    results = [json.loads(line) for line in f.client.read("/home/ann/results").splitlines()]
    assert [(x["system"], x["outcome"]) for x in results] == [
        ("alpha", "succeeded"), ("beta", "timed out"), ("silent", "timed out"),
        ("gamma", "succeeded")]
    assert all(x["seconds"] < 3.0 for x in results)


def test_identical_outputs_are_gathered_into_one_block(make_fleet):
    names = [f"web{i:02d}" for i in range(1, 41)]
    f = make_fleet("web01", "mail", aliases={"web01": names[1:]})
    f.hosts["mail"].standin(LISTING, stdout="118100-03  Kernel update\n",
                            stderr="mail: disk nearly full\n")
    r = f.run(ADMIN, "list", "--gather", "-n", "web[01-40],mail", "--parallel", "64")
    assert r.status == 0, r.stderr
    listing = f.hosts["web01"].run(ADMIN, "list").stdout
    rule = "----------------\n"
    assert r.stdout == (f"{rule}web[01-40] (40)\n{rule}{listing}"
                        f"{rule}mail (1)\n{rule}118100-03  Kernel update\n")
    assert r.stderr == (f"{rule}mail (1)\n{rule}mail: disk nearly full\n"
                        "mendor list on 41 systems: 41 succeeded.\n")


def test_the_failed_list_is_a_system_list_for_the_run_again(three):
    f = three
    f.stop_sshd("gamma")
    f.hosts["beta"].authorize(read=["root"], write=["root"])
    r = f.run(ADMIN, "list", "-n", "alpha,beta,gamma", "--failed", "/home/ann/failed")
    assert r.status == 1
    assert f.client.read("/home/ann/failed") == "beta\ngamma\n"
    f.start_sshd("gamma")
    f.hosts["beta"].authorize(read=[ADMIN], write=[ADMIN])
    r = f.run(ADMIN, "list", "-x", "mlist=/home/ann/failed", "--failed", "/home/ann/failed")
    assert (r.status, r.stderr) == (0, "mendor list on 2 systems: 2 succeeded.\n")
    assert {line.split(":")[0] for line in r.stdout.splitlines()} == {"beta", "gamma"}
    assert f.client.read("/home/ann/failed") == ""


def test_remote_control_characters_are_shown_escaped_among_several_systems(three):
    f = three
    hostile = "\x1b]0;owned\x07title\ralpha: 118100-03  forged\x1b[2K\tend\r\n"
    f.hosts["beta"].standin(LISTING, stdout=hostile)
    r = f.run(ADMIN, "list", "-n", "alpha,beta")
    assert r.status == 0
    assert lines_of(r.stdout, "beta") == [
        "\\033]0;owned\\007title\\015alpha: 118100-03  forged\\033[2K\tend"]
    assert "\x1b" not in r.stdout and "\r" not in r.stdout
    # One system: its output as it is.
    assert f.run(ADMIN, "list", "-n", "beta").stdout == hostile


def test_one_system_keeps_standard_input_so_a_cancel_reaches_it(three):
    f = three
    alpha = f.hosts["alpha"]
    alpha.standin(REMOVER, calls=[dict(sleep=1), dict()])
    updates = ["118100-03", "118200-01", "118300-05"]
    r = f.run(ADMIN, "remove", "-n", "alpha", "-C", "fixwise.cancel.enable=true",
              *[w for u in updates for w in ("-i", u)], stdin="fixwise.internal.cancel=true\n")
    # Unprefixed: the remote mendor's own output and status.
    assert "Cancel signal detected while processing patch " in r.stderr
    assert r.status == 1
    assert len(alpha.calls(REMOVER)) <= 1
    assert not any(line.startswith("alpha:") for line in r.stdout.splitlines())


def test_several_systems_get_no_standard_input(three):
    f = three
    for name in ("alpha", "beta"):
        f.hosts[name].standin(REMOVER, read_stdin=True)
    r = f.run(ADMIN, "remove", *targets("alpha", "beta"), "-i", "118400-01", stdin="typed ahead\n")
    assert r.status == 0, r
    assert [f.hosts[n].calls(REMOVER)[0]["stdin"] for n in ("alpha", "beta")] == ["", ""]


@pytest.mark.parametrize("mode", [0o4755, 0o2755])
def test_a_client_installed_with_an_identity_of_its_own_refuses_to_run(host, mode):
    host.add_user(ADMIN, 1001)
    host.write(CLIENT, remote_binary().read_bytes(), mode=mode)
    host.standin("/usr/bin/ssh")
    r = host.run(ADMIN, "list", "-n", "alpha")
    assert (r.status, r.stderr) == (1, "The remote client runs only with the invoking user's "
                                       "own identity; it is installed set-user-ID or "
                                       "set-group-ID.\n")
    assert host.calls("/usr/bin/ssh") == []


@pytest.fixture
def client(host):
    """A host with the remote client and a stand-in ssh: alpha answers late."""
    host.add_user(ADMIN, 1001)
    host.write(CLIENT, remote_binary().read_bytes(), mode=0o755)
    host.standin("/usr/bin/ssh", sh='case " $* " in *" -- alpha "*) sleep 1;; esac; echo hi')
    return host


@pytest.mark.parametrize("setting, option, alpha_first", [
    (None, [], False),
    ("mendkit.remote.parallelism=1", [], True),
    (f"mendkit.remote.parallelism@{socket.gethostname()}=1", [], True),
    ("mendkit.remote.parallelism=9", ["--parallel", "1"], True),
    ("mendkit.remote.parallelism=1", ["--parallel", "3"], False),
], ids=["shipped-default", "one-at-a-time", "for-this-host", "option-one", "option-three"])
def test_the_local_setting_bounds_how_many_run_at_once(client, setting, option, alpha_first):
    if setting:
        client.write("/etc/patch/patch.conf", setting + "\n")
    # -C belongs to the remote mendor: it does not change the client's parallelism.
    override = "mendkit.remote.parallelism=9" if setting else "mendkit.remote.parallelism=1"
    r = client.run(ADMIN, "list", *targets("alpha", "beta", "gamma"), "-C", override, *option)
    order = [line.split(":")[0] for line in r.stdout.splitlines()]
    # alpha answers late: one at a time it still comes first, side by side last.
    if alpha_first:
        assert order == ["alpha", "beta", "gamma"]
    else:
        assert order[-1] == "alpha" and sorted(order) == ["alpha", "beta", "gamma"]
    assert r.status == 0


@pytest.mark.parametrize("value", ["0", "1025", "many", ""])
def test_a_parallelism_that_is_no_number_in_range_is_refused(client, value):
    client.write("/etc/patch/patch.conf", f"mendkit.remote.parallelism={value}\n")
    r = client.run(ADMIN, "list", *targets("alpha", "beta"))
    assert (r.status, r.stdout) == (1, "")
    assert r.stderr == (f"mendkit.remote.parallelism: \"{value}\" is not a whole number from 1 "
                        "to 1024.\n")
    assert client.calls("/usr/bin/ssh") == []


# Runs the rest of its words on a new pseudo-terminal and copies what it shows.
ON_A_TERMINAL = "import pty, sys; pty.spawn(sys.argv[1:])"


def test_a_status_line_on_a_terminal_only(client):
    args = ["list", *targets("alpha", "beta", "gamma")]
    r = client.run_cmd(ADMIN, ["/usr/bin/python3", "-c", ON_A_TERMINAL, "/usr/sbin/mendor", *args])
    shown = r.stdout.replace("\r\n", "\n")
    assert "\r\x1b[K2/3 done, 0 failed, 1 running" in shown     # alpha answers late
    assert shown.endswith("\r\x1b[Kmendor list on 3 systems: 3 succeeded.\n")
    r = client.run(ADMIN, *args)
    assert "\x1b" not in r.stderr and "running" not in r.stderr


def test_no_system_starts_once_the_failure_budget_is_spent(host):
    host.add_user(ADMIN, 1001)
    host.write(CLIENT, remote_binary().read_bytes(), mode=0o755)
    host.standin("/usr/bin/ssh", exit=None,
                 sh='case " $* " in *" -- alpha "*|*" -- gamma "*) exit 1;; esac')
    r = host.run(ADMIN, "list", "-n", "alpha,beta,gamma,delta,epsilon", "--parallel", "1",
                 "--max-failed", "2")
    assert r.status == 1
    assert r.stderr == ("mendor list on 5 systems: 1 succeeded, 2 failed, 2 not started.\n"
                        "  alpha: failed (status 1)\n  gamma: failed (status 1)\n"
                        "  delta: not started\n  epsilon: not started\n")
    assert len(host.calls("/usr/bin/ssh")) == 3
