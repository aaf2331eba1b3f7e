"""The Ansible collection mendkit.mendor (ansible/), driven by Debian's ansible-core on the client
host of a fleet (fleet.py) against simulated systems with real sshd, as the administrator ann,
who holds both authorizations there: the rolling-update playbook installs and restarts, a second
run changes nothing, check mode changes nothing and says what it would do, removal removes, and
with serial 1 and max_fail_percentage 0 the run stops after the system whose installer fails.
The collection is built (ansible-galaxy collection build) and installed as an administrator
would install it."""
import json
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from simhost import REPO, VERSION

ADMIN, HOME = "ann", "/home/ann"
COLLECTION = REPO / "ansible"
INSTALLER, REMOVER = "/usr/sbin/updinstall", "/usr/sbin/updremove"
CORE, KERNEL = "118800-04", "118100-04"     # in the depot; the kernel update asks for a restart
TARBALL = f"mendkit-mendor-{VERSION}.0.tar.gz"
INVENTORY = ("[fleet]\nalpha\nbeta\ngamma\n\n[fleet:vars]\n"
             "ansible_python_interpreter=/usr/bin/python3\n")
ANSIBLE_ENV = {"ANSIBLE_NOCOLOR": "1", "ANSIBLE_PIPELINING": "1", "ANSIBLE_FORKS": "3",
               "ANSIBLE_DEPRECATION_WARNINGS": "0"}
RECAP = re.compile(r"^(\S+)\s+: ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)", re.M)
ONE_LINE = re.compile(r"^(\S+) \| (\w+)!? => (\{.*\})$", re.M)

pytestmark = pytest.mark.skipif(shutil.which("ansible-playbook") is None,
                                reason="needs Debian's ansible-core")


@pytest.fixture(scope="module")
def tarball(tmp_path_factory):
    out = tmp_path_factory.mktemp("collection")
    subprocess.run(["ansible-galaxy", "collection", "build", "--output-path", out, COLLECTION],
                   check=True, capture_output=True, env={**os.environ, "HOME": str(out)})
    return (out / TARBALL).read_bytes()


def ansible(fleet, *argv, timeout=120):
    return fleet.client.run_cmd(ADMIN, list(argv), env=ANSIBLE_ENV, cwd=HOME, timeout=timeout)


@pytest.fixture
def three(make_fleet, tarball):
    f = make_fleet("alpha", "beta", "gamma")
    f.client.write(f"{HOME}/{TARBALL}", tarball, uid=1001, gid=1001)
    f.client.write(f"{HOME}/inventory", INVENTORY, uid=1001, gid=1001)
    r = ansible(f, "ansible-galaxy", "collection", "install", TARBALL)
    assert r.status == 0, r.stdout + r.stderr
    return f


def rolling_update(fleet, *ids, **extra):
    variables = {"mendor_ids": list(ids), "mendor_reboot_delay": 0, **extra}
    return ansible(fleet, "ansible-playbook", "-i", "inventory", "mendkit.mendor.rolling_update",
                   "-e", json.dumps(variables))


def recap(r):
    """{host: (ok, changed, unreachable, failed)} of the play recap."""
    return {m[1]: tuple(int(n) for n in m.groups()[1:]) for m in RECAP.finditer(r.stdout)}


def ad_hoc(fleet, arguments, *options):
    """The module on every system at once: {host: (outcome, result)}."""
    r = ansible(fleet, "ansible", "fleet", "-i", "inventory", "-o", "-m", "mendkit.mendor.update",
                "-a", arguments, *options)
    return r, {m[1]: (m[2], json.loads(m[3])) for m in ONE_LINE.finditer(r.stdout)}


def test_a_rolling_update_installs_restarts_and_then_has_nothing_to_do(three):
    f = three
    r = rolling_update(f, KERNEL, CORE)
    assert r.status == 0, r.stdout + r.stderr
    # The check of the role's arguments, the update, the request for the restart, the restart
    # and the wait: each system changed.
    assert recap(r) == {name: (5, 3, 0, 0) for name in f.hosts}, r.stdout
    for host in f.hosts.values():
        assert host.installed_ids()[-2:] == [CORE, KERNEL]     # in the order mendor gives
        [restart] = host.restarts()
        assert "run level 6" in restart
        assert len(host.calls(INSTALLER)) == 2

    r = rolling_update(f, KERNEL, CORE)
    assert (r.status, recap(r)) == (0, {name: (2, 0, 0, 0) for name in f.hosts}), r.stdout
    for host in f.hosts.values():
        assert (len(host.calls(INSTALLER)), len(host.restarts())) == (2, 1)


def outcomes(results, key):
    return {name: (outcome, result[key]) for name, (outcome, result) in results.items()}


def test_check_mode_says_what_would_be_done_in_order_and_removal_removes_once(three):
    f = three
    for host in f.hosts.values():
        assert host.run(ADMIN, "download", "-i", KERNEL, "-i", CORE).status == 0
    r, results = ad_hoc(f, f"ids={KERNEL},{CORE}", "--check")
    assert (r.status, outcomes(results, "installed")) == \
        (0, {name: ("CHANGED", [CORE, KERNEL]) for name in f.hosts}), r.stdout + r.stderr
    assert [host.calls(INSTALLER) for host in f.hosts.values()] == [[], [], []]

    r, results = ad_hoc(f, f"ids={KERNEL},{CORE}")
    assert (r.status, outcomes(results, "installed")) == \
        (0, {name: ("CHANGED", [CORE, KERNEL]) for name in f.hosts}), r.stdout + r.stderr
    assert all(result["reboot_required"] for _, result in results.values())

    # The kernel update requires the other: that one alone is not removed.
    r, results = ad_hoc(f, f"ids={CORE} state=absent")
    assert r.status == 2
    assert {result["msg"] for _, result in results.values()} == {
        f"Not removed: installed updates that were not named require them: {KERNEL}. "
        "Name those too to remove them."}

    r, results = ad_hoc(f, f"ids={CORE},{KERNEL} state=absent", "--check")
    assert (r.status, outcomes(results, "removed")) == \
        (0, {name: ("CHANGED", [KERNEL, CORE]) for name in f.hosts}), r.stdout + r.stderr
    assert [host.calls(REMOVER) for host in f.hosts.values()] == [[], [], []]

    for expected in (("CHANGED", [KERNEL, CORE]), ("SUCCESS", [])):  # then nothing to do
        r, results = ad_hoc(f, f"ids={CORE},{KERNEL} state=absent")
        assert (r.status, outcomes(results, "removed")) == \
            (0, {name: expected for name in f.hosts}), r.stdout + r.stderr
    for host in f.hosts.values():
        assert (CORE in host.installed_ids(), len(host.calls(REMOVER))) == (False, 2)


def test_serial_batches_stop_after_the_system_whose_installer_fails(three):
    f = three
    f.hosts["beta"].standin(INSTALLER, stdout="Installation of ORVXcore failed: out of space.\n",
                            stderr="updinstall: no space left on /usr\n", exit=5)
    r = rolling_update(f, CORE, mendor_serial=1, mendor_max_fail_percentage=0)
    assert r.status == 2, r.stdout + r.stderr
    assert set(recap(r)) == {"alpha", "beta"}          # gamma's batch never started
    assert recap(r)["beta"][3] == 1
    assert f"mendor add -i {CORE} failed (status 1): updinstall: no space left on /usr" in r.stdout
    assert '"failed_ids": [{"id": "118800-04", "status": 1}]' in r.stdout
    assert CORE in f.hosts["alpha"].installed_ids()
    assert CORE not in f.hosts["beta"].installed_ids()
    assert (CORE in f.hosts["gamma"].installed_ids(), f.hosts["gamma"].calls(INSTALLER)) == (False, [])


def test_the_build_target_makes_the_collection_that_ansible_doc_shows(tmp_path):
    build = Path(os.environ.get("MENDOR_BUILD_DIR") or REPO / "build")
    env = {**os.environ, "HOME": str(tmp_path)}
    subprocess.run(["cmake", "--build", build, "--target", "ansible-collection"], check=True,
                   capture_output=True, env=env)
    subprocess.run(["ansible-galaxy", "collection", "install", "-p", tmp_path / "c",
                    build / TARBALL], check=True, capture_output=True, env=env)
    r = subprocess.run(["ansible-doc", "mendkit.mendor.update"], capture_output=True, text=True,
                       env={**env, "ANSIBLE_COLLECTIONS_PATH": str(tmp_path / "c")})
    assert r.returncode == 0, r.stderr
    for option in ("= ids", "- state", "- download", "- directory"):
        assert f"\n{option}\n" in r.stdout
    for value in ("installed", "removed", "downloaded", "failed_ids", "reboot_required",
                  "stdout_lines", "stderr_lines"):
        assert f"\n- {value}\n" in r.stdout
