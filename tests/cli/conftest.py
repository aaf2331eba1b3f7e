"""Fixtures of the command-line tests: `host`, a fresh simulated host per test (simhost.py).

Where the machine cannot host (not root, no namespaces, no overlayfs) the tests are skipped
with the reason, except under CI (CI=true), where that is a failure."""
import os

import pytest

import fleet
import simhost


def _unavailable():
    try:
        simhost.session()
    except simhost.Unavailable as e:
        return str(e)
    return None


def pytest_report_header(config):
    reason = _unavailable()
    return f"simulated host: {reason or 'available'}; binary {simhost.default_binary()}"


def _cannot(message):
    if os.environ.get("CI") == "true":
        pytest.fail(message)
    pytest.skip(message)


def _fresh_host(stateful):
    reason = _unavailable()
    if reason:
        _cannot(f"command-line tests need the simulated host: {reason}")
    return simhost.Host(stateful=stateful)


@pytest.fixture
def host():
    with _fresh_host(stateful=False) as h:
        yield h


@pytest.fixture
def platform_host():
    """A fresh host with the stateful simulated platform laid (simhost.Host(stateful=True))."""
    with _fresh_host(stateful=True) as h:
        yield h


@pytest.fixture
def make_fleet():
    """make_fleet(*names, **options) lays a fleet.Fleet of target hosts and a client host;
    every fleet made is closed after the test."""
    made = []

    def make(*names, **options):
        reason = _unavailable()
        if reason:
            _cannot(f"fleet tests need the simulated host: {reason}")
        try:
            made.append(fleet.Fleet(names, **options))
        except fleet.Unavailable as e:
            _cannot(f"fleet tests: {e}")
        return made[-1]

    yield make
    for f in made:
        f.close()
