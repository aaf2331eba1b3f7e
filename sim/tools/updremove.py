"""updremove [-t] update-id: back one installed update out of the simulated host.

Exit codes: 0 backed out; 1 usage error; 2 not installed; 3 not run as root; 6 obsoleted by
an installed update; 8 malformed update ID; 12 backout data missing; 15 required by an
installed update."""
import os
import shutil
import sys

import simplatform as sp

TOOL = "updremove"
USAGE = "Usage: updremove [-t] update-id"
(EXIT_NOT_APPLIED, EXIT_NOT_ROOT, EXIT_OBSOLETED, EXIT_BAD_ID, EXIT_NO_BACKOUT,
 EXIT_REQUIRED) = 2, 3, 6, 8, 12, 15


def terminate(status, message=None):
    if message:
        print(f"{TOOL}: {message}", file=sys.stderr)
    print("Updremove is terminating.")
    sys.exit(status)


def main(argv):
    _, args = sp.parse_command_line(TOOL, argv, "t", USAGE)
    update_id = args[0]
    if not sp.well_formed(update_id):
        sp.fail(TOOL, f"{update_id}: not an update ID (six digits, a dash, two digits)",
                EXIT_BAD_ID)
    if os.geteuid() != 0:
        sp.fail(TOOL, "effective user ID is not root; only root backs out updates",
                EXIT_NOT_ROOT)

    print("Checking installed patches...")
    records = sp.installed()
    record = sp.find(records, update_id)
    if record is None:
        print(f"Patch {update_id} has not been applied to this system.")
        terminate(EXIT_NOT_APPLIED)
    others = [r for r in records if r is not record]
    cover = sp.covered_by(others, update_id)
    if cover is not None:
        terminate(EXIT_OBSOLETED, f"{update_id} has been obsoleted by installed update "
                                  f"{cover['id']}; back out {cover['id']} first.")
    for r in others:
        if any(sp.satisfying(records, req) is record for req in r["requires"]):
            terminate(EXIT_REQUIRED, f"{update_id} is required by installed update "
                                     f"{r['id']}; back out {r['id']} first.")
    saved = sp.load_json(os.path.join(record.get("backout", ""), "backout.json"), None)
    if saved is None:
        terminate(EXIT_NO_BACKOUT, f"{update_id}: no backout data in {record.get('backout')}")

    print(f"Backing out patch {update_id}...")
    table = sp.packages()
    for name, previous in saved["packages"].items():
        if previous is None:
            table.pop(name, None)
        else:
            table[name] = previous
    sp.save_packages(table)
    sp.save_installed(others)
    shutil.rmtree(record["backout"], ignore_errors=True)
    shutil.rmtree(os.path.join(sp.PATCH_DIR, update_id), ignore_errors=True)
    print("")
    print(f"Patch {update_id} has been backed out.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
