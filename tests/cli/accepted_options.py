"""What the command line of each subcommand accepts, found by asking the binary itself: every
option letter, every long option the sources name, and each kind of -x list, tried one at a time
by a user without any authorization in a fresh simulated host. An option the subcommand does not
take ends with its own message ("invalid option", "illegal option", "Unknown -x option"); any
other outcome (a missing value, a missing update list, a refusal, a remote client not installed)
means the command line took it.

  accepted(host) -> {subcommand: Accepted(letters, long, lists)}"""
import re
import string
from dataclasses import dataclass

from simhost import REPO

SUBCOMMANDS = ["add", "analyze", "download", "get", "getdocument", "order", "remove", "set",
               "unset", "update", "reboot", "list"]
LETTERS = string.ascii_letters + "@"
LIST_KINDS = ["idlist=", "mlist="]
PROBER = "probe"
LONG_IN_SOURCE = re.compile(r'"(--[a-z][a-z-]*)"')

# Each probe prints "SUBCOMMAND KIND WORD" when the subcommand took it.
SCRIPT = r"""
# Each try in a session of its own: an option may make mendor signal its process group.
try() { setsid -w /usr/sbin/mendor "$sub" "$@" </dev/null 2>&1; }
for sub in "$@"; do
  for letter in $LETTERS; do
    case $(try "-$letter") in *"invalid option -- '$letter'"*) ;; *) echo "$sub letter $letter" ;; esac
  done
  for option in $LONG; do
    case $(try "$option") in *"illegal option: $option"*) ;; *) echo "$sub long $option" ;; esac
  done
  for kind in $KINDS; do
    case $(try -x "${kind}/nonexistent/list") in
      *"/nonexistent/list: No such file or directory"*) echo "$sub list $kind" ;;
    esac
  done
done
"""


@dataclass(frozen=True)
class Accepted:
    letters: frozenset
    long: frozenset
    lists: frozenset


def long_options_of_the_sources():
    """Every "--word" the sources spell out: the candidates for the long options."""
    found = set()
    for path in (REPO / "src").rglob("*.cc"):
        found |= set(LONG_IN_SOURCE.findall(path.read_text()))
    return sorted(found - {"--help", "--version"})


def accepted(host):
    host.add_user(PROBER, 1999)
    env = {"LETTERS": " ".join(LETTERS), "LONG": " ".join(long_options_of_the_sources()),
           "KINDS": " ".join(LIST_KINDS)}
    r = host.run_cmd(PROBER, ["/bin/bash", "-c", SCRIPT, "probe", *SUBCOMMANDS], env=env,
                     timeout=120)
    assert r.status == 0, r.stderr
    taken = [line.split(" ", 2) for line in r.stdout.splitlines()]
    return {sub: Accepted(*(frozenset(word for s, k, word in taken if (s, k) == (sub, kind))
                            for kind in ("letter", "long", "list")))
            for sub in SUBCOMMANDS}
