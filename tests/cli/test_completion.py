"""Bash completion of mendor, loaded by bash-completion from where it is installed and driven in
a real bash inside the host, as the user: subcommands, options, update IDs from the download
directory and from the installed-update report, parameter names, files after -x, and the
systems of the user's known hosts after -n and --exclude, also as the last name of a comma
list. test_option_lists.py checks the options it offers."""
import re
import shlex
import socket

import pytest

from simhost import REPO

SCRIPT = REPO / "dist" / "usr" / "share" / "bash-completion" / "completions" / "mendor"
INSTALLED = "/usr/share/bash-completion/completions/mendor"
SPOOL = "/var/spool/mendkit"
USER, UID = "alice", 1001
# Names, a port, a hashed entry and a marked one: the names ssh would take for -n.
KNOWN_HOSTS = ("alpha,192.0.2.7 ssh-ed25519 AAAAC3Nza\n[beta]:2222 ssh-ed25519 AAAAC3Nza\n"
               "|1|F1E1KeoE/eEWhi10WpGv4OdiO6Y=|3988QV0VE8wmZL7suNrYQLITLCg= ssh-rsa AAAAB3\n"
               "@cert-authority gamma ssh-ed25519 AAAAC3Nza\n")

DRIVER = r"""
source /usr/share/bash-completion/bash_completion
__load_completion mendor || exit 3
read -r -a spec <<< "$(complete -p mendor)"
COMP_LINE=$1 COMP_POINT=${#1} COMP_CWORD=$2
shift 2
COMP_WORDS=("$@")
"${spec[2]}" mendor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


def bash_words(line):
    """COMP_WORDS and COMP_CWORD as bash makes them: split at blanks, and at "=", which is a
    word of its own."""
    words = [piece for word in line.split() for piece in re.split(r"(=)", word) if piece]
    if line.endswith(" "):
        words.append("")
    return words, len(words) - 1


def complete(host, line):
    words, cword = bash_words(line)
    r = host.run_cmd(USER, ["bash", "-c", DRIVER, "driver", line, str(cword), *words],
                     cwd=f"/home/{USER}")
    assert r.status == 0, r.stderr
    return sorted(r.stdout.split())


@pytest.fixture
def box(host):
    host.add_user(USER, UID)
    host.write(INSTALLED, SCRIPT.read_bytes())
    host.mkdir(f"{SPOOL}/111111-01")
    host.write(f"{SPOOL}/222222-02.jar", b"")
    host.write(f"{SPOOL}/notes.txt", b"")
    host.mkdir("/srv/updates/333333-03")
    host.mkdir("/srv/here/666666-06")
    host.write("/usr/lib/patch/fxw/Config.properties", "fixwise.server.url.default=https://x\n")
    host.write("/etc/patch/patch.conf",  # the host's own setting comes first
               f"fixwise.download.directory@{socket.gethostname()}=/srv/here\n"
               "site.mirror/Orvex=m\nfixwise.download.directory=/srv/updates\n")
    host.standin("/usr/bin/instlist", stdout=(
        "Patch: 444444-01 Obsoletes: Requires: Incompatibles: Packages: ORVXa\n"
        "Patch: 555555-02 Obsoletes: Requires: 444444-01 Incompatibles: Packages: ORVXb\n"))
    host.write(f"/home/{USER}/ids.txt", b"", uid=UID, gid=UID)
    host.write(f"/home/{USER}/.ssh/known_hosts", KNOWN_HOSTS, uid=UID, gid=UID)
    host.mkdir(f"/home/{USER}/lists", uid=UID, gid=UID)
    return host


SHIPPED_DEFAULTS = REPO / "dist" / "usr" / "lib" / "patch" / "Config.properties"
# The shipped defaults, and what the box adds: a service default and an operating-system setting.
PARAMETERS = sorted({line.split("=")[0].removesuffix(".default")
                     for line in SHIPPED_DEFAULTS.read_text().splitlines()
                     if line.strip() and not line.startswith("#")}
                    | {"fixwise.server.url", "site.mirror"})

CASES = [
    pytest.param("mendor ", "add analyze download get getdocument list order reboot remove set "
                 "unset update --help --version".split(), id="subcommands"),
    pytest.param("mendor u", ["unset", "update"], id="subcommand-prefix"),
    pytest.param("mendor --", ["--help", "--version"], id="entry-points"),
    pytest.param("mendor reboot ", [], id="reboot-takes-no-operands"),
    pytest.param("mendor list -n ", ["192.0.2.7", "alpha", "beta", "gamma"],
                 id="systems-of-known-hosts"),
    pytest.param("mendor list -n g", ["gamma"], id="system-prefix"),
    pytest.param("mendor add -n alpha,b", ["alpha,beta"], id="system-of-a-list"),
    pytest.param("mendor add --exclude ", ["192.0.2.7", "alpha", "beta", "gamma"],
                 id="excluded-systems"),
    pytest.param("mendor add --failed ", [".ssh", "ids.txt", "lists"], id="failed-file"),
    pytest.param("mendor add -i ", ["666666-06"], id="add-ids-of-the-configured-directory"),
    pytest.param(f"mendor order -d {SPOOL} -i ", ["111111-01", "222222-02"], id="order-ids-of-d"),
    pytest.param(f"mendor add -d {SPOOL} -i 2", ["222222-02"], id="id-prefix"),
    pytest.param("mendor remove -i ", ["444444-01", "555555-02"], id="remove-installed-ids"),
    pytest.param("mendor get ", PARAMETERS, id="get-parameter-names"),
    pytest.param("mendor unset fixwise.c", ["fixwise.cancel.enable"], id="unset-name-prefix"),
    pytest.param("mendor set site", ["site.mirror="], id="set-adds-the-equals-sign"),
    pytest.param("mendor add -C fixwise.b", ["fixwise.backout.directory="], id="C-names"),
    pytest.param("mendor add -x ", ["idlist=", "mlist="], id="x-kinds"),
    pytest.param("mendor add -x idlist=", [".ssh", "ids.txt", "lists"], id="x-files"),
    pytest.param("mendor add -x idlist=i", ["ids.txt"], id="x-file-prefix"),
    pytest.param("mendor getdocument ", ["ReadMe/", "category/", "collection/"], id="documents"),
]


@pytest.mark.parametrize("line, expected", CASES)
def test_completion(box, line, expected):
    assert complete(box, line) == sorted(expected), shlex.quote(line)
