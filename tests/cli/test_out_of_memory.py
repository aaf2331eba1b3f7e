"""Memory that runs out ends a run with the system's message and status 127, whichever
allocation fails: one through operator new, which the new handler ends, or one that reports
its failure by throwing std::bad_alloc (mendor's own tables, the C++ runtime), which the
binary ends where it is thrown (src/runtime/throw_exit.cc) instead of reaching terminate's
abort. Nothing on the way to the message may need memory itself.

Each command runs under address-space limits stepped from below what the loader needs to
above what the command needs: through the start's first allocations and through the 4 MB
table of bases that order sorts with, which a throw reports. Whatever a limit makes fail,
the run ends as the program says, never by a signal."""
import pytest

import simhost
from updatefiles import pkginfo

UPDATE = "111111-01"
OUT_OF_MEMORY = "Cannot allocate memory\n"
# What the loader says when it cannot map the C library or set up the first thread.
LOADER_FAILED = ("/usr/sbin/mendor: error while loading shared libraries: ",
                 "cannot allocate TLS data structures for initial thread\n")
# Finely where the start's first allocations fail, a window of about 130 KB (the heap's
# first growth), then coarsely up to where order has all it needs.
LIMITS_KB = " ".join(str(kb) for kb in [*range(2000, 5000, 20), *range(5000, 9001, 250)])
# One run of the command per limit, in one shell: "LIMIT STATUS" lines, each run's
# standard error in a file of its own.
LADDER = f"""for kb in {LIMITS_KB}; do
  (ulimit -S -v $kb; exec /usr/sbin/mendor "$@" > /dev/null 2> /tmp/err.$kb)
  echo "$kb $?"
done"""

CASES = [  # words, status and standard error of a run with memory enough
    (["nosuch"], 126, "Unknown subcommand nosuch.\n"),
    (["order", "-i", UPDATE], 0, ""),
]


@pytest.mark.parametrize("words, status, err", CASES, ids=[c[0][0] for c in CASES])
def test_each_memory_limit_ends_a_run_as_the_program_says(host, words, status, err):
    if simhost.sanitized(simhost.default_binary()):
        pytest.skip("a sanitized binary cannot start under a lowered address-space limit")
    host.add_user("wes", 1003)
    host.authorize(read=["wes"], write=["wes"])
    host.write(f"/var/spool/mendkit/{UPDATE}/ORVXpkg/pkginfo", pkginfo(UPDATE))
    ran = host.run_cmd("wes", ["/bin/sh", "-c", LADDER, "sh", *words], timeout=120)
    outcomes = []
    for line in ran.stdout.splitlines():
        kb, ended = line.split()
        message = host.read(f"/tmp/err.{kb}")
        if int(ended) == 127 and message.startswith(LOADER_FAILED):
            continue  # mendor itself never ran
        outcomes.append((int(ended), message))
        assert (int(ended), message) in ((status, err), (127, OUT_OF_MEMORY)), f"under {kb} KB: {ran}"
    assert (127, OUT_OF_MEMORY) in outcomes and (status, err) in outcomes, outcomes
