"""The CIM client of the simulated host: no management console can be reached from here, so
every system named after "--" (as -n NAME) is reported unreachable and the status is 1."""
import sys


def main(argv):
    words = argv[1:]
    after = words[words.index("--") + 1:] if "--" in words else []
    systems = [after[i + 1] for i in range(len(after) - 1) if after[i] == "-n"]
    command = words[0] if words else "?"
    for name in systems or ["this host"]:
        print(f"mendor.cim: {command}: {name}: no management console is reachable from "
              "the simulated host.", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
