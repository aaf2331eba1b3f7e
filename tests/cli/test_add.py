"""mendor add: downloaded updates staged and installed in dependency order."""

import re

import pytest

from updatefiles import jar, keep_real_unzip, pkginfo

SPOOL = "/var/spool/mendkit"
INSTALLER = "/usr/sbin/updinstall"
MARKER = "/reconfigure"
USER, UID = "alice", 1001
STAGED = re.compile(r"/var/tmp/patchsort\.[0-9]+\.[0-9]+/(.*)")

# Run by the installer stand-in: what it finds at the staged path, one line a call.
RECORD_STAGED = """
import stat
staged = argv[-1]
mode = lambda path: "%o" % stat.S_IMODE(os.stat(path).st_mode)
with open("/tmp/staged.log", "a") as log:
    log.write(" ".join([staged, str(os.path.islink(staged)), os.path.realpath(staged),
                        mode(os.path.join(staged, "ORVXpkg", "pkginfo")), mode(staged),
                        mode(os.path.dirname(staged))]) + "\\n")
"""


@pytest.fixture
def writer(host):
    host.add_user(USER, UID)
    host.authorize(read=[USER], write=[USER])
    return host


def add_update(host, patch_id, requires="", properties=""):
    host.write(f"{SPOOL}/{patch_id}/ORVXpkg/pkginfo", pkginfo(patch_id, requires, properties=properties))
    host.write(f"{SPOOL}/{patch_id}/ORVXpkg/reloc/file", "payload\n")


def add_archive(host, patch_id, properties=""):
    host.write(f"{SPOOL}/{patch_id}.jar", jar({f"{patch_id}/ORVXpkg/pkginfo": pkginfo(patch_id, properties=properties),
                                              f"{patch_id}/ORVXpkg/install/postinstall": "#!/bin/sh\n"}))


def tree(host, path):
    """Every path below path with its mode and content, to see that nothing changed."""
    found = {}
    for name in host.listdir(path):
        full = f"{path}/{name}"
        st = host.stat(full, follow_symlinks=False)
        found[full] = (st.st_mode, st.st_uid, None if st.st_mode & 0o40000 else host.read_bytes(full))
        if st.st_mode & 0o40000:
            found.update(tree(host, full))
    return found


def staged_ids(host):
    return [STAGED.fullmatch(call["argv"][-1]).group(1) for call in host.calls(INSTALLER)]


def test_directory_update_is_linked_and_installed_as_root(writer):
    add_update(writer, "111111-01")
    writer.standin(INSTALLER, script=RECORD_STAGED)
    before_tmp, before_spool = set(writer.listdir("/var/tmp")), tree(writer, SPOOL)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert (result.status, result.stdout, result.stderr) == (0, "add patch 111111-01\n", "")
    [call] = writer.calls(INSTALLER)
    assert call["argv"][:3] == ["updinstall", "-B", "/var/lib/mendkit/backout"] and len(call["argv"]) == 4
    assert STAGED.fullmatch(call["argv"][3]).group(1) == "111111-01"
    assert (call["uid"], call["euid"]) == (0, 0)
    staged, is_link, target, _, _, _ = writer.read("/tmp/staged.log").split()
    assert (staged, is_link, target) == (call["argv"][3], "True", f"{SPOOL}/111111-01")
    assert set(writer.listdir("/var/tmp")) == before_tmp
    assert tree(writer, SPOOL) == before_spool


def test_archive_update_is_extracted_made_executable_and_installed(writer):
    add_archive(writer, "222222-01")
    writer.standin(INSTALLER, script=RECORD_STAGED)
    before_tmp = set(writer.listdir("/var/tmp"))
    # A strict mask of the user's must not reach the staged files.
    result = writer.run_cmd(USER, ["/bin/sh", "-c", "umask 077; exec /usr/sbin/mendor add -i 222222-01"])
    assert (result.status, result.stdout, result.stderr) == (0, "add patch 222222-01\n", "")
    [call] = writer.calls(INSTALLER)
    assert STAGED.fullmatch(call["argv"][-1]).group(1) == "222222-01"
    assert (call["uid"], call["euid"], call["umask"]) == (0, 0, 0o077)
    staged, is_link, _, *modes = writer.read("/tmp/staged.log").split()
    # Stored mode 644 made executable; directories made under the mask 022.
    assert (staged, is_link, modes) == (call["argv"][-1], "False", ["755", "755", "755"])
    assert set(writer.listdir("/var/tmp")) == before_tmp


def test_installs_in_dependency_order_and_goes_on_after_a_failure(writer):
    add_update(writer, "111111-01")
    add_update(writer, "222222-01", requires="111111-01")
    writer.standin(INSTALLER, calls=[{"exit": 1}, {"exit": 0}])
    result = writer.run(USER, "add", "-i", "111111-01", "-i", "222222-01")
    assert result.status == 1
    assert result.stdout == "add patch 111111-01\nadd patch 222222-01\n"
    assert staged_ids(writer) == ["111111-01", "222222-01"]


@pytest.mark.parametrize("death", [{"exit": 3}, {"signal": 9}], ids=["exit", "signal"])
def test_failed_installation_gives_status_1(writer, death):
    add_update(writer, "111111-01")
    writer.standin(INSTALLER, **death)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert (result.status, result.stdout) == (1, "add patch 111111-01\n")


def test_empty_backout_directory_is_not_passed(writer):
    add_update(writer, "111111-01")
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", "-C", "fixwise.backout.directory=", "-i", "111111-01")
    assert result.status == 0
    [call] = writer.calls(INSTALLER)
    assert len(call["argv"]) == 2 and call["argv"][0] == "updinstall"


def test_download_directory_option(writer):
    writer.write("/home/alice/spool/111111-01/ORVXpkg/pkginfo", pkginfo("111111-01"))
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", "-d", "/home/alice/spool", "-i", "111111-01")
    assert (result.status, result.stdout) == (0, "add patch 111111-01\n")
    assert staged_ids(writer) == ["111111-01"]


INSTALLER_OUTPUT = """Checking installed patches...
Verifying sufficient filesystem capacity (dry run method)...
Installing patch packages...

Patch packages installed:
  ORVXpkg
  ORVXother
Done installing patch 111111-01.
Executing prepatch script...
Patch 111111-01 has already been applied.
See /var/log/updinstall/111111-01/log for details
See updinstall(1M) for more.
Updinstall is terminating.
"""

# Written by the installer only after it printed the line naming it.
WRITE_LOG = """
os.makedirs("/var/log/updinstall/111111-01", exist_ok=True)
with open("/var/log/updinstall/111111-01/log", "w") as log:
    log.write("Installation of <ORVXpkg> was successful.\\nfirst log line\\n\\n"
              "This appears to be an attempt\\nhidden line\\n\\nlast log line\\n")
"""


def test_installer_output_goes_through_the_filters_and_the_log_after_the_run(writer):
    add_update(writer, "111111-01")
    writer.standin(INSTALLER, stdout=INSTALLER_OUTPUT, script=WRITE_LOG)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert result.status == 0
    assert result.stdout == "add patch 111111-01\nDone installing patch 111111-01.\n"
    assert result.stderr == "Patch 111111-01 has already been applied.\nfirst log line\nlast log line\n"


def test_installer_standard_error_goes_to_standard_error(writer):
    add_update(writer, "111111-01")
    writer.standin(INSTALLER, stderr="updinstall: one\n\nupdinstall: two\n", exit=1)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert (result.status, result.stdout) == (1, "add patch 111111-01\n")
    assert result.stderr == "updinstall: one\n\nupdinstall: two\n"


@pytest.mark.parametrize("properties, status, created", [
    ("reconfigimmediate", 0, True),
    ("other reconfigafter", 0, True),
    ("reconfigimmediate", 1, False),
    ("reconfig other", 0, False),
    ("", 0, False),
])
def test_reconfigure_marker_after_a_successful_install_that_asks_for_it(writer, properties, status, created):
    add_update(writer, "111111-01", properties=properties)
    writer.remove(MARKER)
    writer.standin(INSTALLER, exit=status)
    writer.run(USER, "add", "-i", "111111-01")
    assert writer.lexists(MARKER) == created
    if created:
        st = writer.stat(MARKER)
        assert (st.st_mode & 0o7777, st.st_uid, st.st_size) == (0, 0, 0)


def test_existing_marker_is_truncated(writer):
    add_archive(writer, "111111-01", properties="reconfigafter")
    writer.write(MARKER, "old\n", mode=0o600)
    writer.standin(INSTALLER)
    assert writer.run(USER, "add", "-i", "111111-01").status == 0
    assert writer.stat(MARKER).st_size == 0


@pytest.mark.parametrize("args, status, stderr", [
    (["-d", "spool", "-i", "111111-01"], 126, "spool:  not an absolute path\n"),
    (["-i", "222222-01", "-i", "111111-01"], 126, f"{SPOOL}/222222-01: No such file or directory\n"),
])
def test_bad_input_ends_before_anything_is_installed(writer, args, status, stderr):
    add_update(writer, "111111-01")
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", *args)
    assert (result.status, result.stdout, result.stderr) == (status, "", stderr)
    assert writer.calls(INSTALLER) == []


def test_host_with_local_zones_is_refused_before_reading(writer):
    writer.standin("/usr/lib/patch/enum_updates", exit=2)
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", "-i", "999999-01")
    assert result.status == 127
    assert result.stderr.endswith(
        "This operation is not supported by this application for systems with local zones.\n")
    assert writer.calls(INSTALLER) == []


@pytest.mark.parametrize("tool, message", [("/usr/bin/unzip", "unzip failed"), ("/usr/bin/chmod", "chmod failed")])
# Exit code 11 (nothing matched) is accepted only from the reader's run, which extracts by pattern.
@pytest.mark.parametrize("death", [{"exit": 1}, {"exit": 11}, {"signal": 9}], ids=["exit", "exit-11", "signal"])
def test_failed_staging_of_an_archive_ends_the_run(writer, tool, message, death):
    real = keep_real_unzip(writer)
    if tool == "/usr/bin/unzip":
        writer.standin(tool, calls=[real, death])  # the reader's run succeeds, the staging run fails
    else:
        writer.standin("/usr/bin/unzip", **real)
        writer.standin(tool, **death)
    add_archive(writer, "111111-01")
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert result.status == 127
    assert result.stderr.endswith(f"{SPOOL}/111111-01.jar: {message}\n")
    assert writer.calls(INSTALLER) == []
    for call in writer.calls(tool):
        assert (call["uid"], call["euid"]) == (UID, UID)


def test_write_authorization_is_required(host):
    host.add_user(USER, UID)
    host.authorize(read=[USER])
    add_update(host, "111111-01")
    host.standin(INSTALLER)
    result = host.run(USER, "add", "-i", "111111-01")
    assert result.status == 1 and result.stdout == ""
    assert host.calls(INSTALLER) == []


def test_staged_path_the_system_refuses_is_malformed_metadata(writer):
    long_id = "111111-01" + "x" * 300
    writer.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo(long_id))
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert result.status == 125
    assert result.stdout == f"add patch {long_id}\n"
    assert re.fullmatch(rf"/var/tmp/patchsort\.[0-9]+\.[0-9]+/{long_id}: File name too long\n", result.stderr)
    assert writer.calls(INSTALLER) == []
    assert writer.listdir("/var/tmp") == []


def test_update_id_that_would_leave_the_staging_directory_is_malformed(writer):
    # The ID names the staged path below the private temporary directory.
    writer.write(f"{SPOOL}/111111-01/ORVXpkg/pkginfo", pkginfo("../111111-01"))
    writer.standin(INSTALLER)
    before_tmp = set(writer.listdir("/var/tmp"))
    result = writer.run(USER, "add", "-i", "111111-01")
    assert (result.status, result.stdout) == (125, "")
    assert result.stderr == f"{SPOOL}/111111-01/ORVXpkg/pkginfo: Bad update ID ../111111-01\n"
    assert writer.calls(INSTALLER) == []
    assert set(writer.listdir("/var/tmp")) == before_tmp


def test_verbose_run_echoes_every_program_it_runs(writer):
    writer.standin("/usr/bin/unzip", **keep_real_unzip(writer))
    add_archive(writer, "111111-01")
    writer.standin(INSTALLER)
    result = writer.run(USER, "add", "-V", "-i", "111111-01")
    assert (result.status, result.stdout) == (0, "add patch 111111-01\n")
    [call] = writer.calls(INSTALLER)
    tmp = call["argv"][-1].rsplit("/", 1)[0]
    work = tmp.rsplit(".", 1)[0] + ".2"  # the user's, for extracting; tmp is root's
    jar_path = f"{SPOOL}/111111-01.jar"
    assert result.stderr == (
        "/usr/lib/patch/enum_updates: enum_updates -z\n"
        f"/usr/bin/unzip: unzip -q -o {jar_path} */*/pkginfo -d {tmp}\n"
        f"/usr/bin/rm: rm -rf {tmp}\n"
        f"/usr/bin/unzip: unzip -q -o {jar_path} -d {work}\n"
        f"/usr/bin/chmod: chmod -R a+x {work}/111111-01\n"
        f"/usr/bin/rm: rm -rf {work}\n"
        f"/usr/sbin/updinstall: updinstall -B /var/lib/mendkit/backout {tmp}/111111-01\n")


# A pkginfo error found inside an archive ends the run while the archive's temporary
# directory is still in use: it goes all the same.
JAR_PKGINFO_ERRORS = [
    pytest.param({"111111-01/ORVXa/pkginfo": pkginfo("111111-01"), "111111-01/ORVXb/pkginfo": pkginfo("111111-02")},
                 "Patch ID mismatches: ", id="id-mismatch"),
    pytest.param({"111111-01/ORVXa/pkginfo": pkginfo("111111-01") + "QELM_X=" + "x" * 5000 + "\n"},
                 "Line too long: ", id="overlong-line"),
]


@pytest.mark.parametrize("subcommand", ["order", "add"])
@pytest.mark.parametrize("members, message", JAR_PKGINFO_ERRORS)
def test_pkginfo_error_inside_an_archive_leaves_no_temporary_directory(writer, subcommand, members, message):
    writer.write(f"{SPOOL}/111111-01.jar", jar(members))
    writer.standin(INSTALLER)
    result = writer.run(USER, subcommand, "-i", "111111-01")
    assert (result.status, result.stdout) == (125, "")
    assert message in result.stderr
    assert writer.listdir("/var/tmp") == []
    assert writer.calls(INSTALLER) == []


def test_failed_staging_unzip_leaves_no_temporary_directory(writer):
    add_archive(writer, "111111-01")
    writer.standin("/usr/bin/unzip", calls=[{"sh": 'exec /usr/bin/unzip.real "$@"', "exit": None}, {"exit": 9}])
    keep_real_unzip(writer)
    result = writer.run(USER, "add", "-i", "111111-01")
    assert (result.status, result.stderr) == (127, f"{SPOOL}/111111-01.jar: unzip failed\n")
    assert writer.listdir("/var/tmp") == []
