"""Fixtures of the command-line tests: `host`, a fresh simulated host per test (simhost.py).

Where the machine cannot host (not root, no namespaces, no overlayfs) the tests are skipped
with the reason, except under CI (CI=true), where that is a failure."""
import os

import pytest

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


@pytest.fixture
def host():
    reason = _unavailable()
    if reason:
        message = f"command-line tests need the simulated host: {reason}"
        if os.environ.get("CI") == "true":
            pytest.fail(message)
        pytest.skip(message)
    with simhost.Host() as h:
        yield h
