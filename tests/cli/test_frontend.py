"""The command front end on the simulated host: the usage listing, the driver's two option
passes, the common options, list files, and the hand-over to the remote client."""

import pytest

from simhost import VERSION

REMOTE_CLIENT = "/usr/sadm/lib/mendkit/mendor.cim"
USER, UID = "alice", 1001
SUBCOMMANDS = ["add", "analyze", "download", "get", "getdocument", "order", "remove", "set",
               "unset", "update", "reboot", "list"]

ADD_USAGE = ("Usage:\n"
             "    mendor add\n        -i patch-id ...\n        -x idlist=patch-list-file\n"
             "        -d patch-dir\n        -n system-name ...\n        -x mlist=system-list-file\n"
             "        -H host-name:port\n        -u user-name\n        -p user-password\n"
             "        -r role-name\n        -l role-password\n"
             "        --exclude system-list --parallel count --timeout seconds\n"
             "        --max-failed count --gather --failed file --results file\n"
             "    mendor add -L\n        -i patch-id ...\n        -x idlist=patch-list-file\n"
             "        -d patch-dir\n")
SET_USAGE = ("Usage:\n"
             "    mendor set [opts] parameter-name=parameter-value ...\n        -n system-name\n"
             "        -H host-name:port\n        -u user-name\n        -p user-password\n"
             "        -r role-name\n        -l role-password\n"
             "        --exclude system-list --parallel count --timeout seconds\n"
             "        --max-failed count --gather --failed file --results file\n"
             "    mendor set -L parameter-name=parameter-value ...\n")
GET_USAGE = ("Usage:\n"
             "    mendor get [opts] [parameter-name] ...\n        -n system-name\n"
             "        -H host-name:port\n        -u user-name\n        -p user-password\n"
             "        -r role-name\n        -l role-password\n"
             "        --exclude system-list --parallel count --timeout seconds\n"
             "        --max-failed count --gather --failed file --results file\n"
             "    mendor get -L [parameter-name] ...\n")
NOT_INSTALLED = "Option(s) \"{}\" require CIM support,\nbut CIM client support is not installed.\n\n"


@pytest.fixture
def user(host):
    host.add_user(USER, UID)
    return USER


@pytest.fixture
def remote(host):
    host.standin(REMOTE_CLIENT, stdout="client out\n", stderr="client err\n", exit=3)
    return host


def test_without_subcommand_lists_every_usage_in_table_order(host, user):
    r = host.run(user)
    assert (r.status, r.stdout) == (0, "")
    assert r.stderr.startswith(ADD_USAGE)
    assert r.stderr.endswith(  # nothing for reboot
        "        -d patch-dir\n    mendor list\n        -n system-name ...\n"
        "        -x mlist=system-list-file\n"
        "        --exclude system-list --parallel count --timeout seconds\n"
        "        --max-failed count --gather --failed file --results file\n")
    heads = [line.split()[1] for line in r.stderr.splitlines() if line.startswith("    mendor ")]
    listed = [name for i, name in enumerate(heads) if i == 0 or heads[i - 1] != name]
    assert listed == [name for name in SUBCOMMANDS if name != "reboot"]
    assert all(line == "Usage:" or line.startswith("    ") for line in r.stderr.splitlines())


@pytest.mark.parametrize("args", [[], ["-h"], ["add", "-h"]])
def test_a_broken_configuration_file_ends_every_invocation(host, user, args):
    host.write("/etc/patch/patch.conf", "# settings\nbroken\n")
    r = host.run(user, *args)
    assert (r.status, r.stdout, r.stderr) == (1, "", "/etc/patch/patch.conf: error on line 2\n")


def test_help_and_version_answer_on_standard_output(host, user):
    listing = host.run(user).stderr
    r = host.run(user, "--help")
    assert (r.status, r.stdout, r.stderr) == (0, listing, "")
    r = host.run(user, "--version")
    assert (r.status, r.stdout, r.stderr) == (0, f"mendor {VERSION}\n", "")
    # A reader that takes one line and goes: no error, whenever the listing meets its end.
    r = host.run_cmd(user, ["bash", "-c", "/usr/sbin/mendor --help | head -1; echo ${PIPESTATUS[0]}"])
    assert (r.stdout.splitlines()[0], r.stderr) == ("Usage:", "")
    assert r.stdout.splitlines()[1] in ("0", "141")  # 141: ended by SIGPIPE, as ls --help is


@pytest.mark.parametrize("word", ["-h", "frob", "ADD", "ad", "--hel", "--versions", "-help"])
def test_unknown_subcommand_prints_no_usage(host, user, word):
    r = host.run(user, word, "-h")
    assert (r.status, r.stdout, r.stderr) == (126, "", f"Unknown subcommand {word}.\n")


@pytest.mark.parametrize("args, message, usage", [
    (["add", "-z"], "add: invalid option -- 'z'\n", ADD_USAGE),
    (["add", "-i"], "add: option requires an argument -- 'i'\n", ADD_USAGE),
    (["reboot", "-h"], "reboot: invalid option -- 'h'\n", "Usage:\n"),
    (["set", "--bogus", "a=b"], "set: illegal option: --bogus\n", SET_USAGE),
    (["set", "a=b", "--password=x"], "set: illegal option: --password=********\n", SET_USAGE),
    # The long-option pass runs before -h is looked at.
    (["get", "-h", "--user", "u"], "get: illegal option: --user\n", GET_USAGE),
    (["reboot", "now", "later"],
     "This command does not accept arguments like \"now\", only options.\n", "Usage:\n"),
    (["add", "-i", "123456-01", "extra"],
     "This command does not accept arguments like \"extra\", only options.\n", ADD_USAGE),
    (["add", "-x", "other=1", "-i", "123456-01"], "other:  Unknown -x option.\n", ADD_USAGE),
])
def test_syntax_errors_end_with_the_message_and_the_usage(host, user, args, message, usage):
    r = host.run(user, *args)
    assert (r.status, r.stdout, r.stderr) == (126, "", message + "\n" + usage)


@pytest.mark.parametrize("args, message", [
    (["get", "-C", "novalue"], "Invalid value assigned to -C property\n"),
    (["order", "-C", "a=b"], "No patches specified.\n"),
    (["add", "-x", "idlist=/nonexistent/ids", "-h"], "/nonexistent/ids: No such file or directory\n"),
    (["get", "-x", "x"], "get: invalid option -- 'x'\n\n" + GET_USAGE),
])
def test_option_errors_without_usage(host, user, args, message):
    r = host.run(user, *args)
    assert (r.status, r.stdout, r.stderr) == (126, "", message)


@pytest.mark.parametrize("writer", [False, True])
def test_unreadable_list_files_end_with_the_system_error(host, user, writer):
    if writer:  # the privileged identity is only put aside, yet the user's counts
        host.authorize(read=[user], write=[user])
    host.write("/etc/ids", "123456-01\n", mode=0o600)
    host.mkdir("/tmp/dir")
    for option, path, error in [("idlist=", "/etc/ids", "Permission denied"),
                                ("mlist=", "/etc/ids", "Permission denied"),
                                ("mlist=", "/tmp/dir", "Is a directory")]:
        r = host.run(user, "add", "-i", "123456-01", "-x", option + path)
        assert (r.status, r.stderr) == (126, f"{path}: {error}\n")


def test_help_prints_the_usage_after_other_options(host, user):
    host.write("/tmp/ids", "123456-01\n")
    r = host.run(user, "add", "-x", "idlist=/tmp/ids", "-V", "-h", "-z")
    assert (r.status, r.stdout, r.stderr) == (0, "", ADD_USAGE)


@pytest.mark.parametrize("writer", [False, True])
def test_client_gets_the_fixed_vector_and_runs_as_the_user(remote, user, writer):
    if writer:
        remote.authorize(read=[user], write=[user])
    r = remote.run(user, "add", "-n", "sys", "-u", "bob", "-i", "123456-01", "--trust")
    assert (r.status, r.stdout, r.stderr) == (3, "client out\n", "client err\n")
    [call] = remote.calls(REMOTE_CLIENT)
    assert call["argv"] == [REMOTE_CLIENT, "add", "--trust", "-u", "bob", "--", "-n", "sys", "-i", "123456-01"]
    assert (call["uid"], call["euid"], call["suid"]) == (UID, UID, UID)


def test_a_removal_order_query_stays_a_query_on_the_other_system(remote, user):
    # Without -q in the vector the other system would remove the update instead.
    r = remote.run(user, "remove", "-n", "sys", "-q", "-i", "123456-01")
    assert r.status == 3
    [call] = remote.calls(REMOTE_CLIENT)
    assert call["argv"] == [REMOTE_CLIENT, "remove", "--", "-n", "sys", "-q", "-i", "123456-01"]


def test_long_options_and_double_dash_anywhere(remote, user):
    r = remote.run(user, "get", "--", "-n", "x", "param", "--username", "bob", "-C", "a=b",
                "--domain", "d", "--trust")
    assert r.status == 3
    [call] = remote.calls(REMOTE_CLIENT)
    # Operand parsing stopped at "param": -C and its value are operands of get.
    assert call["argv"] == [REMOTE_CLIENT, "get", "--trust", "--username", "bob", "--domain", "d", "--",
                            "-n", "x", "param", "-C", "a=b"]


def test_operands_stop_option_parsing_so_nothing_goes_remote(remote, user):
    r = remote.run(user, "get", "name", "-n", "x")
    assert remote.calls(REMOTE_CLIENT) == []
    assert r.status != 126


def test_list_files_add_targets_and_ids_in_command_line_order(remote, user):
    remote.write("/tmp/hosts", "  sys1   # first\nsys2#glued\n# comment\n\n\t\n")
    remote.write("/tmp/ids", "\t111111-01 trailing\n22222-02\n333333-034\n")
    r = remote.run(user, "remove", "-n", "sys0", "-x", "mlist=/tmp/hosts", "-i", "A",
                "-x", "idlist=/tmp/ids", "-C", "k=v=w", "-n", "sys3")
    assert r.status == 3
    [call] = remote.calls(REMOTE_CLIENT)
    assert call["argv"] == [REMOTE_CLIENT, "remove", "--", "-n", "sys0", "-n", "sys1", "-n", "sys2",
                            "-n", "sys3", "-i", "A", "-i", "111111-01", "-C", "k=v=w"]


def test_a_list_of_comments_leaves_the_command_local(remote, user):
    remote.write("/tmp/hosts", "# nobody\n\n")
    r = remote.run(user, "add", "-x", "mlist=/tmp/hosts", "-i", "123456-01")
    assert remote.calls(REMOTE_CLIENT) == []
    assert "CIM" not in r.stderr


def test_verbose_echo_masks_passwords_and_the_client_gets_them(remote, user):
    r = remote.run(user, "get", "-V", "-p", "secret1", "-l", "secret2", "-u", "-p", "-n", "sys",
                "--password", "secret3", "--rolepassword", "secret4", "-V")
    shown = [REMOTE_CLIENT, "get", "--password", "********", "--rolepassword", "********", "-p", "********",
             "-l", "********", "-u", "-p", "--", "-n", "sys"]
    assert r.stderr == f"{REMOTE_CLIENT}: " + " ".join(shown) + "\nclient err\n"
    [call] = remote.calls(REMOTE_CLIENT)
    assert call["argv"] == [REMOTE_CLIENT, "get", "--password", "secret3", "--rolepassword", "secret4",
                            "-p", "secret1", "-l", "secret2", "-u", "-p", "--", "-n", "sys"]


def test_local_only_conflicts_with_remote_options(remote, user):
    r = remote.run(user, "add", "-L", "-i", "123456-01", "-n", "sys", "-p", "secret", "-L")
    assert (r.status, r.stdout) == (126, "")
    assert r.stderr == ("Incompatible options \"-L -L\" and \"-p ******** -n sys\".\n\n" + ADD_USAGE)
    assert remote.calls(REMOTE_CLIENT) == []


@pytest.mark.parametrize("options, shown", [
    (["--username"], "--username"),
    # The value-less long option does not take the password as its value.
    (["-p--secret", "-l", "rs", "--username"], "--username -p ******** -l ********"),
])
def test_username_alone_at_the_end_still_makes_the_command_remote(host, user, options, shown):
    r = host.run(user, "get", "-L", *options)
    assert r.stderr == f"Incompatible options \"-L\" and \"{shown}\".\n\n" + GET_USAGE


@pytest.mark.parametrize("install", [None, {"mode": 0o700}])
def test_remote_options_need_an_executable_client(host, user, install):
    if install is not None:
        host.standin(REMOTE_CLIENT)
        host.chmod(REMOTE_CLIENT, install["mode"])  # executable for root only: the user's access counts
    r = host.run(user, "get", "-H", "h:1", "--rolepassword", "secret", "-n", "sys")
    assert (r.status, r.stdout) == (126, "")
    assert r.stderr == NOT_INSTALLED.format("--rolepassword ******** -H h:1 -n sys") + GET_USAGE
    if install is not None:
        assert host.calls(REMOTE_CLIENT) == []


def test_a_client_that_cannot_start_ends_with_status_one(host, user):
    host.write(REMOTE_CLIENT, "\x7fELF not really\n", mode=0o755)
    r = host.run(user, "get", "-n", "sys")
    assert (r.status, r.stdout, r.stderr) == (1, "", f"{REMOTE_CLIENT}: Exec format error\n")


def test_validation_comes_before_the_hand_over(remote, user):
    r = remote.run(user, "add", "-n", "sys")
    assert (r.status, r.stderr) == (126, "No patches specified.\n")
    assert remote.calls(REMOTE_CLIENT) == []


def test_the_end_of_input_interrupts_mendor_and_never_the_script_that_ran_it(host, user):
    """--interrupt-on-eof (the remote client's stop request): a mendor that does not lead its
    process group interrupts only itself, not the shell whose group it shares."""
    host.authorize(read=[USER])
    host.standin("/usr/lib/patch/enum_updates", stdout="111111-01\n")
    script = "for i in 1 2 3; do mendor list --interrupt-on-eof </dev/null; echo \"status $?\"; done"
    r = host.run_cmd(USER, ["/bin/sh", "-c", script + "; echo survived"],
                     env={"PATH": "/usr/sbin:/usr/bin:/bin"})
    # The listing tool may still be writing when mendor has ended: only the script's own
    # lines are counted.
    assert r.status == 0 and "survived\n" in r.stdout, (r.stdout, r.stderr)
    assert r.stdout.count("status ") == 3, r.stdout
