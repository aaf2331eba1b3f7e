"""The configuration files read at start, before the command line: their failures end every
invocation, even `mendor` without arguments; secret.conf is read only for writers, with the
privileged identity."""

import os
import stat
import subprocess

import pytest

import simhost

PATCH_CONF = "/etc/patch/patch.conf"
SECRET_CONF = "/etc/patch/secret.conf"
DEFAULTS = "/usr/lib/patch/Config.properties"
BROKEN = "# a comment\n\nfixwise.download.directory=/var/spool\nno separator here\n"


def setup_users(host):
    host.add_user("reader", 3001)
    host.add_user("writer", 3002)
    host.authorize(read=["reader"], write=["writer"])


@pytest.mark.parametrize("path", [PATCH_CONF, DEFAULTS, "/usr/lib/patch/a/b/Config.properties"])
@pytest.mark.parametrize("argv", [[], ["list"], ["get", "x"], ["nosuchcommand"]],
                         ids=lambda a: " ".join(a) or "no-arguments")
def test_syntax_error_ends_every_invocation(host, path, argv):
    setup_users(host)
    host.write(path, BROKEN)
    for user in ("reader", "writer", "root"):
        r = host.run(user, *argv)
        assert (r.status, r.stderr, r.stdout) == (1, f"{path}: error on line 4\n", ""), r


def test_missing_settings_file_ends_every_invocation(host):
    host.remove(PATCH_CONF)
    r = host.run("nobody")
    assert (r.status, r.stderr) == (1, f"{PATCH_CONF}: No such file or directory\n")


def test_missing_defaults_tree_ends_with_internal_error(host):
    host.remove("/usr/lib/patch")
    r = host.run("nobody", "list")
    assert (r.status, r.stderr) == (127, "nftw: No such file or directory\n")


def test_defaults_are_read_with_the_invoking_users_identity(host):
    setup_users(host)
    host.write("/usr/lib/patch/private/Config.properties", "x.default=1\n", mode=0o600)
    for user in ("reader", "writer"):
        r = host.run(user)
        assert (r.status, r.stderr) == (1, "/usr/lib/patch/private/Config.properties: "
                                           "Permission denied\n"), r
    assert "Permission denied" not in host.run("root").stderr


def test_secret_conf_is_read_only_for_writers(host):
    """A broken secret.conf readable by root only: it ends the writer's run, so the writer's
    mendor read it with the privileged identity; the reader's never opened it."""
    setup_users(host)
    host.write(SECRET_CONF, BROKEN, mode=0o600)
    r = host.run("writer")
    assert (r.status, r.stderr) == (1, f"{SECRET_CONF}: error on line 4\n")
    r = host.run("reader", "list")
    assert SECRET_CONF not in r.stderr, r


def test_missing_or_unreadable_secret_conf_is_no_error(host):
    setup_users(host)
    host.mkdir(SECRET_CONF)  # cannot be read as a file
    assert host.run("writer", "get", "x").stderr.find(SECRET_CONF) == -1
    host.remove(SECRET_CONF)
    assert host.run("writer", "get", "x").stderr.find(SECRET_CONF) == -1


def install_into(root):
    """`cmake --install` of the build into a staging root: DESTDIR, never the machine's /."""
    build = simhost.default_binary().parent
    subprocess.run(["cmake", "--install", str(build)], env={**os.environ, "DESTDIR": str(root)},
                   check=True, capture_output=True)


@pytest.mark.skipif(os.geteuid() != 0, reason="installing the set-user-ID binary needs root")
def test_install_writes_the_administrators_files_only_where_none_exists(tmp_path):
    fresh, kept = tmp_path / "fresh", tmp_path / "kept"
    install_into(fresh)
    for rel in simhost.DIST_FILES:
        assert (fresh / rel).read_bytes() == (simhost.REPO / "dist" / rel).read_bytes(), rel
    binary = os.stat(fresh / "usr/sbin/mendor")
    assert (binary.st_uid, stat.S_IMODE(binary.st_mode)) == (0, 0o4755)

    (kept / "etc/patch").mkdir(parents=True)
    (kept / "etc/security").mkdir(parents=True)
    (kept / "etc/patch/patch.conf").write_text("admin=1\n")
    (kept / "etc/security/authorizations").symlink_to("/nonexistent")
    install_into(kept)
    assert (kept / "etc/patch/patch.conf").read_text() == "admin=1\n"
    assert os.readlink(kept / "etc/security/authorizations") == "/nonexistent"
    assert (kept / "usr/lib/patch/Config.properties").exists()


# The lookup chain, seen through `mendor order`: with no update in the download directory the
# missing update's path names the directory that fixwise.download.directory resolved to.
N = "fixwise.download.directory"
OS_DEFAULTS = "/usr/lib/patch/orvex/Config.properties"


def download_directory(host, user, *options):
    r = host.run(user, "order", *options, "-i", "111111-01")
    missing = "/111111-01: No such file or directory\n"
    assert (r.status, r.stdout) == (126, ""), r
    assert r.stderr.endswith(missing), r
    return r.stderr[:-len(missing)]


def host_name(host):
    r = host.run_cmd("root", ["/usr/bin/uname", "-n"])
    assert r.status == 0, r
    return r.stdout.strip()


CHAIN = [  # (settings, operating-system defaults, -C overrides, resolved directory)
    pytest.param("", "", [], "/var/spool/mendkit", id="shipped-default"),
    pytest.param(f"{N}=/set\n", "", [], "/set", id="setting-over-default"),
    pytest.param(f"{N}=/set\n", "", [f"{N}=/c1", f"{N}=/c2"], "/c2", id="override-over-setting"),
    pytest.param(f"{N}=/set\n", f"{N}/Orvex.default=/osdef\n", [f"{N}=/c"], "/osdef",
                 id="os-default-over-setting-and-override"),
    pytest.param(f"{N}/Orvex=/os\n", f"{N}/Orvex.default=/osdef\n", [], "/os",
                 id="os-setting-over-os-default"),
    pytest.param(f"{N}@{{host}}=/here\n{N}/Orvex=/os\n", f"{N}/Orvex.default=/osdef\n",
                 [f"{N}=/c"], "/here", id="host-setting-over-everything"),
    pytest.param(f"{N}@{{host}}=/here\n", "", [f"{N}@{{host}}=/c"], "/c",
                 id="override-of-the-full-key"),
    pytest.param(f"{N}@{{host}}x=/other\n{N}@=/none\n", "", [], "/var/spool/mendkit",
                 id="other-host-names-do-not-count"),
]


@pytest.mark.parametrize("settings, os_defaults, overrides, expected", CHAIN)
def test_lookup_chain_and_overrides(host, settings, os_defaults, overrides, expected):
    setup_users(host)
    name = host_name(host)
    host.write(PATCH_CONF, settings.replace("{host}", name))
    if os_defaults:
        host.write(OS_DEFAULTS, os_defaults)
    options = [w for o in overrides for w in ("-C", o.replace("{host}", name))]
    assert download_directory(host, "reader", *options) == expected


def test_secret_conf_values_are_seen_only_by_writers(host):
    host.add_user("reader", 3001)
    host.add_user("both", 3003)
    host.authorize(read=["reader", "both"], write=["both"])
    host.write(PATCH_CONF, f"{N}=/public\n")
    host.write(SECRET_CONF, f"{N}=/secret\n", mode=0o600)
    assert download_directory(host, "both") == "********"  # used, and masked in the message
    host.write("/secret/111111-01/ORVXa/pkginfo", "QELM_PATCHID=111111-01\n")
    assert host.run("both", "order", "-i", "111111-01").stdout == "111111-01\n"
    assert download_directory(host, "reader") == "/public"
    host.chmod(SECRET_CONF, 0o644)  # even when the reader could read it, it is never opened
    assert download_directory(host, "reader") == "/public"
