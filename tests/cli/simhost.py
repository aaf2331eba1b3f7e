"""The simulated host: a throw-away host in which the real set-user-ID mendor runs.

Every host is an overlay filesystem whose lower layer is the machine's own `/` and whose upper
and work layers live on a tmpfs of its own; each command runs in new mount and PID namespaces,
with `/proc` mounted inside, chrooted into the overlay. Nothing done inside reaches the real
filesystem, and tearing the host down (one lazy unmount) throws everything away. Needs root.

Inside every fresh host:
  /usr/sbin/mendor                  the built binary (env MENDOR_BINARY, default build/mendor),
                                    root:root, mode 4755
  /usr/lib/patch/Config.properties  \\
  /etc/patch/patch.conf              > copies of the repository's dist/ files, root:root 0644
  /etc/security/authorizations      /
  /usr/sbin/init                    stand-in, exit 0 (always: it only records)
  /usr/lib/patch/enum_updates       stand-in, exit 1 (one zone)
  /var/spool/mendkit, /var/lib/mendkit/backout   empty, root:root 0755 (download, backout)
  absent: /usr/sbin/fxwsvc /usr/sbin/fxwsetup /usr/sbin/updinstall /usr/sbin/updremove
          /usr/bin/instlist /usr/sadm/lib/mendkit/mendor.cim /etc/patch/secret.conf
  /tmp, /var/tmp, /dev/shm          empty, mode 1777, the host's own (the machine's are hidden)
  /dev/pts, /dev/ptmx               pseudo-terminals, an instance of its own for each command
  the machine's own /usr/bin/rm, /usr/bin/unzip, /usr/bin/chmod, /bin/sh, /usr/bin/python3 ...
  /simhost/                         the harness's own state (stand-in scripts and call logs)

API (all paths are paths inside the host):

  Host(binary=None, stateful=False) lay a fresh host; use as a context manager or call close().
                                    The pytest fixture `host` (conftest.py) gives one per test,
                                    `platform_host` a stateful one.
        stateful=True (or host.install_platform() later) lays the simulated Orvex platform of
        sim/ (sim/platform.py): every sibling tool above becomes a stateful stand-in that
        still records its calls (host.calls), the update server's depot of sample updates
        under /var/lib/orvex-sim/depot, the installed updates and packages of a fresh host, and the
        service defaults /usr/lib/patch/fxw/Config.properties. Its state lives in
        /var/lib/orvex-sim (installed.json, packages.json, zones, offline, restarts).
  host.set_zones(n)                 the zone count enum_updates -z reports (stateful host)
  host.set_server_reachable(flag)   whether fxwsvc reaches the update server (stateful host)
  host.installed_ids() -> list      IDs of the installed updates, in installation order
  host.restarts() -> list           the run-level changes init has recorded

  host.run(user, *args, stdin=None, env=None, timeout=30, cwd="/", gid=None, groups=None)
        -> Result                   run "/usr/sbin/mendor *args" as `user`.
  host.run_cmd(user, argv, ...)     the same for any command; argv[0] without "/" is looked up
                                    in the command's PATH.
        user: a login name (its uid, primary gid, and supplementary groups from /etc/group plus
        the primary gid, as a login would get) or a numeric uid (taken from /etc/passwd when it
        has an entry; otherwise gid = uid and no supplementary groups). `gid`/`groups` override.
        The environment is small and clean: PATH=/usr/bin:/bin, HOME, and USER and LOGNAME for a
        known login; `env` adds variables (a value of None removes one).
        stdin: str or bytes fed through a pipe; None gives /dev/null.
        The command runs in a new session with no controlling terminal, umask 022, default
        signal dispositions. Processes it leaves behind die when it exits.
        On timeout every process of the run is killed and subprocess.TimeoutExpired is raised
        (timeout=None: no limit). terminal=True: the command uses the caller's own standard
        input, output and error (nothing captured) and stays in the caller's session.

  host.start(user, argv, env=None, lifetime=300) -> Background
        start a command and leave it running (a server, or a command to interrupt): .pid(),
        .signal(sig), .output(), .wait(timeout) -> Result, .stop(). It is killed with all it
        started after `lifetime` seconds, when stopped, and when the harness process ends.
  host.network                      None, or the network namespace (an open descriptor) in
                                    which every command of the host runs: fleet.py sets it.

  Result: .status (exit status, or -N when killed by signal N), .stdout, .stderr (str, UTF-8;
        undecodable bytes as backslash escapes), .stdout_bytes, .stderr_bytes, .argv.

  host.standin(path, stdout="", stderr="", exit=0, signal=None, sleep=0, script=None, sh=None,
               read_stdin=False, calls=None)
        Install a stand-in tool at `path` (root:root 0755; replaces whatever was there). Each
        invocation first records one call, then writes `stdout`, then `stderr` (exact texts),
        sleeps `sleep` seconds, runs `script` (Python source, with `argv`, `os`, `sys` defined)
        and `sh` (a /bin/sh script, run with the tool's argv as $0, $1, ...; when `exit` is None
        its status becomes the tool's), then kills itself with `signal` if given, else exits
        with `exit`. read_stdin=True records everything on standard input as "stdin".
        `calls`: a list of dicts of these same keywords overriding the behaviour for the first,
        second, ... invocation (the last one holds for all later invocations).
  host.calls(path) -> list of dict  the recorded invocations of the stand-in at `path`, in order:
        argv (element 0 included), uid, euid, suid, gid, egid, sgid, groups (sorted), env
        (dict), fds (sorted descriptor numbers open at start), cwd, pid, ppid, umask, pgid,
        limits and system_limits (every resource limit of the tool and, when it may read them,
        of process 1, as {"cpu": [soft, hard], ...}), nice, sigblk, sigign, and stdin when
        read_stdin was set. [] when it never ran.

  host.add_group(name, gid, members=())    replaces a group of that name the machine has
                                           (Debian has e.g. staff:50)
  host.add_user(name, uid, gid=None, groups=(), home=None, shell="/bin/sh")
        gid defaults to uid; a group with that gid named after the user is made when none
        exists; `groups` are group names the user is added to (unknown ones are made, gid from
        2000 up). The home directory (default /home/NAME) is made, owned by the user.
        Entries go to /etc/passwd, /etc/shadow ("*" password) and /etc/group.
  host.authorize(read=(), write=())
        Write /etc/security/authorizations (root:root 0644) with the two lines
        "tarvos.admin.mendkit.read: M1,M2" and "tarvos.admin.mendkit.write: ..." where a member
        is a login name or "@group".

  host.write(path, data, mode=0o644, uid=0, gid=0)   str or bytes; parents made (root, 0755);
                                     an existing symlink is followed (inside the host)
  host.read(path) -> str             host.read_bytes(path) -> bytes
  host.exists(path) -> bool          (follows symlinks; host.lexists does not)
  host.mkdir(path, mode=0o755, uid=0, gid=0)          parents made as needed
  host.symlink(target, path)         host.readlink(path) -> str
  host.listdir(path) -> sorted list  host.stat(path, follow_symlinks=True) -> os.stat_result
  host.remove(path)                  a file, symlink or whole tree; absent is fine
  host.chmod(path, mode)             host.chown(path, uid, gid)
  host.root                          the overlay's mount point as the harness sees it
                                     (read-only use; symlinks in it point at the real machine)
"""

import ctypes
import json
import os
import select
import selectors
import signal
import shutil
import subprocess
import tempfile
import time
import traceback
import queue
import threading
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
# The version the build gives the program and the package.
VERSION = next(line.split("VERSION ")[1].split()[0].rstrip(")")
               for line in (REPO / "CMakeLists.txt").read_text().splitlines()
               if line.startswith("project(mendor"))

MENDOR = "/usr/sbin/mendor"
STATE = "/simhost"
AUTHORIZATIONS = "/etc/security/authorizations"
READ_AUTH = "tarvos.admin.mendkit.read"
WRITE_AUTH = "tarvos.admin.mendkit.write"

DIST_FILES = (
    "usr/lib/patch/Config.properties",
    "etc/patch/patch.conf",
    "etc/security/authorizations",
)
# Sibling tools that start absent, whatever the machine itself has.
ABSENT = (
    "/usr/sbin/fxwsvc",
    "/usr/sbin/fxwsetup",
    "/usr/sbin/updinstall",
    "/usr/sbin/updremove",
    "/usr/bin/instlist",
    "/usr/sadm/lib/mendkit/mendor.cim",
)
# The download and backout directories of the shipped defaults, as the package makes them.
OWN_DIRS = ("/var/spool/mendkit", "/var/lib/mendkit", "/var/lib/mendkit/backout")
# Directories whose machine contents are replaced by the repository's defaults.
REPLACED_DIRS = ("/usr/lib/patch", "/etc/patch")
DEVICES = (("null", 1, 3), ("zero", 1, 5), ("full", 1, 7), ("random", 1, 8),
           ("urandom", 1, 9), ("tty", 5, 0))
DEFAULT_PATH = "/usr/bin:/bin"
PRIVATE_DIRS = ("tmp", "var/tmp", "dev/shm")  # dev/shm: POSIX shared memory, as on any host

CLONE_FS = 0x00000200
CLONE_NEWNS = 0x00020000
CLONE_NEWPID = 0x20000000
CLONE_NEWNET = 0x40000000
PR_SET_PDEATHSIG = 1
MS_NOSUID, MS_NODEV, MS_NOEXEC = 2, 4, 8
MS_REC, MS_PRIVATE = 0x4000, 0x40000
MNT_DETACH = 2

_libc = ctypes.CDLL(None, use_errno=True)


class Unavailable(Exception):
    """The machine cannot host simulated hosts (not root, no namespaces, no overlayfs)."""


def _check(result, what):
    if result != 0:
        err = ctypes.get_errno()
        raise OSError(err, f"{what}: {os.strerror(err)}")


def _mount(source, target, fstype, flags=0, data=None):
    enc = lambda s: None if s is None else os.fsencode(s)  # noqa: E731
    _check(_libc.mount(enc(source), enc(target), enc(fstype), ctypes.c_ulong(flags),
                       enc(data)), f"mount {target}")


def _detach(target):
    _check(_libc.umount2(os.fsencode(target), MNT_DETACH), f"umount {target}")


class _Session:
    """What all hosts of one process share: the private mount namespace, the tmpfs under
    which every host lives, and the files every host gets."""

    def __init__(self):
        if os.geteuid() != 0:
            raise Unavailable("the simulated host needs root")
        try:
            _check(_libc.unshare(CLONE_NEWNS), "unshare(CLONE_NEWNS)")
            _mount(None, "/", None, MS_REC | MS_PRIVATE)
        except OSError as e:
            raise Unavailable(f"no private mount namespace: {e}") from e
        self.base = tempfile.mkdtemp(prefix="simhost-")
        try:
            _mount("simhost", self.base, "tmpfs", 0, "mode=0700")
        except OSError as e:
            os.rmdir(self.base)
            raise Unavailable(f"cannot mount tmpfs: {e}") from e
        import atexit
        atexit.register(self.close)
        self.launcher = self._launcher()
        self.recorder = (HERE / "standin.py").read_bytes()
        self.dist = {p: (REPO / "dist" / p).read_bytes() for p in DIST_FILES}
        self._binaries = {}

    def close(self):
        try:
            _detach(self.base)
        except OSError:
            pass
        for _ in range(50):  # busy while the last run's namespace is still going away
            try:
                os.rmdir(self.base)
                return
            except FileNotFoundError:
                return
            except OSError:
                time.sleep(0.02)

    def _launcher(self):
        given = os.environ.get("MENDOR_STANDIN")
        if given:
            return Path(given).read_bytes()
        out = os.path.join(self.base, "standin")
        cxx = shutil.which("c++") or shutil.which("g++")
        if not cxx:
            raise Unavailable("no C++ compiler to build the stand-in launcher")
        subprocess.run([cxx, "-std=c++20", "-O2", "-o", out, str(HERE / "standin.cc")],
                       check=True)
        return Path(out).read_bytes()

    def binary(self, path):
        st = os.stat(path)
        key = (str(path), st.st_mtime_ns, st.st_size)
        if key not in self._binaries:
            self._binaries = {key: Path(path).read_bytes()}
        return self._binaries[key]


_session = None


def session():
    """The process's shared set-up; raises Unavailable when the machine cannot host."""
    global _session
    if _session is None:
        _session = _Session()
    return _session


def default_binary():
    return Path(os.environ.get("MENDOR_BINARY") or REPO / "build" / "mendor").resolve()


def sanitized(binary):
    """Whether the binary was built with AddressSanitizer."""
    return b"__asan_init" in Path(binary).read_bytes()


class Result:
    def __init__(self, argv, status, out, err):
        self.argv = argv
        self.status = status
        self.stdout_bytes = out
        self.stderr_bytes = err
        self.stdout = out.decode("utf-8", "backslashreplace")
        self.stderr = err.decode("utf-8", "backslashreplace")

    def __repr__(self):
        return (f"Result(argv={self.argv!r}, status={self.status}, "
                f"stdout={self.stdout!r}, stderr={self.stderr!r})")


# --- running code inside the host -------------------------------------------------------


class _Inside:
    """A thread of the harness whose root directory is the host's (its own filesystem
    context, then chroot): the host's file operations run there, so that every path, and
    every symlink met on the way, resolves inside the host, without a process of their own."""

    def __init__(self, root):
        self._jobs = queue.SimpleQueue()
        started = queue.SimpleQueue()
        self._thread = threading.Thread(target=self._serve, args=(root, started), daemon=True)
        self._thread.start()
        ok, error = started.get()
        if not ok:
            self._thread.join()
            raise error

    def _serve(self, root, started):
        try:
            _check(_libc.unshare(CLONE_FS), "unshare(CLONE_FS)")
            os.chroot(root)
            os.chdir("/")
        except OSError as e:
            started.put((False, e))
            return
        started.put((True, None))
        while (job := self._jobs.get()) is not None:
            fn, args, reply = job
            try:
                reply.put((True, fn(*args)))
            except BaseException as e:  # handed to the caller
                reply.put((False, e))

    def run(self, fn, *args):
        """fn(*args) inside the host; its result, or its exception raised here."""
        reply = queue.SimpleQueue()
        self._jobs.put((fn, args, reply))
        ok, value = reply.get()
        if not ok:
            raise value
        return value

    def close(self):
        self._jobs.put(None)
        self._thread.join()


def _write_file(path, data, mode, uid, gid):
    os.makedirs(os.path.dirname(path) or "/", 0o755, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chown(path, uid, gid)
    os.chmod(path, mode)  # after chown, which clears set-user-ID


def _remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


def _key(path):
    return path.strip("/").replace("/", "%")


def _install_standin(launcher, path, config):
    key = _key(path)
    _write_file(f"{STATE}/standins/{key}.json", json.dumps(config).encode(), 0o644, 0, 0)
    # Made beforehand, writable by all: whatever identity the tool runs with appends to it.
    _write_file(f"{STATE}/calls/{key}.jsonl", b"", 0o666, 0, 0)
    _remove(path)  # a symlink (the machine's /usr/sbin/init may be one) is replaced, not followed
    _write_file(path, launcher, 0o755, 0, 0)


def _lay_defaults(s, binary):
    for path in ABSENT + REPLACED_DIRS:
        _remove(path)
    for rel, data in s.dist.items():
        _write_file("/" + rel, data, 0o644, 0, 0)
    _remove("/etc/patch/secret.conf")
    for name, major, minor in DEVICES:
        path = f"/dev/{name}"
        _remove(path)
        os.mknod(path, 0o666 | 0o020000, os.makedev(major, minor))
        os.chmod(path, 0o666)
    # Pseudo-terminals: each command gets an instance of its own, mounted at /dev/pts.
    os.makedirs("/dev/pts", 0o755, exist_ok=True)
    for name, target in (("ptmx", "pts/ptmx"), ("fd", "/proc/self/fd"), ("stdin", "/proc/self/fd/0"),
                         ("stdout", "/proc/self/fd/1"), ("stderr", "/proc/self/fd/2")):
        _remove(f"/dev/{name}")
        os.symlink(target, f"/dev/{name}")
    os.makedirs(f"{STATE}/standins", 0o755, exist_ok=True)
    os.makedirs(f"{STATE}/calls", exist_ok=True)
    os.chmod(f"{STATE}/calls", 0o1777)
    _write_file(f"{STATE}/standin.py", s.recorder, 0o644, 0, 0)
    _install_standin(s.launcher, "/usr/sbin/init", {"exit": 0})
    _install_standin(s.launcher, "/usr/lib/patch/enum_updates", {"exit": 1})
    _write_file(MENDOR, binary, 0o4755, 0, 0)
    for path in OWN_DIRS:
        _remove(path)
        os.makedirs(path, 0o755)
        os.chmod(path, 0o755)


PLATFORM_STATE = "/var/lib/orvex-sim"
_bundle = None


def platform_module():
    """sim/platform.py, loaded outside the host (the stdlib has a module of that name)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("simplatform_layout", REPO / "sim" / "platform.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _platform_bundle():
    global _bundle
    if _bundle is None:
        module = platform_module()
        _bundle = (module, module.bundle())
    return _bundle


def _lay_platform(bundle, launcher):
    module, files = bundle
    module.lay(files, lambda path, tool: _install_standin(launcher, path, {"tool": tool}))


def _read_db(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split(":") for line in f if line.strip()]
    except FileNotFoundError:
        return []


def _identity(user, gid, groups):
    """uid, gid, groups, login name, home of `user`, read from the host's own files."""
    passwd = _read_db("/etc/passwd")
    if isinstance(user, int):
        entry = next((e for e in passwd if len(e) > 5 and e[2] == str(user)), None)
    else:
        entry = next((e for e in passwd if e[0] == user), None)
        if entry is None:
            raise KeyError(f"simhost: no user {user!r} in the host's /etc/passwd")
    if entry is None:
        uid, name, home, primary = user, None, "/", user
        supplementary = []
    else:
        uid, name, home, primary = int(entry[2]), entry[0], entry[5], int(entry[3])
        supplementary = sorted({primary} | {
            int(g[2]) for g in _read_db("/etc/group")
            if len(g) > 3 and name in g[3].split(",")})
    return (uid, primary if gid is None else gid,
            supplementary if groups is None else list(groups), name, home)


def _spawn(root, user, argv, env_extra, stdin, cwd, timeout, gid, groups, terminal,
           network=None):
    """Run argv inside the host: an intermediate child enters new mount and PID namespaces; its
    child, PID 1 there, mounts /proc, chroots, and starts the command and reaps orphans; the
    command's wait status travels back on a pipe, so a signal stays distinct from an exit."""
    st_r, st_w = os.pipe()
    if terminal:
        in_r, out_w, err_w = (os.dup(fd) for fd in (0, 1, 2))
        out_r = err_r = in_w = None
    else:
        out_r, out_w = os.pipe()
        err_r, err_w = os.pipe()
        if stdin is None:
            in_r, in_w = os.open("/dev/null", os.O_RDONLY), None
        else:
            in_r, in_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            _intermediate(root, user, argv, env_extra, cwd, gid, groups, not terminal,
                          (in_r, out_w, err_w), st_w, (out_r, err_r, st_r, in_w),
                          _Bounds(network))
        finally:
            os._exit(125)
    for fd in (in_r, out_w, err_w, st_w):
        os.close(fd)
    data = stdin.encode() if isinstance(stdin, str) else stdin
    try:
        out, err, status_lines = _collect(pid, out_r, err_r, st_r, in_w, data, timeout, argv)
    finally:
        os.waitpid(pid, 0)
    messages = [json.loads(line) for line in status_lines]
    for m in messages:
        if "error" in m:
            raise RuntimeError(m["error"])
    status = next((m["status"] for m in messages if "status" in m), None)
    if status is None:
        raise RuntimeError(f"simhost: no status from {argv!r}; stderr: {err!r}")
    return Result(argv, os.waitstatus_to_exitcode(status), out, err)


class _Bounds:
    """Where a run lives beyond its host: the network namespace of its fleet (an open
    descriptor, or None for the machine's), and for a run left in the background the
    seconds after which it is ended whatever it does."""

    def __init__(self, network=None, lifetime=None):
        self.network = network
        self.lifetime = lifetime

    def enter(self):
        if self.network is not None:
            _check(_libc.setns(self.network, CLONE_NEWNET), "setns(CLONE_NEWNET)")
        if self.lifetime is not None:  # a background run dies with the harness
            _check(_libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL), "prctl")

    def limit(self):
        if self.lifetime is not None:
            _check(_libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL), "prctl")
            signal.signal(signal.SIGALRM, lambda *_: os._exit(1))
            signal.alarm(self.lifetime)


def _intermediate(root, user, argv, env_extra, cwd, gid, groups, new_session, stdio, st_w,
                  others, bounds):
    for fd in others:
        if fd is not None:
            os.close(fd)
    status_out = os.fdopen(st_w, "w", buffering=1)
    try:
        bounds.enter()
        _check(_libc.unshare(CLONE_NEWNS | CLONE_NEWPID), "unshare")
        init = os.fork()
        if init == 0:
            try:
                # PID 1 of the namespace: when it ends, every process in it is killed.
                bounds.limit()
                _init(root, user, argv, env_extra, cwd, gid, groups, new_session, stdio,
                      status_out)
            except BaseException:
                status_out.write(json.dumps({"error": traceback.format_exc()}) + "\n")
            finally:
                os._exit(0)
        for fd in stdio:
            os.close(fd)
        status_out.write(json.dumps({"init": init}) + "\n")
        os.waitpid(init, 0)
    except BaseException:
        status_out.write(json.dumps({"error": traceback.format_exc()}) + "\n")
    finally:
        os._exit(0)


def _init(root, user, argv, env_extra, cwd, gid, groups, new_session, stdio, status_out):
    _mount("proc", os.path.join(root, "proc"), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC)
    try:
        _mount("devpts", os.path.join(root, "dev/pts"), "devpts", MS_NOSUID | MS_NOEXEC,
               "newinstance,ptmxmode=0666,mode=0620")
    except OSError:
        pass  # a machine that refuses it: the host has no pseudo-terminals
    os.chroot(root)
    os.chdir("/")
    uid, gid, groups, name, home = _identity(user, gid, groups)
    env = {"PATH": DEFAULT_PATH, "HOME": home}
    if name is not None:
        env.update(USER=name, LOGNAME=name)
    for k, v in (env_extra or {}).items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    child = os.fork()
    if child == 0:
        try:
            _exec(argv, env, cwd, uid, gid, groups, new_session, stdio)
        finally:
            os._exit(127)
    for fd in stdio:
        os.close(fd)
    while True:
        pid, status = os.wait()
        if pid == child:
            break
    status_out.write(json.dumps({"status": status}) + "\n")
    status_out.flush()


def _exec(argv, env, cwd, uid, gid, groups, new_session, stdio):
    if new_session:
        os.setsid()
    for sig in (signal.SIGPIPE, signal.SIGXFSZ, signal.SIGINT, signal.SIGTERM, signal.SIGCHLD):
        signal.signal(sig, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, set())
    for target, fd in enumerate(stdio):
        os.dup2(fd, target)
    os.closerange(3, 1 << 16)
    os.setgroups(groups)
    os.setresgid(gid, gid, gid)
    os.setresuid(uid, uid, uid)
    os.umask(0o022)
    try:
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    except OSError as e:
        os.write(2, f"simhost: {argv[0]}: {e.strerror}\n".encode())


def _collect(pid, out_r, err_r, st_r, in_w, data, timeout, argv):
    sel = selectors.DefaultSelector()
    bufs = {fd: [] for fd in (out_r, err_r, st_r) if fd is not None}
    for fd in bufs:
        sel.register(fd, selectors.EVENT_READ)
    if in_w is not None:
        if data:
            os.set_blocking(in_w, False)
            sel.register(in_w, selectors.EVENT_WRITE)
        else:
            os.close(in_w)
            in_w = None
    deadline = time.monotonic() + (float("inf") if timeout is None else timeout)
    killed = False
    init = None
    while sel.get_map():
        left = deadline - time.monotonic()
        if left <= 0 and not killed:
            init = init or _init_pid(bufs[st_r])
            if init:
                os.kill(init, signal.SIGKILL)
            killed = True
        wait = None if left == float("inf") else max(left, 0.05)
        for key, _ in sel.select(wait if not killed else 1):
            fd = key.fd
            if fd == in_w:
                try:
                    data = data[os.write(fd, data[:65536]):]
                except (BrokenPipeError, BlockingIOError) as e:
                    if isinstance(e, BlockingIOError):
                        continue
                    data = b""
                if not data:
                    sel.unregister(fd)
                    os.close(fd)
                    in_w = None
                continue
            chunk = os.read(fd, 65536)
            if chunk:
                bufs[fd].append(chunk)
            else:
                sel.unregister(fd)
                os.close(fd)
    out, err = (b"".join(bufs.get(fd, [])) for fd in (out_r, err_r))
    if killed:
        raise subprocess.TimeoutExpired(argv, timeout, output=out, stderr=err)
    lines = b"".join(bufs[st_r]).decode().splitlines()
    return out, err, lines


def _init_pid(chunks):
    for line in b"".join(chunks).decode().splitlines():
        m = json.loads(line)
        if "init" in m:
            return m["init"]
    return None


class Background:
    """A command left running inside a host (Host.start): standard input is /dev/null, standard
    output and error go to files outside the host.

      .pid()              the command's process ID as the harness sees it
      .signal(sig)        send it a signal
      .output() -> (stdout, stderr) so far, as str
      .wait(timeout=30) -> Result once it has ended (TimeoutExpired when it has not)
      .stop()             end it and everything it started (SIGKILL to its namespace)"""

    def __init__(self, host, user, argv, env, lifetime):
        self.argv = argv
        self._files = [tempfile.NamedTemporaryFile(dir=host._dir, prefix=p) for p in "oe"]
        st_r, st_w = os.pipe()
        null = os.open("/dev/null", os.O_RDONLY)
        self._child = os.fork()
        if self._child == 0:
            try:
                _intermediate(host.root, user, argv, env, "/", None, None, True,
                              (null, *(f.fileno() for f in self._files)), st_w, (st_r,),
                              _Bounds(host.network, lifetime))
            finally:
                os._exit(125)
        os.close(null)
        os.close(st_w)
        self._status = os.fdopen(st_r, "r")
        self._result = None
        first = self._read_status(10)
        if "init" not in first:
            self._reap()
            raise RuntimeError(f"simhost: {argv!r} did not start: {first}")
        self._init = first["init"]

    def _read_status(self, timeout):
        ready, _, _ = select.select([self._status], [], [], timeout)
        if not ready:
            raise subprocess.TimeoutExpired(self.argv, timeout)
        line = self._status.readline()
        return json.loads(line) if line else {"error": "no status"}

    def _reap(self):
        if self._child is not None:
            os.waitpid(self._child, 0)
            self._child = None

    def pid(self):
        for _ in range(200):
            try:
                with open(f"/proc/{self._init}/task/{self._init}/children") as f:
                    children = f.read().split()
            except FileNotFoundError:
                children = []
            if children:
                return int(children[0])
            time.sleep(0.01)
        raise RuntimeError(f"simhost: {self.argv!r} has no process")

    def signal(self, sig):
        os.kill(self.pid(), sig)

    def output(self):
        return tuple(Path(f.name).read_bytes().decode("utf-8", "backslashreplace")
                     for f in self._files)

    def wait(self, timeout=30):
        if self._result is None:
            message = self._read_status(timeout)
            self._reap()
            if "status" not in message:
                raise RuntimeError(f"simhost: {self.argv!r}: {message}")
            out, err = (Path(f.name).read_bytes() for f in self._files)
            self._result = Result(self.argv, os.waitstatus_to_exitcode(message["status"]),
                                  out, err)
        return self._result

    def stop(self):
        if self._child is not None:
            try:
                os.kill(self._init, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self._reap()
        self._status.close()
        for f in self._files:
            f.close()


# --- the host -----------------------------------------------------------------------------


def _private_dirs(upper):
    """Makes the host's temporary directories its own (opaque in the overlay): what the
    machine's processes put into its own /tmp and /var/tmp meanwhile never shows inside."""
    for rel in PRIVATE_DIRS:
        parent = os.path.dirname(rel)
        if parent:
            st = os.stat("/" + parent)
            os.makedirs(os.path.join(upper, parent), exist_ok=True)
            os.chown(os.path.join(upper, parent), st.st_uid, st.st_gid)
            os.chmod(os.path.join(upper, parent), st.st_mode & 0o7777)
        path = os.path.join(upper, rel)
        os.mkdir(path)
        os.chmod(path, 0o1777)
        os.setxattr(path, "trusted.overlay.opaque", b"y")


class Host:
    def __init__(self, binary=None, stateful=False):
        s = session()
        self.binary = Path(binary) if binary else default_binary()
        if not self.binary.is_file():
            raise FileNotFoundError(f"simhost: no mendor binary at {self.binary} "
                                    "(build first, or set MENDOR_BINARY)")
        self._dir = tempfile.mkdtemp(dir=s.base, prefix="h")
        _mount("simhost", self._dir, "tmpfs", 0, "mode=0755")
        for sub in ("upper", "work", "root"):
            os.mkdir(os.path.join(self._dir, sub))
        _private_dirs(os.path.join(self._dir, "upper"))
        self.root = os.path.join(self._dir, "root")
        _mount("overlay", self.root, "overlay", 0,
               f"lowerdir=/,upperdir={self._dir}/upper,workdir={self._dir}/work")
        self._closed = False
        self.network = None  # a fleet's network namespace (fleet.py); None: the machine's
        self._inside = None
        try:
            self._inside = _Inside(self.root)
            self._in(_lay_defaults, s, s.binary(self.binary))
            if stateful:
                self.install_platform()
        except BaseException:
            self.close()
            raise

    def close(self):
        if not self._closed:
            self._closed = True
            if self._inside is not None:
                self._inside.close()
            _detach(self._dir)
            os.rmdir(self._dir)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _in(self, fn, *args):
        return self._inside.run(fn, *args)

    # running
    def run(self, user, *args, **kw):
        return self.run_cmd(user, [MENDOR, *args], **kw)

    def run_cmd(self, user, argv, stdin=None, env=None, timeout=30, cwd="/", gid=None,
                groups=None, terminal=False):
        return _spawn(self.root, user, [str(a) for a in argv], env, stdin, cwd, timeout,
                      gid, groups, terminal, self.network)

    def start(self, user, argv, env=None, lifetime=300):
        """Start argv inside the host and leave it running (a server, or a command to
        interrupt): see Background. It is ended after `lifetime` seconds at the latest, and
        when the harness ends."""
        return Background(self, user, [str(a) for a in argv], env, lifetime)

    # stand-ins
    def standin(self, path, stdout="", stderr="", exit=0, signal=None, sleep=0, script=None,
                sh=None, read_stdin=False, calls=None):
        config = dict(stdout=stdout, stderr=stderr, exit=exit, signal=signal, sleep=sleep,
                      script=script, sh=sh, read_stdin=read_stdin, calls=calls or [])
        self._in(_install_standin, session().launcher, path, config)

    # the stateful platform
    def install_platform(self):
        self._in(_lay_platform, _platform_bundle(), session().launcher)

    def set_zones(self, count):
        self.write(f"{PLATFORM_STATE}/zones", f"{count}\n")

    def set_server_reachable(self, reachable):
        if reachable:
            self.remove(f"{PLATFORM_STATE}/offline")
        else:
            self.write(f"{PLATFORM_STATE}/offline", "")

    def installed_ids(self):
        return [r["id"] for r in json.loads(self.read(f"{PLATFORM_STATE}/installed.json"))]

    def restarts(self):
        return self.read(f"{PLATFORM_STATE}/restarts").splitlines()

    def calls(self, path):
        text = self._in(_read_optional, f"{STATE}/calls/{_key(path)}.jsonl")
        return [json.loads(line) for line in text.splitlines() if line]

    # users, groups, authorizations
    def add_group(self, name, gid, members=()):
        self._in(_add_group, name, gid, list(members))

    def add_user(self, name, uid, gid=None, groups=(), home=None, shell="/bin/sh"):
        self._in(_add_user, name, uid, uid if gid is None else gid, list(groups),
                 home or f"/home/{name}", shell)

    def authorize(self, read=(), write=()):
        text = f"{READ_AUTH}: {','.join(read)}\n{WRITE_AUTH}: {','.join(write)}\n"
        self.write(AUTHORIZATIONS, text)

    # files
    def write(self, path, data, mode=0o644, uid=0, gid=0):
        data = data.encode() if isinstance(data, str) else data
        self._in(_write_file, path, data, mode, uid, gid)

    def read_bytes(self, path):
        return self._in(_read_bytes, path)

    def read(self, path):
        return self.read_bytes(path).decode("utf-8")

    def exists(self, path):
        return self._in(os.path.exists, path)

    def lexists(self, path):
        return self._in(os.path.lexists, path)

    def mkdir(self, path, mode=0o755, uid=0, gid=0):
        self._in(_mkdir, path, mode, uid, gid)

    def symlink(self, target, path):
        self._in(os.symlink, target, path)

    def readlink(self, path):
        return self._in(os.readlink, path)

    def listdir(self, path):
        return sorted(self._in(os.listdir, path))

    def stat(self, path, follow_symlinks=True):
        return self._in(_stat, path, follow_symlinks)

    def remove(self, path):
        self._in(_remove, path)

    def chmod(self, path, mode):
        self._in(os.chmod, path, mode)

    def chown(self, path, uid, gid):
        self._in(os.chown, path, uid, gid)


def _read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def _read_optional(path):
    try:
        return _read_bytes(path).decode("utf-8")
    except FileNotFoundError:
        return ""


def _stat(path, follow):
    return os.stat(path, follow_symlinks=follow)


def _mkdir(path, mode, uid, gid):
    os.makedirs(path, 0o755, exist_ok=True)
    os.chown(path, uid, gid)
    os.chmod(path, mode)


def _append(path, line, mode):
    exists = os.path.exists(path)
    with open(path, "a", encoding="utf-8") as f:
        f.write(line + "\n")
    if not exists:
        os.chmod(path, mode)


def _groups():
    return _read_db("/etc/group")


def _add_group(name, gid, members):
    lines = [g for g in _groups() if g[0] != name]
    lines.append([name, "x", str(gid), ",".join(members)])
    with open("/etc/group", "w", encoding="utf-8") as f:
        f.writelines(":".join(g) + "\n" for g in lines)


def _join_group(name, login):
    lines = _groups()
    for g in lines:
        if g[0] == name:
            members = [m for m in g[3].split(",") if m] if len(g) > 3 else []
            g[3:] = [",".join(members + [login])]
            break
    else:
        used = {int(g[2]) for g in lines if len(g) > 2 and g[2].isdigit()}
        gid = next(n for n in range(2000, 60000) if n not in used)
        lines.append([name, "x", str(gid), login])
    with open("/etc/group", "w", encoding="utf-8") as f:
        f.writelines(":".join(g) + "\n" for g in lines)


def _add_user(name, uid, gid, groups, home, shell):
    if any(e[0] == name for e in _read_db("/etc/passwd")):
        raise ValueError(f"simhost: user {name!r} exists")
    if not any(len(g) > 2 and g[2] == str(gid) for g in _groups()):
        _add_group(name, gid, [])
    _append("/etc/passwd", f"{name}:x:{uid}:{gid}:{name}:{home}:{shell}", 0o644)
    _append("/etc/shadow", f"{name}:*:19000:0:99999:7:::", 0o640)
    for group in groups:
        _join_group(group, name)
    _mkdir(home, 0o755, uid, gid)
