"""What the stand-in tools of the simulated Orvex host share: where the host keeps its state,
how updates and their pkginfo files are read, what is installed, what the update server (the
depot) offers, and how the service parameters resolve.

Every tool runs inside the simulated host. State lives in files under /var/lib/orvex-sim, written
only by tools running as root and readable by everybody, so that the report and listing tools
work for any user."""
import getopt
import json
import os
import socket
import sys
import tempfile
import zipfile

STATE = "/var/lib/orvex-sim"
INSTALLED = f"{STATE}/installed.json"      # installed updates, in installation order
PACKAGES = f"{STATE}/packages.json"        # package name -> {"version", "patched_by"}
ZONES = f"{STATE}/zones"                   # the host's zone count (global zone included)
OFFLINE = f"{STATE}/offline"               # present: the update server cannot be reached
RESTARTS = f"{STATE}/restarts"             # one line per run-level change requested
DEPOT = f"{STATE}/depot"                   # the update server's store of updates
DOCS = f"{DEPOT}/docs"                     # its documents: docs/CLASS/NAME
PATCH_DIR = "/var/log/updinstall"              # per-update installation logs
SAVE_DIR = f"{STATE}/save"                 # backout data when no -B directory is given
SERVER = "https://updates.orvex.example/depot"

PKGINFO = "pkginfo"
KEYS = ("QELM_PATCHID=", "QELM_OBSOLETES=", "QELM_REQUIRES=", "QELM_PATCH_PROPERTIES=")


def fail(tool, message, status):
    print(f"{tool}: {message}", file=sys.stderr)
    sys.exit(status)


def parse_command_line(tool, argv, letters, usage, operands=1):
    """Options and operands of a tool that takes exactly `operands` operands; a usage error
    ends it with status 1."""
    try:
        opts, args = getopt.getopt(argv[1:], letters)
    except getopt.GetoptError as e:
        fail(tool, f"{e.msg}\n{usage}", 1)
    if len(args) != operands:
        fail(tool, usage, 1)
    return dict(opts), args


# --- update IDs ---------------------------------------------------------------------------

def split_id(update_id):
    """Base and revision as the host's tools read them: the text before the first dash, and
    the leading digits after it (0 when there are none)."""
    base, _, rest = update_id.partition("-")
    digits = ""
    for c in rest:
        if not c.isdigit():
            break
        digits += c
    return base, int(digits or 0)


def well_formed(update_id):
    base, dash, rev = update_id.partition("-")
    return dash == "-" and len(base) == 6 and base.isdigit() and len(rev) == 2 and rev.isdigit()


# --- state files --------------------------------------------------------------------------

def load_json(path, default):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default


def save_json(path, value):
    write_atomic(path, json.dumps(value, indent=1) + "\n")


def write_atomic(path, text, mode=0o644):
    directory = os.path.dirname(path)
    os.makedirs(directory, 0o755, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=directory, prefix=".tmp.")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(tmp, mode)
    os.replace(tmp, path)


def installed():
    return load_json(INSTALLED, [])


def save_installed(records):
    save_json(INSTALLED, records)


def packages():
    return load_json(PACKAGES, {})


def save_packages(table):
    save_json(PACKAGES, table)


def zone_count():
    try:
        with open(ZONES, encoding="utf-8") as f:
            return int(f.read().strip() or 1)
    except (FileNotFoundError, ValueError):
        return 1


def server_reachable():
    return not os.path.exists(OFFLINE)


# --- reading updates ----------------------------------------------------------------------

class Update:
    """One update as its pkginfo files describe it."""

    def __init__(self, path):
        self.path = path
        self.id = None
        self.requires = []      # IDs, one per base, highest revision named
        self.obsoletes = []
        self.properties = ""
        self.packages = []      # (package name, pkginfo fields)
        self.synopsis = ""

    @property
    def base(self):
        return split_id(self.id)[0]

    @property
    def revision(self):
        return split_id(self.id)[1]

    def has_property(self, word):
        return word in self.properties.split(" ")

    def record(self):
        return {"id": self.id, "obsoletes": self.obsoletes, "requires": self.requires,
                "incompatibles": [], "packages": [name for name, _ in self.packages],
                "properties": self.properties, "synopsis": self.synopsis}


def _add_ids(target, text):
    for token in (t for t in text.split(" ") if t):
        base, rev = split_id(token)
        for i, known in enumerate(target):
            if split_id(known)[0] == base:
                if rev > split_id(known)[1]:
                    target[i] = token
                break
        else:
            target.append(token)


def _read_pkginfo(update, text, where):
    fields = {}
    for line in text.splitlines():
        key, eq, value = line.partition("=")
        if eq:
            fields.setdefault(key, value)
        if line.startswith("QELM_PATCHID="):
            if update.id is None:
                update.id = value
            elif update.id != value:
                raise ValueError(f"{where}: update ID mismatches: {update.id} vs {value}")
        elif line.startswith("QELM_OBSOLETES="):
            _add_ids(update.obsoletes, value)
        elif line.startswith("QELM_REQUIRES="):
            _add_ids(update.requires, value)
        elif line.startswith("QELM_PATCH_PROPERTIES="):
            update.properties = value
    return fields


def read_update_dir(directory):
    """The update in a directory of package subdirectories, or None when no package has a
    pkginfo file. Raises ValueError for pkginfo files that disagree on the update ID."""
    update = Update(directory)
    found = False
    for entry in sorted(os.listdir(directory)):
        if entry.startswith("."):
            continue
        path = os.path.join(directory, entry, PKGINFO)
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        found = True
        fields = _read_pkginfo(update, text, path)
        update.packages.append((fields.get("PKG", entry), fields))
        update.synopsis = update.synopsis or fields.get("QELM_SYNOPSIS", "")
    return update if found and update.id else None


def read_update_jar(archive):
    update = Update(archive)
    with zipfile.ZipFile(archive) as z:
        for name in sorted(z.namelist()):
            parts = name.split("/")
            if len(parts) != 3 or parts[2] != PKGINFO or parts[1].startswith("."):
                continue
            fields = _read_pkginfo(update, z.read(name).decode("utf-8", "replace"),
                                   f"{archive}:{name}")
            update.packages.append((fields.get("PKG", parts[1]), fields))
            update.synopsis = update.synopsis or fields.get("QELM_SYNOPSIS", "")
    return update if update.packages and update.id else None


def read_update(path):
    if os.path.isdir(path):
        return read_update_dir(path)
    return read_update_jar(path)


def depot():
    """Every update the server offers, by ID; a .jar and a directory of one ID are one."""
    found = {}
    try:
        names = sorted(os.listdir(DEPOT))
    except FileNotFoundError:
        return found
    for name in names:
        path = os.path.join(DEPOT, name)
        if name == "docs" or name.startswith("."):
            continue
        if not (os.path.isdir(path) or name.endswith(".jar")):
            continue
        try:
            update = read_update(path)
        except (ValueError, zipfile.BadZipFile, OSError):
            continue
        if update is not None:
            found.setdefault(update.id, update)
    return found


# --- what is installed, and what it covers ------------------------------------------------

def covered_by(records, update_id):
    """The installed record that makes update_id out of date: a higher revision of its base,
    or an update that obsoletes its base at its revision or higher; None when there is none."""
    base, rev = split_id(update_id)
    for r in records:
        rbase, rrev = split_id(r["id"])
        if rbase == base and rrev > rev:
            return r
        if r["id"] != update_id and any(
                split_id(o)[0] == base and split_id(o)[1] >= rev for o in r["obsoletes"]):
            return r
    return None


def satisfying(records, requirement):
    """The installed record that satisfies a requirement, chosen as the removal order does:
    the lowest revision of the base at the required one or higher; failing that, the update
    with the fewest obsoletes entries that obsoletes the base at that revision or higher."""
    base, rev = split_id(requirement)
    same = [r for r in records if split_id(r["id"])[0] == base and split_id(r["id"])[1] >= rev]
    if same:
        return min(same, key=lambda r: split_id(r["id"])[1])
    obsoleting = [r for r in records if any(
        split_id(o)[0] == base and split_id(o)[1] >= rev for o in r["obsoletes"])]
    if obsoleting:
        return min(obsoleting, key=lambda r: (len(r["obsoletes"]), split_id(r["id"])[1]))
    return None


def find(records, update_id):
    return next((r for r in records if r["id"] == update_id), None)


# --- ordering a set of updates ------------------------------------------------------------

def dependency_order(updates):
    """The newest revision of each base, less the obsoleted ones, each after the members of
    the set it requires."""
    members = list(updates)
    members = [u for i, u in enumerate(members)
               if not any(v is not u and v.base == u.base and
                          (v.revision > u.revision or (v.revision == u.revision and j > i))
                          for j, v in enumerate(members))]
    for u in list(members):
        if u not in members:
            continue
        for o in u.obsoletes:
            victim = next((v for v in members if v.base == split_id(o)[0]), None)
            if victim is not None and victim is not u:
                members.remove(victim)

    def provider(req):
        base, rev = split_id(req)
        for v in members:
            if v.base == base and v.revision >= rev:
                return v
            if any(split_id(o)[0] == base and split_id(o)[1] >= rev for o in v.obsoletes):
                return v
        return None

    order, seen = [], set()

    def walk(u):
        if u is None or id(u) in seen:
            return
        seen.add(id(u))
        for req in u.requires:
            walk(provider(req))
        order.append(u)

    for u in members:
        walk(u)
    return order


# --- service parameters -------------------------------------------------------------------

DEFAULTS_ROOT = "/usr/lib/patch"
SETTINGS = "/etc/patch/patch.conf"
SECRETS = "/etc/patch/secret.conf"
OS_NAME = "Orvex"
WS = " \t\n\v\f\r"


class SyntaxProblem(Exception):
    pass


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\":
            i += 1
            if i < len(text):
                out.append(text[i])
        else:
            out.append(text[i])
        i += 1
    return "".join(out)


def parse_properties_line(line):
    """(key, value) of one properties line, None for a blank or comment line; raises
    SyntaxProblem when the key is not followed by ':' or '='."""
    rest = line.lstrip(WS)
    if not rest or rest[0] == "#":
        return None
    end = 0
    while end < len(rest) and rest[end] not in WS + ":=":
        end += 1
    key, after = rest[:end], rest[end:].lstrip(WS)
    if not after or after[0] not in ":=":
        raise SyntaxProblem()
    return _unescape(key), _unescape(after[1:].strip(WS))


def _pieces(text):
    """The lines of a file as the service reads them: pieces of at most 999 characters,
    newline included."""
    for physical in text.splitlines(keepends=True):
        while physical:
            piece, physical = physical[:999], physical[999:]
            yield piece.split("\n", 1)[0]


def load_properties(path):
    """The (key, value) pairs of a properties file in file order; None when it cannot be
    opened; raises SyntaxProblem with the path and line number."""
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
    except OSError:
        return None
    pairs = []
    for number, line in enumerate(_pieces(text), 1):
        try:
            pair = parse_properties_line(line)
        except SyntaxProblem:
            raise SyntaxProblem(f"{path}: error on line {number}") from None
        if pair is not None:
            pairs.append(pair)
    return pairs


def _config_files():
    found = []
    for directory, dirs, files in os.walk(DEFAULTS_ROOT, followlinks=True):
        dirs.sort()
        if "Config.properties" in files:
            found.append(os.path.join(directory, "Config.properties"))
    return found


class Parameters:
    """The service parameters as mendor resolves them: host key, operating-system key,
    operating-system default, plain setting (where -C overrides land), plain default."""

    def __init__(self, overrides=()):
        self.defaults, self.settings, self.secret_keys = {}, {}, set()
        for path in _config_files():
            for k, v in load_properties(path) or []:
                self.defaults[k] = v
        pairs = load_properties(SETTINGS)
        if pairs is None:
            raise OSError(f"{SETTINGS}: cannot be read")
        for k, v in pairs:
            self.settings[k] = v
        for k, v in load_properties(SECRETS) or []:  # readable by root only
            self.settings[k] = v
            self.secret_keys.add(k)
        for k, v in overrides:
            self.settings[k] = v
            self.secret_keys.discard(k)

    def _chain(self, name):
        host = socket.gethostname()
        return ((self.settings, f"{name}@{host}"), (self.settings, f"{name}/{OS_NAME}"),
                (self.defaults, f"{name}/{OS_NAME}.default"), (self.settings, name),
                (self.defaults, f"{name}.default"))

    def lookup(self, name):
        """(value, key it came from) or None."""
        for table, key in self._chain(name):
            if key in table:
                return table[key], key
        return None

    def get(self, name):
        found = self.lookup(name)
        return None if found is None else found[0]

    def is_secret(self, name):
        found = self.lookup(name)
        return found is not None and found[1] in self.secret_keys

    def names(self):
        host = "@" + socket.gethostname()
        names = set()
        for key in self.defaults:
            if key.endswith(".default"):
                names.add(key[:-len(".default")].removesuffix("/" + OS_NAME))
        for key in self.settings:
            names.add(key.removesuffix(host).removesuffix("/" + OS_NAME))
        return sorted(n for n in names if "@" not in n)


def parse_overrides(tool, words):
    """name=value pairs of the -C options among words; refuses one without '='."""
    pairs = []
    for w in words:
        name, eq, value = w.partition("=")
        if not eq or not name:
            fail(tool, f"-C {w}: expected name=value", 1)
        pairs.append((name, value))
    return pairs
