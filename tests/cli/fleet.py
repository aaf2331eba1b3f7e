"""A fleet of simulated hosts that reach each other through OpenSSH: the client host, from which
an administrator runs mendor for other systems, and target hosts, each a stateful simulated host
(simhost.Host(stateful=True)) with the set-user-ID mendor and a real sshd (Debian's
openssh-server) of its own.

Every host of a fleet runs in one network namespace that the fleet makes and that holds nothing
but its loopback interface: each target's sshd listens on an address of its own in 127.0.0.0/8,
so no traffic can leave the loopback range. Host keys and user keys are made afresh for every
fleet. The sshds are ended when the fleet closes, after `lifetime` seconds at the latest, and
when the harness process ends.

  Fleet(names, users=(("ann", 1001),), jump=None, lifetime=300, aliases=None)
        (a context manager)
        names: the target hosts. users: (login, uid) made on every host; each user's key is
        authorized on every target, and each holds both authorizations there. jump: the name
        of a management host (a target with sshd on port JUMP_PORT) through which the
        others are reached: the client's /etc/hosts then names only it. aliases: {target:
        [names]}, further systems that are that target under names and addresses of their
        own (its sshd listens on each): identical systems for the price of one.
  fleet.client                the client host (simhost.Host); the remote client is installed at
                              /usr/sadm/lib/mendkit/mendor.cim, /etc/hosts names the targets,
                              each user has ~/.ssh/id_ed25519 and a known_hosts with every key
  fleet.hosts[name]           a target host
  fleet.run(user, *args, **kw)       mendor on the client (Host.run)
  fleet.start(user, *args, **kw)     the same, left running (Host.start)
  fleet.stop_sshd(name)       the target's sshd ends: it can no longer be reached
  fleet.start_sshd(name)      ... and starts again
  fleet.forget_key(name, user="ann") its host key leaves the user's known_hosts
  fleet.known_hosts(user="ann") -> str"""

import os
import signal
import socket
import struct
import fcntl
import subprocess
import tempfile
import time
from pathlib import Path

import simhost

CLIENT = "/usr/sadm/lib/mendkit/mendor.cim"
SSHD = "/usr/sbin/sshd"
JUMP_PORT = 2222
MOST_ADDRESSES_PER_SSHD = 16
FIRST_ADDRESS = 11  # 127.0.0.11 is the first target's
SSHD_CONFIG = """\
{listen}
HostKey /etc/ssh/ssh_host_ed25519_key
PidFile none
UsePAM no
PubkeyAuthentication yes
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthorizedKeysFile .ssh/authorized_keys
StrictModes yes
PermitRootLogin no
X11Forwarding no
AllowAgentForwarding no
PrintMotd no
PrintLastLog no
UseDNS no
MaxStartups 100:30:200
MaxSessions 64
LoginGraceTime 20
Subsystem none /bin/false
# The classic key exchange only: the post-quantum one is far slower to compute, and the
# tests would pay for it on every connection.
KexAlgorithms curve25519-sha256,curve25519-sha256@libssh.org
"""
CLIENT_SSH_CONFIG = "Host *\n    HashKnownHosts no\n    GSSAPIAuthentication no\n"
SIOCSIFFLAGS = 0x8914
IFF_UP, IFF_LOOPBACK, IFF_RUNNING = 0x1, 0x8, 0x40


class Unavailable(simhost.Unavailable):
    """The machine lacks what a fleet needs (openssh-server, the remote client)."""


def remote_binary():
    return Path(os.environ.get("MENDOR_REMOTE_BINARY")
                or simhost.REPO / "build" / "mendor-remote").resolve()


def _network_namespace():
    """A new network namespace with its loopback interface up; returns an open descriptor.
    A child makes it and ends once the descriptor is held; the descriptor keeps it alive."""
    r, w = os.pipe()
    hold_r, hold_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(r)
            os.close(hold_w)
            simhost._check(simhost._libc.unshare(simhost.CLONE_NEWNET), "unshare(CLONE_NEWNET)")
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                request = struct.pack("16sH22x", b"lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING)
                fcntl.ioctl(s, SIOCSIFFLAGS, request)
            os.write(w, b"y")
            os.read(hold_r, 1)
        finally:
            os._exit(0)
    os.close(w)
    os.close(hold_r)
    try:
        if os.read(r, 1) != b"y":
            raise Unavailable("cannot make a network namespace")
        return os.open(f"/proc/{pid}/ns/net", os.O_RDONLY | os.O_CLOEXEC)
    finally:
        os.close(r)
        os.close(hold_w)
        os.waitpid(pid, 0)


def _keygen(directory, name, comment):
    path = os.path.join(directory, name)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", path],
                   check=True, stdin=subprocess.DEVNULL, timeout=30)
    return Path(path).read_bytes(), Path(path + ".pub").read_text().strip()


def _listening(init_pid, address, port):
    """Whether a socket in init_pid's network namespace listens on address:port."""
    a, b, c, d = (int(x) for x in address.split("."))
    local = f"{d:02X}{c:02X}{b:02X}{a:02X}:{port:04X}"
    try:
        with open(f"/proc/{init_pid}/net/tcp") as f:
            return any(line.split()[1] == local and line.split()[3] == "0A"
                       for line in f.readlines()[1:])
    except FileNotFoundError:
        return False


def wait_until_listening(server, address, port, what):
    """Wait (10 s at most) until the background server listens on address:port, so that
    nobody connects before it can accept."""
    deadline = time.monotonic() + 10
    while not _listening(server._init, address, port):
        if time.monotonic() > deadline:
            raise RuntimeError(f"fleet: {what} does not listen: {server.output()[1]}")
        time.sleep(0.005)


def address_of(index):
    """The loopback address of the index-th system: 127.0.0.11 onwards, then 127.0.1.10 and
    so on, for fleets of hundreds."""
    n = FIRST_ADDRESS + index
    block = n // 240
    return f"127.0.{block}.{n % 240 + (10 if block else 0)}"


class Target:
    def __init__(self, fleet, name, index, port, users, aliases=()):
        self.name, self.port = name, port
        self.address = address_of(index)
        self.aliases = dict(aliases)   # name: address
        self.host = simhost.Host(stateful=True)
        self.host.network = fleet.network
        key, self.public_key = _keygen(fleet.keys, f"host-{name}", f"root@{name}")
        h = self.host
        for machine_key in h.listdir("/etc/ssh"):
            if machine_key.startswith("ssh_host_"):
                h.remove(f"/etc/ssh/{machine_key}")
        h.write("/etc/ssh/ssh_host_ed25519_key", key, mode=0o600)
        h.write("/etc/ssh/ssh_host_ed25519_key.pub", self.public_key + "\n")
        # An sshd listens on at most 16 addresses: aliases beyond get sshds of their own.
        addresses = [self.address, *self.aliases.values()]
        self.configs = []
        self.first_addresses = addresses[::MOST_ADDRESSES_PER_SSHD]   # one per sshd
        for first in range(0, len(addresses), MOST_ADDRESSES_PER_SSHD):
            listen = "\n".join(f"ListenAddress {a}:{port}"
                               for a in addresses[first:first + MOST_ADDRESSES_PER_SSHD])
            path = "/etc/ssh/sshd_config" + (f".{first}" if first else "")
            h.write(path, SSHD_CONFIG.format(listen=listen))
            self.configs.append(path)
        h.mkdir("/run/sshd", 0o755)
        for login, uid in users:
            h.add_user(login, uid)
            h.write(f"/home/{login}/.ssh/authorized_keys", fleet.user_keys[login][1] + "\n",
                    mode=0o600, uid=uid, gid=uid)
            h.chown(f"/home/{login}/.ssh", uid, uid)
            h.chmod(f"/home/{login}/.ssh", 0o700)
        h.authorize(read=[u for u, _ in users], write=[u for u, _ in users])
        self.sshd = None
        self.more_sshds = []

    def start(self, lifetime):
        self.sshd = self.host.start("root", [SSHD, "-D", "-e"], lifetime=lifetime)
        self.more_sshds = [self.host.start("root", [SSHD, "-D", "-e", "-f", c], lifetime=lifetime)
                           for c in self.configs[1:]]
        for sshd, address in zip([self.sshd, *self.more_sshds], self.first_addresses):
            wait_until_listening(sshd, address, self.port, f"sshd of {self.name} on {address}")

    def stop(self):
        if self.sshd is not None:
            self.sshd.stop()
            self.sshd = None
        for sshd in self.more_sshds:
            sshd.stop()
        self.more_sshds = []

    def known_hosts_line(self):
        key = ' '.join(self.public_key.split()[:2])
        return "".join(f"{n if self.port == 22 else f'[{n}]:{self.port}'} {key}\n"
                       for n in [self.name, *self.aliases])

    def hosts_lines(self):
        return "".join(f"{a} {n}\n" for n, a in [(self.name, self.address),
                                                 *self.aliases.items()])


class Fleet:
    def __init__(self, names, users=(("ann", 1001),), jump=None, lifetime=300, aliases=None):
        if not os.path.exists(SSHD):
            raise Unavailable(f"a fleet needs {SSHD} (Debian's openssh-server)")
        if not remote_binary().is_file():
            raise Unavailable(f"no remote client at {remote_binary()} (build first, or set "
                              "MENDOR_REMOTE_BINARY)")
        simhost.session()
        self.users = list(users)
        self._hosts = []
        self._keys = tempfile.TemporaryDirectory(prefix="fleet-keys-")
        self.keys = self._keys.name
        self.network = _network_namespace()
        try:
            self._lay(list(names), jump, lifetime, aliases or {})
        except BaseException:
            self.close()
            raise

    def _lay(self, names, jump, lifetime, aliases):
        self.user_keys = {login: _keygen(self.keys, f"user-{login}", login)
                          for login, _ in self.users}
        everyone = names + ([jump] if jump else [])
        self.targets = {}
        next_alias = len(everyone)
        for index, name in enumerate(everyone):
            port = JUMP_PORT if name == jump else 22
            extra = [(a, address_of(next_alias + i)) for i, a in enumerate(aliases.get(name, ()))]
            next_alias += len(extra)
            self.targets[name] = Target(self, name, index, port, self.users, extra)
            self._hosts.append(self.targets[name].host)
        self.hosts = {name: t.host for name, t in self.targets.items()}
        names_all = "".join(t.hosts_lines() for t in self.targets.values())
        seen_by_client = {jump: self.targets[jump]} if jump else self.targets
        for t in self.targets.values():
            t.host.write("/etc/hosts", "127.0.0.1 localhost\n" + names_all)
        self.client = simhost.Host()
        self._hosts.append(self.client)
        self.client.network = self.network
        self._lay_client(seen_by_client)
        for t in self.targets.values():
            t.start(lifetime)

    def _lay_client(self, visible):
        c = self.client
        c.write(CLIENT, remote_binary().read_bytes(), mode=0o755)
        c.write("/etc/hosts", "127.0.0.1 localhost\n" +
                "".join(t.hosts_lines() for t in visible.values()))
        c.write("/etc/ssh/ssh_config", CLIENT_SSH_CONFIG)
        known = "".join(t.known_hosts_line() for t in self.targets.values())
        for login, uid in self.users:
            c.add_user(login, uid)
            c.mkdir(f"/home/{login}/.ssh", 0o700, uid, uid)
            c.write(f"/home/{login}/.ssh/id_ed25519", self.user_keys[login][0], mode=0o600,
                    uid=uid, gid=uid)
            c.write(f"/home/{login}/.ssh/known_hosts", known, uid=uid, gid=uid)
        c.authorize(read=[u for u, _ in self.users], write=[u for u, _ in self.users])

    def run(self, user, *args, **kw):
        kw.setdefault("timeout", 60)
        return self.client.run(user, *args, **kw)

    def start(self, user, *args, **kw):
        return self.client.start(user, [simhost.MENDOR, *args], **kw)

    def stop_sshd(self, name):
        self.targets[name].stop()

    def start_sshd(self, name, lifetime=300):
        self.targets[name].start(lifetime)

    def known_hosts(self, user="ann"):
        return self.client.read(f"/home/{user}/.ssh/known_hosts")

    def forget_key(self, name, user="ann"):
        uid = dict(self.users)[user]
        kept = [line for line in self.known_hosts(user).splitlines(keepends=True)
                if line.split()[0] not in (name, f"[{name}]:{self.targets[name].port}")]
        self.client.write(f"/home/{user}/.ssh/known_hosts", "".join(kept), uid=uid, gid=uid)

    def close(self):
        for t in getattr(self, "targets", {}).values():
            t.stop()
        for h in self._hosts:
            h.close()
        self._hosts = []
        if self.network is not None:
            os.close(self.network)
            self.network = None
        self._keys.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def interrupt_when(background, ready, timeout=20, sig=signal.SIGINT):
    """Send sig to a background command once ready() holds."""
    deadline = time.monotonic() + timeout
    while not ready():
        if time.monotonic() > deadline:
            background.stop()
            raise TimeoutError("fleet: the moment to interrupt never came")
        time.sleep(0.02)
    background.signal(sig)
