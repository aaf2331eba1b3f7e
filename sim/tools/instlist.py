"""instlist -p: the installed updates of the simulated host, one line each, in the order in
which they were installed."""
import sys

import simplatform as sp


def line(r):
    def words(items):
        return ", ".join(items)
    return (f"Patch: {r['id']} Obsoletes: {words(r['obsoletes'])} "
            f"Requires: {words(r['requires'])} Incompatibles: {words(r['incompatibles'])} "
            f"Packages: {words(r['packages'])}")


def main(argv):
    if argv[1:] != ["-p"]:
        sp.fail("instlist", "Usage: instlist -p", 1)
    for r in sp.installed():
        print(line(r))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
