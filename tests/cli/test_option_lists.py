"""The option lists of the manual page and of the completion agree with what the command line of
each subcommand accepts (accepted_options.py asks the binary itself): the synopsis of each
subcommand names exactly its options, its kinds of -x list and the long options; the completion
offers exactly the same, less the options that the remote client always refuses."""
import pytest

import accepted_options
from accepted_options import SUBCOMMANDS
from test_completion import SCRIPT as COMPLETION, INSTALLED, USER, UID, complete
from test_manual import PAGE, sections

# Refused before any connection whatever their value: offering them would only lead to an error;
# and what the remote client adds for the mendor on each system, not for typing.
REFUSED_LETTERS = {"p", "r", "l"}
REFUSED_LONG = {"--password", "--rolepassword", "--rolename", "--interrupt-on-eof"}
# What the remote client adds for the mendor on each system: never typed, never offered.
CLIENTS_OWN_LONG = {"--interrupt-on-eof"}


@pytest.fixture(scope="module")
def accepted():
    import simhost
    with simhost.Host() as host:
        yield accepted_options.accepted(host)


def mdoc_options(text):
    """(letters, long options, -x kinds, placeholders) that the mdoc text names."""
    letters, long, kinds, placeholders = set(), set(), set(), set()
    for line in text.splitlines():
        words = line.lstrip(".").split()
        for i, word in enumerate(words[:-1]):
            following = words[i + 1].rstrip(",")
            if word == "Fl" and following == "Fl" and i + 2 < len(words):
                long.add("--" + words[i + 2].rstrip(","))
            elif word == "Fl" and (i == 0 or words[i - 1] != "Fl"):
                letters |= set(following) if following.isalpha() or "@" in following else set()
            elif word == "Cm" and following in accepted_options.LIST_KINDS:
                kinds.add(following)
            elif word == "Ar" and following in ("remote-options", "long-options"):
                placeholders.add(following)
    return letters, long, kinds, placeholders


def page_options():
    """{subcommand: (letters, long options, kinds)} from the synopsis of each subcommand, its
    placeholders spelled out from the list of remote options."""
    by_section = sections(PAGE.read_text())
    remote_letters, remote_long, _, _ = mdoc_options(
        "\n".join(line for line in by_section["Remote options"].splitlines()
                  if line.startswith(".It ")))
    remote_letters -= {"x"}  # -x mlist= is named in each synopsis that takes it
    found = {}
    for sub in SUBCOMMANDS:
        synopsis = by_section[sub].split("\n.Pp\n")[0]
        letters, long, kinds, placeholders = mdoc_options(synopsis)
        if "remote-options" in placeholders:
            letters |= remote_letters
        if placeholders:
            long |= remote_long
        found[sub] = (letters, long, kinds)
    return found


@pytest.mark.parametrize("sub", SUBCOMMANDS)
def test_the_synopsis_names_exactly_what_the_subcommand_takes(accepted, sub):
    letters, long, kinds = page_options()[sub]
    taken = accepted[sub]
    assert sorted(letters) == sorted(taken.letters)
    assert sorted(long) == sorted(taken.long)
    assert sorted(kinds) == sorted(taken.lists)


def test_every_subcommand_takes_the_same_long_options(accepted):
    assert len({taken.long for taken in accepted.values()}) == 1


@pytest.fixture(scope="module")
def completion_host():
    import simhost
    with simhost.Host() as host:
        host.add_user(USER, UID)
        host.write(INSTALLED, COMPLETION.read_bytes())
        yield host


@pytest.mark.parametrize("sub", SUBCOMMANDS)
def test_the_completion_offers_exactly_what_the_subcommand_takes(accepted, completion_host, sub):
    taken = accepted[sub]
    offered = complete(completion_host, f"mendor {sub} -")
    expected = ({f"-{letter}" for letter in taken.letters - REFUSED_LETTERS} |
                (taken.long - REFUSED_LONG - CLIENTS_OWN_LONG))
    assert offered == sorted(expected)
    if "x" in taken.letters:
        assert complete(completion_host, f"mendor {sub} -x ") == sorted(taken.lists)
