"""mendor order: the installation order of downloaded updates, printed as the user."""

import pytest

from updatefiles import jar, keep_real_unzip, pkginfo

SPOOL = "/var/spool/mendkit"
USER, UID = "alice", 1001


@pytest.fixture
def reader(host):
    host.add_user(USER, UID)
    host.authorize(read=[USER])
    return host


def add_updates(host, updates, spool=SPOOL):
    """updates: (directory name, ID, requires, obsoletes)."""
    for name, patch_id, requires, obsoletes in updates:
        host.write(f"{spool}/{name}/ORVXpkg/pkginfo", pkginfo(patch_id, requires, obsoletes))


def named(*ids):
    args = []
    for patch_id in ids:
        args += ["-i", patch_id]
    return args


# Updates are given in the order of the sorter's input, which runs from the most recently
# named ID to the first one: the -i options are given reversed. The sorter's unit tests
# (update_sort_test.cc) hold every kind of set; this one shows the command reading them.
def test_order_prints_the_installation_order(reader):
    updates = [("103000-01", "103000-01", "102000-01", ""), ("101000-01", "101000-01", "", ""),
               ("102000-02", "102000-02", "101000-02", ""), ("101000-02", "101000-02", "", ""),
               ("104000-01", "104000-01", "", "")]
    add_updates(reader, updates)
    result = reader.run(USER, "order", *named(*reversed([u[0] for u in updates])))
    assert (result.status, result.stdout, result.stderr) == (
        0, "101000-02\n102000-02\n103000-01\n104000-01\n", "")


def test_later_named_update_comes_first_when_unrelated(reader):
    add_updates(reader, [("111111-01", "111111-01", "", ""), ("222222-01", "222222-01", "", "")])
    result = reader.run(USER, "order", "-i", "111111-01", "-i", "222222-01")
    assert (result.status, result.stdout) == (0, "222222-01\n111111-01\n")


def test_download_directory_from_the_option(reader):
    add_updates(reader, [("111111-01", "111111-01", "", "")], spool="/home/alice/spool")
    result = reader.run(USER, "order", "-d", "/home/alice/spool", "-i", "111111-01")
    assert (result.status, result.stdout) == (0, "111111-01\n")


def test_download_directory_from_the_configuration(reader):
    add_updates(reader, [("111111-01", "111111-01", "", "")], spool="/srv/updates")
    result = reader.run(USER, "order", "-C", "fixwise.download.directory=/srv/updates", "-i", "111111-01")
    assert (result.status, result.stdout) == (0, "111111-01\n")


def test_relative_download_directory_is_refused(reader):
    result = reader.run(USER, "order", "-d", "spool", "-i", "111111-01")
    assert (result.status, result.stdout, result.stderr) == (126, "", "spool:  not an absolute path\n")


def test_missing_update_ends_before_any_id_is_printed(reader):
    add_updates(reader, [("111111-01", "111111-01", "", "")])
    result = reader.run(USER, "order", "-i", "222222-01", "-i", "111111-01")
    assert (result.status, result.stdout) == (126, "")
    assert result.stderr == f"{SPOOL}/222222-01: No such file or directory\n"


def test_obsoleting_oneself_ends_before_any_id_is_printed(reader):
    add_updates(reader, [("111111-01", "111111-01", "", ""), ("222222-01", "222222-01", "", "222222-05")])
    result = reader.run(USER, "order", "-i", "222222-01", "-i", "111111-01")
    assert (result.status, result.stdout, result.stderr) == (125, "", "222222-01 obsoletes itself!\n")


def test_update_without_pkginfo_is_left_out_with_a_warning(reader):
    add_updates(reader, [("111111-01", "111111-01", "", "")])
    reader.mkdir(f"{SPOOL}/222222-01/ORVXpkg")
    result = reader.run(USER, "order", "-i", "222222-01", "-i", "111111-01")
    assert (result.status, result.stdout) == (0, "111111-01\n")
    assert result.stderr == f"{SPOOL}/222222-01: does not look like a software patch, ignored\n"


def test_archive_is_read_with_the_users_identity(reader):
    reader.standin("/usr/bin/unzip", **keep_real_unzip(reader))
    reader.write(f"{SPOOL}/111111-01.jar", jar({"111111-01/ORVXpkg/pkginfo": pkginfo("111111-01"),
                                               "111111-01/ORVXpkg/reloc/big": "x" * 1000}))
    before = set(reader.listdir("/var/tmp"))
    result = reader.run(USER, "order", "-i", "111111-01")
    assert (result.status, result.stdout, result.stderr) == (0, "111111-01\n", "")
    [call] = reader.calls("/usr/bin/unzip")
    assert call["argv"][:5] == ["unzip", "-q", "-o", f"{SPOOL}/111111-01.jar", "*/*/pkginfo"]
    assert call["argv"][5] == "-d" and call["argv"][6].startswith("/var/tmp/patchsort.")
    assert (call["uid"], call["euid"]) == (UID, UID)
    assert set(reader.listdir("/var/tmp")) == before


def test_read_authorization_is_required(host):
    host.add_user(USER, UID)
    host.authorize()
    add_updates(host, [("111111-01", "111111-01", "", "")])
    result = host.run(USER, "order", "-i", "111111-01")
    assert result.status == 1 and result.stdout == ""


ORDER_USAGE = ("Usage:\n"
               "    mendor order\n        -i patch-id ...\n        -x idlist=patch-list-file\n"
               "        -d patch-dir\n        -n system-name\n        -H host-name:port\n"
               "        -u user-name\n        -p user-password\n        -r role-name\n"
               "        -l role-password\n"
               "        --exclude system-list --parallel count --timeout seconds\n"
               "        --max-failed count --gather --failed file --results file\n"
               "    mendor order -L\n        -i patch-id ...\n        -x idlist=patch-list-file\n"
               "        -d patch-dir\n")


def test_help_prints_the_usage_of_order(reader):
    result = reader.run(USER, "order", "-h")
    assert (result.status, result.stdout, result.stderr) == (0, "", ORDER_USAGE)


@pytest.mark.parametrize("subcommand", ["order", "add"])
def test_download_directory_goes_along_to_the_remote_client(reader, subcommand):
    client = "/usr/sadm/lib/mendkit/mendor.cim"
    reader.standin(client)
    result = reader.run(USER, subcommand, "-n", "sys", "-d", "/srv/updates", "-i", "111111-01")
    assert result.status == 0
    [call] = reader.calls(client)
    assert call["argv"] == [client, subcommand, "--", "-n", "sys", "-d", "/srv/updates", "-i", "111111-01"]


# SIGSEGV is 11, the exit code with which the unzip tool reports that no member matched:
# only an exit with 0 or 11 is success.
@pytest.mark.parametrize("death", [{"signal": 11}, {"exit": 1}], ids=["signal-11", "exit-1"])
def test_failed_unzip_of_an_archive_ends_before_any_id_is_printed(reader, death):
    add_updates(reader, [("111111-01", "111111-01", "", "")])
    reader.write(f"{SPOOL}/222222-01.jar", jar({"222222-01/ORVXpkg/pkginfo": pkginfo("222222-01")}))
    reader.standin("/usr/bin/unzip", **death)
    result = reader.run(USER, "order", "-i", "222222-01", "-i", "111111-01")
    assert (result.status, result.stdout) == (127, "")
    assert result.stderr == f"{SPOOL}/222222-01.jar: unzip failed\n"
    assert reader.listdir("/var/tmp") == []
