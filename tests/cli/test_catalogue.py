"""The message catalogue: the template po/mendor.pot holds every text the sources look up, and
an installed catalogue is found for the user's language, also for texts read from tables and for
the remote client's messages."""
import difflib
import subprocess
import tempfile
from pathlib import Path

import pytest

from fleet import CLIENT, remote_binary
from simhost import REPO

DOMAIN = "QELM_PATCH_LOCALMENDOR"
TEMPLATE = REPO / "po" / "mendor.pot"
INSTALLED = f"/usr/share/locale/xx/LC_MESSAGES/{DOMAIN}.mo"
LANGUAGE = {"LC_ALL": "C.UTF-8", "LANGUAGE": "xx"}
USER, UID = "alice", 1001


def undated(template):
    return [line for line in template.splitlines() if not line.startswith('"POT-Creation-Date: ')]


def test_template_is_the_one_the_sources_give():
    """Every message and every file it comes from: a text that changed, went or came, or that
    moved to another file, fails the test until script/pot has been run."""
    with tempfile.TemporaryDirectory() as tmp:
        fresh = Path(tmp) / "fresh.pot"
        subprocess.run([REPO / "script" / "pot", fresh], check=True)
        differences = list(difflib.unified_diff(undated(TEMPLATE.read_text()),
                                                undated(fresh.read_text()),
                                                "po/mendor.pot", "from the sources", lineterm=""))
    assert differences == [], "run script/pot:\n" + "\n".join(differences)


@pytest.fixture(scope="module")
def pseudo_catalogue():
    """Every text of the template, translated as itself behind "XX "."""
    template = TEMPLATE.read_text().replace("charset=CHARSET", "charset=UTF-8")
    english = subprocess.run(["msgen", "-"], input=template, capture_output=True, text=True,
                             check=True).stdout
    tagged = subprocess.run(["msgfilter", "--keep-header", "-i", "-", "sed", "-e", "1s/^/XX /"],
                            input=english, capture_output=True, text=True, check=True).stdout
    return subprocess.run(["msgfmt", "-c", "-o", "-", "-"], input=tagged.encode(),
                          capture_output=True, check=True).stdout


@pytest.fixture
def box(host, pseudo_catalogue):
    host.add_user(USER, UID)
    host.authorize(write=[USER])
    host.write(INSTALLED, pseudo_catalogue)
    return host


def test_messages_follow_the_users_language(box):
    r = box.run(USER, "nosuch", env=LANGUAGE)
    assert (r.status, r.stderr) == (126, "XX Unknown subcommand nosuch.\n")
    r = box.run(USER, env=LANGUAGE)
    assert r.status == 0
    assert r.stderr.startswith("XX Usage:\n    XX mendor add\n        -i patch-id ...\n")


def test_the_remote_clients_messages_follow_the_users_language(box):
    box.write(CLIENT, remote_binary().read_bytes(), mode=0o755)
    r = box.run(USER, "list", "-n", "-x", env=LANGUAGE)
    assert (r.status, r.stderr) == (126, 'XX System name "-x" refused: ssh would read it as an '
                                         'option.\n')
    r = box.run(USER, "list", "-n", "web[3-1]", env=LANGUAGE)
    assert (r.status, r.stderr) == (126, 'XX System list "web[3-1]" refused: XX a range runs '
                                         'backwards.\n')


def distrusted_authorizations(box):
    box.chmod("/etc/security/authorizations", 0o664)


TABLE_TEXTS = [
    pytest.param(distrusted_authorizations, ["nosuch"], "stderr",
                 "XX /etc/security/authorizations: writable by group; "
                 "no authorizations are granted\n", id="authorization-database"),
    pytest.param(None, ["set", "-L"], "stderr", "XX No parameter assignments specified.\n",
                 id="missing-operands"),
    pytest.param(lambda box: box.standin("/usr/sbin/fxwsvc"), ["download", "-d", "/tmp/dl"],
                 "stderr", "XX /tmp/dl: /tmp is writable by others\n", id="root-directory"),
    pytest.param(lambda box: box.standin("/usr/sbin/updremove"),
                 ["remove", "-C", "fixwise.internal.statustags=true", "-i", "111111-01"], "stdout",
                 'REMOVE.0 XX "Request to remove update {0} was successful." "111111-01"\n',
                 id="remover-result"),
]


@pytest.mark.parametrize("setup, argv, stream, text", TABLE_TEXTS)
def test_table_texts_are_translated(box, setup, argv, stream, text):
    if setup:
        setup(box)
    r = box.run(USER, *argv, env=LANGUAGE)
    assert text in getattr(r, stream), r


@pytest.mark.parametrize("env", [
    pytest.param({}, id="no-locale"),
    pytest.param({"LANGUAGE": "xx"}, id="c-locale"),
    pytest.param({"LC_ALL": "C.UTF-8", "LANGUAGE": "../../../../home/alice/cat"},
                 id="catalogue-of-the-users-own"),
])
def test_no_catalogue_but_the_installed_one_for_a_real_language(box, pseudo_catalogue, env):
    box.write(f"/home/alice/cat/LC_MESSAGES/{DOMAIN}.mo", pseudo_catalogue, uid=UID, gid=UID)
    r = box.run(USER, "nosuch", env=env)
    assert (r.status, r.stderr) == (126, "Unknown subcommand nosuch.\n")
