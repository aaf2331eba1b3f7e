"""init RUNLEVEL: the simulated host records a run-level change and says so. It never
restarts or stops anything."""
import os
import sys
import time

import simplatform as sp


def main(argv):
    if len(argv) != 2 or argv[1] not in tuple("0123456sSqQ"):
        sp.fail("init", "Usage: init [0123456sSqQ]", 1)
    if os.geteuid() != 0:
        sp.fail("init", "must be super-user", 1)
    stamp = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime())
    with open(sp.RESTARTS, "a", encoding="utf-8") as f:
        f.write(f"{stamp} run level {argv[1]} requested by uid {os.getuid()}\n")
    what = "restart" if argv[1] == "6" else f"change to run level {argv[1]}"
    print(f"init: {what} requested; the simulated host has recorded it and keeps running.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
