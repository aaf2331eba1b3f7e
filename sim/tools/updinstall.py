"""updinstall [-B backout-dir] update-dir: install one update on the simulated host.

Refuses an update installed already at that revision or higher (or obsoleted by an installed
update) and one whose requirements are not installed; otherwise records it installed, saves
backout data, prints its progress and the packages it installed, and writes a log that it
names on its last line."""
import os
import sys
import time

import simplatform as sp

TOOL = "updinstall"
USAGE = "Usage: updinstall [-B backout-dir] update-dir"
EXIT_NOT_ROOT, EXIT_REQUIRES, EXIT_BAD_UPDATE, EXIT_ALREADY = 3, 5, 6, 8


def refuse(lines, status):
    for line in lines:
        print(line)
    print("Updinstall is terminating.")
    print("See updinstall(1M) for more information.")
    sys.exit(status)


def main(argv):
    opts, args = sp.parse_command_line(TOOL, argv, "B:", USAGE)
    backout_root = opts.get("-B") or sp.SAVE_DIR
    directory = args[0].rstrip("/") or "/"
    if os.geteuid() != 0:
        sp.fail(TOOL, "effective user ID is not root; only root installs updates", EXIT_NOT_ROOT)
    if not os.path.isdir(directory):
        sp.fail(TOOL, f"{directory}: not an update directory", EXIT_BAD_UPDATE)
    try:
        update = sp.read_update_dir(directory)
    except (ValueError, OSError) as e:
        sp.fail(TOOL, str(e), EXIT_BAD_UPDATE)
    if update is None:
        sp.fail(TOOL, f"{directory}: no package of this update has a pkginfo file",
                EXIT_BAD_UPDATE)

    print("Checking installed patches...")
    records = sp.installed()
    check_not_installed(update, records)
    check_requirements(update, records)
    print("Verifying sufficient filesystem capacity (dry run method)...")
    print("Executing prepatch script...")
    print("Installing patch packages...")
    changed, skipped = install_packages(update, os.path.join(backout_root, update.id))
    record = update.record()
    record.update(backout=os.path.join(backout_root, update.id),
                  installed=time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
                  packages=[name for name, _ in update.packages])
    sp.save_installed(records + [record])
    log = write_log(update, changed, skipped)
    print("")
    print("Patch packages installed:")
    for name in changed:
        print(f"  {name}")
    print("Executing postpatch script...")
    print("")
    print(f"Patch {update.id} has been successfully installed.")
    print(f"See {log} for details")
    return 0


def check_not_installed(update, records):
    same = sp.find(records, update.id)
    if same is not None:
        refuse([f"Patch {update.id} has already been applied."], EXIT_ALREADY)
    cover = sp.covered_by(records, update.id)
    if cover is not None:
        how = "superseded" if sp.split_id(cover["id"])[0] == update.base else "obsoleted"
        refuse([f"Patch {update.id} has already been {how} by installed update {cover['id']}."],
               EXIT_ALREADY)


def check_requirements(update, records):
    missing = [r for r in update.requires if sp.satisfying(records, r) is None]
    if missing:
        refuse([f"Patch {update.id} failed: it requires update {r}, which is not installed."
                for r in missing], EXIT_REQUIRES)


def install_packages(update, backout):
    """Patch the packages the host has; save what they were. Returns the names patched and
    the names passed over because the host lacks the package."""
    table = sp.packages()
    saved, changed, skipped = {}, [], []
    for name, fields in update.packages:
        if name not in table:
            skipped.append(name)
            continue
        saved[name] = table[name]
        table[name] = {"version": fields.get("VERSION", "1.0"), "patched_by": update.id}
        changed.append(name)
    os.makedirs(backout, 0o755, exist_ok=True)
    sp.save_json(os.path.join(backout, "backout.json"), {"id": update.id, "packages": saved})
    sp.save_packages(table)
    return changed, skipped


def write_log(update, changed, skipped):
    lines = ["Dryrun complete.", "No changes were made to the system.", ""]
    for name in changed:
        lines += ["This appears to be an attempt to install the same architecture and",
                  f"version of package {name} which is already installed.  This",
                  "installation will attempt to overwrite this package.", "",
                  f"Installation of <{name}> was successful."]
    for name in skipped:
        lines += ["Package not patched:", f"PKG={name}", "Original package not installed."]
    if update.has_property("reconfigafter") or update.has_property("reconfigimmediate"):
        lines += ["", f"Update {update.id} takes full effect after a reconfiguration restart."]
    path = os.path.join(sp.PATCH_DIR, update.id, "log")
    sp.write_atomic(path, "\n".join(lines) + "\n")
    return path


if __name__ == "__main__":
    sys.exit(main(sys.argv))
