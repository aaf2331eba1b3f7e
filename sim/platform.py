"""Lays the simulated Orvex platform into a host: the stateful stand-in tools, the update
server's depot (built from sim/depot/updates.txt), its documents, the packages and updates the
host has from the start, and the service's own defaults.

`bundle()` reads what is needed from the repository (outside the host); `lay(bundle, install)`
runs inside the host (chrooted) and writes it there. `install(path, tool_file)` is the
caller's way of putting a launcher at a tool's path that runs the given Python file."""
import io
import json
import os
import zipfile
from pathlib import Path

SIM = Path(__file__).resolve().parent
TOOLS_DIR = "/usr/lib/simhost/tools"
STATE = "/var/lib/orvex-sim"
DEPOT = f"{STATE}/depot"
SPOOL = "/var/spool/mendkit"
BACKOUT = "/var/lib/mendkit/backout"
SERVICE_DEFAULTS = "/usr/lib/patch/fxw/Config.properties"
SERVICE_DEFAULTS_TEXT = (
    "# Defaults of the update analysis service (fxwsvc) of the simulated host.\n"
    "fixwise.server.url.default=https://updates.orvex.example/depot\n")

# The people of a host laid to be tried by hand (script/demo, script/simhost --stateful):
# login, uid, what the authorization database grants them. ann is also in the group staff.
PEOPLE = (("ann", 1001, "read and write"), ("rex", 1002, "read only"),
          ("wes", 1003, "write only"), ("otto", 1004, "no authorization"))


def add_people(host):
    """Adds PEOPLE to a simhost.Host and grants them their authorizations (root holds both)."""
    for name, uid, _ in PEOPLE:
        host.add_user(name, uid, groups=["staff"] if name == "ann" else ())
    holders = lambda word: ["root"] + [n for n, _, what in PEOPLE if word in what]  # noqa: E731
    host.authorize(read=holders("read"), write=holders("write"))


# The tools, by the path the host runs them from.
TOOLS = {
    "/usr/sbin/updinstall": "updinstall.py",
    "/usr/sbin/updremove": "updremove.py",
    "/usr/bin/instlist": "instlist.py",
    "/usr/lib/patch/enum_updates": "enum_updates.py",
    "/usr/sbin/fxwsvc": "fxwsvc.py",
    "/usr/sbin/fxwsetup": "fxwsetup.py",
    "/usr/sbin/init": "init.py",
    "/usr/sadm/lib/mendkit/mendor.cim": "mendor_cim.py",
}


def bundle():
    """Everything lay() needs, read from the repository."""
    tools = {p.name: p.read_text() for p in (SIM / "tools").glob("*.py")}
    docs = {str(p.relative_to(SIM / "depot" / "docs")): p.read_text()
            for p in (SIM / "depot" / "docs").rglob("*") if p.is_file()}
    tables = {name: (SIM / "depot" / name).read_text()
              for name in ("updates.txt", "installed.txt", "packages.txt")}
    return {"tools": tools, "docs": docs, "tables": tables}


def rows(text):
    """The rows of a table file: its non-comment lines split at '|', '-' read as empty."""
    for line in text.splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            cells = [c.strip() for c in line.split("|")]
            yield ["" if c == "-" else c for c in cells]


def sample_updates(tables):
    """(id, form, packages, requires, obsoletes, properties, synopsis) of the depot."""
    for cells in rows(tables["updates.txt"]):
        update_id, form, pkgs, requires, obsoletes, properties, synopsis = cells
        yield update_id, form, pkgs.split(), requires.split(), obsoletes.split(), \
            properties, synopsis


def pkginfo(update_id, package, requires, obsoletes, properties, synopsis):
    lines = [f"PKG={package}", f"NAME={synopsis} ({package})", "ARCH=x86_64",
             f"VERSION=11.4.0,PATCH={update_id}", "CATEGORY=system", "VENDOR=Orvex Systems",
             f"QELM_PATCHID={update_id}", f"QELM_SYNOPSIS={synopsis}"]
    if requires:
        lines.append("QELM_REQUIRES=" + " ".join(requires))
    if obsoletes:
        lines.append("QELM_OBSOLETES=" + " ".join(obsoletes))
    if properties:
        lines.append("QELM_PATCH_PROPERTIES=" + properties)
    return "\n".join(lines) + "\n"


def readme(update_id, packages, requires, obsoletes, properties, synopsis):
    title = f"Update {update_id}: {synopsis}"
    lines = [title, "=" * len(title), "",
             f"Packages:    {' '.join(packages)}",
             f"Requires:    {' '.join(requires) or 'nothing'}",
             f"Obsoletes:   {' '.join(obsoletes) or 'nothing'}",
             f"Properties:  {properties or 'none'}", ""]
    if "reconfigafter" in properties.split():
        lines += ["After installing this update, restart the host with a reconfiguration",
                  "(mendor add creates /reconfigure; then mendor reboot).", ""]
    lines += [f"Install with:  mendor download -i {update_id}",
              f"               mendor add -i {update_id}", ""]
    return "\n".join(lines)


def update_files(update_id, packages, requires, obsoletes, properties, synopsis):
    """The files of one update, by path relative to the depot."""
    files = {f"{update_id}/{p}/pkginfo": pkginfo(update_id, p, requires, obsoletes, properties,
                                                 synopsis) for p in packages}
    files[f"{update_id}/README.{update_id}"] = readme(update_id, packages, requires, obsoletes,
                                                      properties, synopsis)
    return files


def jar(files):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(files):
            z.writestr(name, files[name])
    return data.getvalue()


# --- inside the host ----------------------------------------------------------------------

def _write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), 0o755, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    os.chown(path, 0, 0)
    os.chmod(path, mode)


def _save(path, value):
    _write(path, json.dumps(value, indent=1) + "\n")


def lay(b, install):
    for name, text in b["tools"].items():
        _write(f"{TOOLS_DIR}/{name}", text)
    for path, name in TOOLS.items():
        install(path, f"{TOOLS_DIR}/{name}")
    for d in (STATE, f"{STATE}/save", SPOOL, BACKOUT, "/var/log/updinstall", "/var/tmp"):
        os.makedirs(d, 0o755, exist_ok=True)
    os.chmod("/var/tmp", 0o1777)
    _write(f"{STATE}/zones", "1\n")
    _write(f"{STATE}/restarts", "")
    _write(SERVICE_DEFAULTS, SERVICE_DEFAULTS_TEXT)
    _lay_depot(b)
    _lay_installed(b)


def _lay_depot(b):
    for update_id, form, pkgs, requires, obsoletes, props, synopsis in sample_updates(
            b["tables"]):
        files = update_files(update_id, pkgs, requires, obsoletes, props, synopsis)
        if form == "jar":
            _write(f"{DEPOT}/{update_id}.jar", jar(files))
        else:
            for rel, text in files.items():
                _write(f"{DEPOT}/{rel}", text)
        _write(f"{DEPOT}/docs/ReadMe/{update_id}",
               readme(update_id, pkgs, requires, obsoletes, props, synopsis))
    for rel, text in b["docs"].items():
        _write(f"{DEPOT}/docs/{rel}", text)


def _lay_installed(b):
    table = {}
    for cells in rows(b["tables"]["packages.txt"]):
        name, version = cells[0].split()[:2]
        table[name] = {"version": version, "patched_by": None}
    records = []
    for update_id, pkgs, requires, obsoletes, props, synopsis in rows(
            b["tables"]["installed.txt"]):
        names = [p for p in pkgs.split() if p in table]
        saved = {n: table[n] for n in names}
        for n in names:
            table[n] = {"version": f"11.4.0,PATCH={update_id}", "patched_by": update_id}
        backout = f"{BACKOUT}/{update_id}"
        _save(f"{backout}/backout.json", {"id": update_id, "packages": saved})
        records.append({"id": update_id, "obsoletes": obsoletes.split(),
                        "requires": requires.split(), "incompatibles": [], "packages": names,
                        "properties": props, "synopsis": synopsis, "backout": backout,
                        "installed": "2026-11-02 09:00 UTC"})
    _save(f"{STATE}/packages.json", table)
    _save(f"{STATE}/installed.json", records)
