"""enum_updates [-p] [-z]: the updates installed on the simulated host; -p adds the details;
-z prints nothing and exits with the host's zone count (1: no local zones)."""
import getopt
import sys

import simplatform as sp


def main(argv):
    try:
        opts, args = getopt.getopt(argv[1:], "pz")
    except getopt.GetoptError as e:
        sp.fail("enum_updates", f"{e.msg}\nUsage: enum_updates [-p] [-z]", 255)
    flags = {o for o, _ in opts}
    if args:
        sp.fail("enum_updates", "Usage: enum_updates [-p] [-z]", 255)
    if "-z" in flags:
        return sp.zone_count()
    records = sp.installed()
    if not records:
        print("No updates are installed.")
        return 0
    for r in records:
        cover = sp.covered_by(records, r["id"])
        note = f"  (superseded by {cover['id']})" if cover else ""
        print(f"{r['id']}  {r.get('synopsis', '')}{note}")
        if "-p" in flags:
            detail = (("installed", r.get("installed", "")),
                      ("requires", " ".join(r["requires"])),
                      ("obsoletes", " ".join(r["obsoletes"])),
                      ("packages", " ".join(r["packages"])),
                      ("properties", r.get("properties", "")))
            for key, value in detail:
                print(f"           {key + ':':12}{value or '-'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
