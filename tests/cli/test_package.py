"""The Debian package that `cpack` builds: what it holds and declares, and its life in a host:
installed with dpkg, used by an authorized user, reinstalled over the administrator's edits,
purged down to the administrator's own files."""
import os
import stat
import subprocess
from pathlib import Path

import pytest

from simhost import REPO, VERSION

BUILD = Path(os.environ.get("MENDOR_BUILD_DIR") or REPO / "build")
ROOT_PATH = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
CONFFILES = ["/etc/logrotate.d/mendor", "/etc/patch/patch.conf", "/etc/security/authorizations"]
SHIPPED = ["/usr/sbin/mendor", "/usr/lib/patch/Config.properties", *CONFFILES]
OWN_DIRS = ["/var/spool/mendkit", "/var/lib/mendkit", "/var/lib/mendkit/backout"]
USER, UID = "alice", 1001
CLIENT_LINK = "/usr/sadm/lib/mendkit/mendor.cim"


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    subprocess.run(["cpack", "--config", BUILD / "CPackConfig.cmake", "-B", out],
                   check=True, capture_output=True)
    [deb] = out.glob("*.deb")
    return deb


def deb_field(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], check=True, capture_output=True,
                          text=True).stdout.strip()


def deb_files(deb):
    """{path: (mode text, owner)} of the package's data."""
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                             text=True).stdout
    return {line.split()[-1].lstrip(".").rstrip("/") or "/": (line.split()[0], line.split()[1])
            for line in listing.splitlines()}


def test_package_holds_and_declares_what_an_administrator_needs(package):
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()
    assert package.name == f"mendor_{VERSION}_{arch}.deb"
    depends = {d.split()[0] for d in deb_field(package, "Depends").split(", ")}
    assert {"unzip", "libc6", "libstdc++6"} <= depends
    files = deb_files(package)
    assert files["/usr/sbin/mendor"] == ("-rwsr-xr-x", "root/root")
    assert files["/usr/lib/mendkit/mendor.cim"] == ("-rwxr-xr-x", "root/root")
    for path in ("/usr/share/man/man8/mendor.8.gz", "/usr/share/bash-completion/completions/mendor",
                 *SHIPPED):
        assert files[path][1] == "root/root", path
    for path in OWN_DIRS:
        assert files[path] == ("drwxr-xr-x", "root/root"), path
    assert all(owner == "root/root" for _, owner in files.values())
    set_id = [path for path, (mode, _) in files.items() if "s" in mode or "S" in mode]
    assert set_id == ["/usr/sbin/mendor"]
    conffiles = subprocess.run(["dpkg-deb", "-I", package, "conffiles"], capture_output=True,
                               text=True, check=True).stdout.split()
    assert sorted(conffiles) == CONFFILES


def test_lintian_finds_nothing_to_report(package):
    """lintian --pedantic: no error, no warning, no note; its one override (set-user-ID root)
    is shown as such and says why."""
    r = subprocess.run(["lintian", "--pedantic", "--info", "--show-overrides", package],
                       capture_output=True, text=True, timeout=120)
    tags = [line for line in r.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:", "X:")]
    assert (r.returncode, tags) == (0, []), r.stdout + r.stderr
    overridden = [line for line in r.stdout.splitlines() if line.startswith("O:")]
    assert overridden == ["O: mendor: elevated-privileges 4755 root/root [usr/sbin/mendor]"]


def test_every_binary_is_stripped_and_the_changelog_is_this_version(package, tmp_path):
    subprocess.run(["dpkg-deb", "-x", package, tmp_path], check=True)
    for binary in ("usr/sbin/mendor", "usr/lib/mendkit/mendor.cim"):
        described = subprocess.run(["file", "-b", tmp_path / binary], capture_output=True,
                                   text=True, check=True).stdout
        assert described.rstrip().endswith(", stripped"), (binary, described)
    changelog = subprocess.run(["gzip", "-dc", tmp_path / "usr/share/doc/mendor/changelog.gz"],
                               capture_output=True, text=True, check=True).stdout
    assert changelog.startswith(f"mendor ({VERSION}) ")
    assert deb_field(package, "Maintainer") in changelog.splitlines()[-1]


def dpkg(host, *args):
    r = host.run_cmd("root", ["dpkg", "--no-triggers", *args], env=ROOT_PATH, timeout=120)
    assert r.status == 0, r.stderr
    return r


def test_install_use_reinstall_and_purge(host, package):
    for path in SHIPPED + OWN_DIRS[:2]:  # the host's own copy, laid without the package
        host.remove(path)
    host.write("/tmp/mendor.deb", package.read_bytes())
    dpkg(host, "-i", "/tmp/mendor.deb")
    info = host.stat("/usr/sbin/mendor")
    assert (stat.S_IMODE(info.st_mode), info.st_uid, info.st_gid) == (0o4755, 0, 0)
    for path in OWN_DIRS:
        info = host.stat(path)
        assert (stat.S_IMODE(info.st_mode), info.st_uid) == (0o755, 0), path
    # mendor runs the remote client at the platform's path; postinst links it there.
    assert host.readlink(CLIENT_LINK) == "/usr/lib/mendkit/mendor.cim"

    host.add_user(USER, UID)
    host.authorize(read=[USER])
    edited = host.read("/etc/security/authorizations")
    host.standin("/usr/lib/patch/enum_updates", stdout="111111-01\n")
    r = host.run(USER, "list")
    assert (r.status, r.stdout, r.stderr) == (0, "111111-01\n", "")
    assert [c["uid"] for c in host.calls("/usr/lib/patch/enum_updates")] == [UID]

    dpkg(host, "-i", "/tmp/mendor.deb")
    assert host.read("/etc/security/authorizations") == edited

    host.write("/etc/patch/secret.conf", "fixwise.server.password=x\n", mode=0o600)
    host.write("/var/spool/mendkit/111111-01/pkginfo", "downloaded\n")
    dpkg(host, "--purge", "mendor")
    assert host.run_cmd("root", ["dpkg-query", "-W", "mendor"], env=ROOT_PATH).status != 0
    for path, (mode, _) in deb_files(package).items():
        assert mode.startswith("d") or not host.lexists(path), path
    assert not host.lexists("/var/lib/mendkit")
    assert not host.lexists(CLIENT_LINK)
    assert host.listdir("/etc/patch") == ["secret.conf"]
    assert host.listdir("/var/spool/mendkit") == ["111111-01"]
