# Recorder of a simulated host's stand-in tool; run inside the host by the launcher as
#   /usr/bin/python3 -I -S /simhost/standin.py SELF N VAR=VALUE (N times) ARGV0 ARGS...
# Records one invocation as a JSON line, then behaves as the test scripted it.
import os


def _open_descriptors():
    # Listing /proc/self/fd opens one descriptor of its own; it is closed again once the
    # listing is done, so keeping only the numbers still open drops it.
    found = []
    for name in os.listdir("/proc/self/fd"):
        try:
            os.fstat(int(name))
        except OSError:
            continue
        found.append(int(name))
    return sorted(found)


FDS = _open_descriptors()

import errno  # noqa: E402
import json  # noqa: E402
import resource  # noqa: E402
import signal  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402

STATE = "/simhost"


def _key(path):
    return path.strip("/").replace("/", "%")


def _text(raw):
    return raw.decode("utf-8", "backslashreplace")


def _write_all(fd, data):
    try:
        while data:
            data = data[os.write(fd, data):]
    except OSError as e:  # like a plain tool, go on when the caller closed the descriptor
        if e.errno != errno.EBADF:
            raise


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    self_path, count = sys.argv[1], int(sys.argv[2])
    received = [os.fsencode(a) for a in sys.argv[3:3 + count]]
    argv = sys.argv[3 + count:]
    env = dict(v.split(b"=", 1) if b"=" in v else (v, b"") for v in received)
    os.environb.clear()
    os.environb.update(env)
    key = _key(self_path)
    with open(f"{STATE}/standins/{key}.json", encoding="utf-8") as f:
        config = json.load(f)
    log_path = f"{STATE}/calls/{key}.jsonl"

    try:
        with open(log_path, "rb") as f:
            index = sum(1 for _ in f)
    except FileNotFoundError:
        index = 0
    calls = config.get("calls") or []
    if calls:
        config = {**config, **calls[min(index, len(calls) - 1)]}

    ruid, euid, suid = os.getresuid()
    rgid, egid, sgid = os.getresgid()
    try:
        cwd = os.getcwd()
    except OSError as e:
        cwd = f"<{e.strerror}>"
    record = {
        "path": self_path,
        "argv": argv,
        "uid": ruid, "euid": euid, "suid": suid,
        "gid": rgid, "egid": egid, "sgid": sgid,
        "groups": sorted(os.getgroups()),
        "env": {_text(k): _text(v) for k, v in env.items()},
        "fds": FDS,
        "cwd": cwd,
        "pid": os.getpid(),
        "ppid": os.getppid(),
        "umask": _umask(),
        "pgid": os.getpgrp(),
        "limits": _limits(os.getpid()),
        "system_limits": _limits(1),
        "nice": os.getpriority(os.PRIO_PROCESS, 0),
        "sigblk": _signal_set("SigBlk"),
        "sigign": _signal_set("SigIgn", besides=(signal.SIGPIPE, signal.SIGXFSZ)),
    }
    if config.get("read_stdin"):
        record["stdin"] = _text(_read_all(0))
    line = (json.dumps(record) + "\n").encode()
    fd = os.open(log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o666)
    _write_all(fd, line)
    os.close(fd)

    _behave(config, argv)


LIMITS = {name[len("RLIMIT_"):].lower(): getattr(resource, name)
          for name in dir(resource) if name.startswith("RLIMIT_")}


def _limits(pid):
    """Every resource limit of the process, by its short name ("cpu", "nofile", ...); those of
    process 1 only where this process may read them (root), else None."""
    try:
        return {name: list(resource.prlimit(pid, which)) for name, which in LIMITS.items()}
    except PermissionError:
        return None


def _signal_set(field, besides=()):
    """The signals of a mask line of /proc/self/status; the interpreter itself ignores
    SIGPIPE and SIGXFSZ at start-up, so what the caller left for those is not seen."""
    with open("/proc/self/status") as f:
        mask = next(int(line.split()[1], 16) for line in f if line.startswith(field + ":"))
    return [n for n in range(1, 65) if mask >> (n - 1) & 1 and n not in besides]


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _read_all(fd):
    chunks = []
    try:
        while chunk := os.read(fd, 65536):
            chunks.append(chunk)
    except OSError:
        pass
    return b"".join(chunks)


def _behave(config, argv):
    if config.get("stdout"):
        _write_all(1, config["stdout"].encode())
    if config.get("stderr"):
        _write_all(2, config["stderr"].encode())
    if config.get("sleep"):
        time.sleep(config["sleep"])
    status = config.get("exit")
    if config.get("script"):
        exec(config["script"], {"argv": argv, "os": os, "sys": sys})
    if config.get("sh") is not None:
        import subprocess
        done = subprocess.run(["/bin/sh", "-c", config["sh"], *(argv or ["sh"])])
        if status is None:
            status = done.returncode if done.returncode >= 0 else 128 - done.returncode
    if config.get("tool"):
        status = _run_tool(config["tool"], argv)
    if config.get("signal"):
        _flush()
        if config["signal"] not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(config["signal"], signal.SIG_DFL)
        os.kill(os.getpid(), config["signal"])
        time.sleep(5)
    _flush()
    os._exit(status or 0)


def _run_tool(path, argv):
    """Runs a stateful tool of the simulated platform (a Python file) with the tool's argv;
    its exit status becomes the stand-in's."""
    import runpy
    sys.path.insert(0, os.path.dirname(path))
    sys.argv = list(argv)
    try:
        runpy.run_path(path, run_name="__main__")
    except SystemExit as e:
        if e.code is None or isinstance(e.code, int):
            return e.code or 0
        print(e.code, file=sys.stderr)
        return 1
    return 0


def _flush():
    for stream in (sys.stdout, sys.stderr):
        if stream is not None:
            try:
                stream.flush()
            except OSError:
                pass


main()
