"""fxwsvc, the update analysis service of the simulated host; the depot under /var/lib/orvex-sim
plays the update server.

  fxwsvc -l [-@] [-p list] [-C name=value]...          what applies to the host
  fxwsvc -d [-p list] [-D dir] [-C name=value]...      download into dir (or the parameter
                                                       fixwise.download.directory)
  fxwsvc -i [-p list] [-D dir] [-C name=value]...      download and install, in dependency order
  fxwsvc -g class/name                                 show a document (ReadMe, collection,
                                                       category)
list: update IDs separated by commas. The server is unreachable while /var/lib/orvex-sim/offline
exists."""
import getopt
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

import simplatform as sp

TOOL = "fxwsvc"
USAGE = ("Usage: fxwsvc -l [-@] [-p list] [-C name=value]... | -d|-i [-p list] [-D dir] "
         "[-C name=value]... | -g class/name")
DOC_CLASSES = ("ReadMe", "collection", "category")


def main(argv):
    try:
        opts, args = getopt.getopt(argv[1:], "ldig:@p:D:C:")
    except getopt.GetoptError as e:
        sp.fail(TOOL, f"{e.msg}\n{USAGE}", 2)
    modes = [o for o, _ in opts if o in ("-l", "-d", "-i", "-g")]
    if args or len(modes) != 1:
        sp.fail(TOOL, USAGE, 2)
    values = {o: v for o, v in opts}
    selected = [i for i in values.get("-p", "").split(",") if i] if "-p" in values else None
    try:
        params = sp.Parameters(sp.parse_overrides(TOOL, [v for o, v in opts if o == "-C"]))
    except sp.SyntaxProblem as e:
        sp.fail(TOOL, str(e), 1)
    except OSError as e:
        sp.fail(TOOL, str(e), 1)
    connect(params)
    mode = modes[0]
    if mode == "-g":
        return document(values["-g"])
    if mode == "-l":
        return analyze(selected, "-@" in values)
    directory = values.get("-D") or params.get("fixwise.download.directory")
    if not directory:
        sp.fail(TOOL, "no download directory: set fixwise.download.directory", 1)
    if mode == "-d":
        return download(selected, directory)[1]
    return install(selected, directory, params)


def connect(params):
    url = params.get("fixwise.server.url") or sp.SERVER
    if not sp.server_reachable() or url != sp.SERVER:
        print(f"ERROR [{TOOL}] StateMachine.start(): State machine failed. "
              f"(cannot connect to {url})", file=sys.stderr)
        sys.exit(1)


def progress(offer):
    print(f"Assessing the host {os.uname().nodename}")
    print("." * 24)
    print(f"Retrieved {len(offer)} update descriptions from {sp.SERVER}")


def applicable(offer, records):
    """The newest revision of each base offered, less what the host has at that revision or
    higher, what an installed update obsoletes, and what another applicable update obsoletes."""
    newest = {}
    for u in offer.values():
        if u.base not in newest or u.revision > newest[u.base].revision:
            newest[u.base] = u
    candidates = [u for u in newest.values() if sp.find(records, u.id) is None
                  and sp.covered_by(records, u.id) is None]
    return sorted((u for u in candidates if not any(
        v is not u and any(sp.split_id(o)[0] == u.base and sp.split_id(o)[1] >= u.revision
                           for o in v.obsoletes) for v in candidates)), key=lambda u: u.id)


def needs(update, records):
    return [r for r in update.requires if sp.satisfying(records, r) is None]


def describe(update, records, extended):
    missing = needs(update, records)
    line = f"{update.id}  {update.synopsis}"
    if missing:
        line += f"  (needs {', '.join(missing)})"
    print(line)
    if extended:
        for key, value in (("requires", " ".join(update.requires)),
                           ("obsoletes", " ".join(update.obsoletes)),
                           ("packages", " ".join(n for n, _ in update.packages)),
                           ("properties", update.properties),
                           ("form", "archive" if update.path.endswith(".jar") else "directory")):
            print(f"           {key + ':':12}{value or '-'}")


def analyze(selected, extended):
    offer, records = sp.depot(), sp.installed()
    progress(offer)
    print("Required updates determined")
    status = 0
    if selected is None:
        found = applicable(offer, records)
        for u in found:
            describe(u, records, extended)
        print(f"{len(found)} updates apply to this host." if found
              else "The host is up to date: no update applies.")
        return 0
    for update_id in selected:
        if update_id not in offer:
            print(f"{TOOL}: {update_id}: not available from the update server", file=sys.stderr)
            status = 1
        elif sp.find(records, update_id) or sp.covered_by(records, update_id):
            print(f"{update_id}  already installed or superseded on this host")
        else:
            describe(offer[update_id], records, extended)
    return status


def download(selected, directory):
    """Copies the updates into directory; returns (the updates copied, exit status)."""
    offer, records = sp.depot(), sp.installed()
    progress(offer)
    status = 0
    if selected is None:
        wanted = applicable(offer, records)
    else:
        wanted = []
        for update_id in selected:
            if update_id in offer:
                wanted.append(offer[update_id])
            else:
                print(f"{TOOL}: {update_id}: not available from the update server",
                      file=sys.stderr)
                status = 1
    os.makedirs(directory, 0o755, exist_ok=True)
    copied = []
    for u in wanted:
        name = os.path.basename(u.path)
        target = os.path.join(directory, name)
        print(f"Downloading {name}")
        remove_entry(target)
        if os.path.isdir(u.path):
            shutil.copytree(u.path, target, copy_function=create_copy)
        else:
            create_copy(u.path, target)
        print(f"{u.id} downloaded to {target}")
        copied.append((u, target))
    if not wanted:
        print("Nothing to download.")
    return copied, status


def remove_entry(path):
    """Whatever lies at path goes, a link as a link: nothing is followed."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return
    if stat.S_ISDIR(st.st_mode):
        shutil.rmtree(path)
    else:
        os.unlink(path)


def create_copy(source, target):
    """A fresh file at target: a link or file planted there meanwhile makes it fail."""
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
    with open(source, "rb") as src, os.fdopen(fd, "wb") as dst:
        shutil.copyfileobj(src, dst)
        os.fchmod(dst.fileno(), 0o755 if os.fstat(src.fileno()).st_mode & 0o111 else 0o644)
    return target


def install(selected, directory, params):
    copied, status = download(selected, directory)
    by_update = {id(u): target for u, target in copied}
    backout = params.get("fixwise.backout.directory") or ""
    failed = 0
    order = sp.dependency_order([u for u, _ in copied])
    for u in order:
        if not run_installer(u, by_update[id(u)], backout):
            failed += 1
    if order:
        print(f"{len(order) - failed} of {len(order)} updates installed.")
    return 1 if failed or status else 0


def run_installer(update, target, backout):
    staging = tempfile.mkdtemp(prefix="fxwsvc.", dir="/var/tmp")
    try:
        if target.endswith(".jar"):
            with zipfile.ZipFile(target) as z:
                z.extractall(staging)
            staged = os.path.join(staging, update.id)
        else:
            staged = target
        argv = ["updinstall"] + (["-B", backout] if backout else []) + [staged]
        done = subprocess.run(argv, executable="/usr/sbin/updinstall", capture_output=True,
                              text=True)
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    for line in done.stdout.splitlines():
        if line.startswith("Patch ") and "packages" not in line:
            print(line)
    sys.stderr.write(done.stderr)
    if done.returncode == 0 and (update.has_property("reconfigafter")
                                 or update.has_property("reconfigimmediate")):
        open("/reconfigure", "w").close()
    return done.returncode == 0


def document(name):
    doc_class, _, doc_name = name.partition("/")
    path = os.path.join(sp.DOCS, doc_class, doc_name)
    if doc_class not in DOC_CLASSES or not doc_name or "/" in doc_name or doc_name[0] == "." \
            or not os.path.isfile(path):
        sp.fail(TOOL, f"{name}: no such document on the update server "
                      "(classes: ReadMe, collection, category)", 1)
    with open(path, encoding="utf-8") as f:
        sys.stdout.write(f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
