#!/usr/bin/python3
"""The walk-through of script/demo, which installs and builds what it needs first and then
runs this: lays out a fresh simulated Orvex host (the stateful platform of sim/) and walks
through an administrator's session, printing each command before its output; then one update
goes onto three more hosts at once, through ssh (the fleet step needs Debian's
openssh-server). Needs root (the hosts live in private mount
and network namespaces).

    script/demo               the walk-through
    script/demo --shell [USER]
                              a shell inside a fresh host instead, as USER (default ann);
                              the host is thrown away when the shell exits

Users of the host: ann (read and write authorization), rex (read only), wes (write only),
otto (none). The binary is MENDOR_BINARY (default build/mendor), the remote client
MENDOR_REMOTE_BINARY (default build/mendor-remote)."""
import os
import sys

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.realpath(__file__)), ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "cli"))
sys.dont_write_bytecode = True

ADMIN_PATH = "/usr/sbin:/usr/bin:/bin"

# The session: (who, heading or None, command words run inside the host).
SESSION = (
    ("ann", "What is installed", ["mendor", "list"]),
    ("ann", "What the update server offers for this host", ["mendor", "analyze"]),
    ("ann", "Fetch three of them into the download directory",
     ["mendor", "download", "-i", "118200-02", "-i", "118100-05", "-i", "118800-04"]),
    ("ann", None, ["ls", "/var/spool/mendkit"]),
    ("ann", "The order in which they install",
     ["mendor", "order", "-i", "118200-02", "-i", "118100-05", "-i", "118800-04"]),
    ("ann", "Install them (the kernel update asks for a reconfiguration restart)",
     ["mendor", "add", "-i", "118200-02", "-i", "118100-05", "-i", "118800-04"]),
    ("ann", None, ["ls", "-l", "/reconfigure"]),
    ("ann", "The installed updates in detail", ["mendor", "list", "-@"]),
    ("ann", "Read and change a parameter of the update service",
     ["mendor", "get", "fixwise.download.directory"]),
    ("ann", None, ["mendor", "set", "fixwise.download.directory=/export/spool"]),
    ("ann", None, ["mendor", "get", "fixwise.download.directory"]),
    ("ann", "In which order must updates go before the old kernel update can be removed?",
     ["mendor", "remove", "-q", "-i", "118100-03"]),
    ("ann", "Remove out of order, then in order, with status lines for a calling program",
     ["mendor", "remove", "-C", "fixwise.internal.statustags=true",
      "-i", "118100-03", "-i", "118200-02"]),
    ("otto", "A user without the write authorization is refused",
     ["mendor", "add", "-i", "118300-06"]),
    ("ann", "Restart the host (the simulated init only records it)", ["mendor", "reboot"]),
    ("ann", None, ["cat", "/var/lib/orvex-sim/restarts"]),
)


# The fleet step: the same update on three simulated hosts, each with its own sshd, from a
# client host (tests/cli/fleet.py).
FLEET = ("alpha", "beta", "gamma")
FLEET_SESSION = (
    ("One list of systems", ["cat", "/home/ann/systems"]),
    (None, ["mendor", "download", "-x", "mlist=/home/ann/systems", "-i", "118800-04"]),
    ("The same update added on every one of them, with one command",
     ["mendor", "add", "-x", "mlist=/home/ann/systems", "-i", "118800-04"]),
)


def need_root():
    if os.geteuid() != 0:
        sys.exit("script/demo needs root: the simulated host is an overlay in private mount "
                 "namespaces, and mendor runs in it set-user-ID.\n"
                 "Run it as root:  sudo script/demo   (or, in a root shell:  script/demo)")


def lay_host(simhost):
    try:
        host = simhost.Host(stateful=True)
    except (simhost.Unavailable, FileNotFoundError) as e:
        sys.exit(f"script/demo: {e}")
    simhost.platform_module().add_people(host)
    return host


def run(host, user, argv):
    sys.stdout.flush()
    return host.run_cmd(user, argv, terminal=True, timeout=None,
                        env={"PATH": ADMIN_PATH, "TERM": os.environ.get("TERM", "dumb")})


def walk_through(host):
    print("A simulated Orvex host: users ann (read and write authorization) and otto (none);")
    print("its update server is the depot in /var/lib/orvex-sim/depot.")
    for step, (user, heading, argv) in enumerate(SESSION):
        if heading:
            print(f"\n== {heading}")
        print(f"{user}@orvex$ {' '.join(argv)}", flush=True)
        result = run(host, user, argv)
        if result.status != 0:
            print(f"[exit status {result.status}]")
    fleet_step()
    print("\nThat was mendor on a simulated host; try it by hand with:  script/demo --shell")


def fleet_step():
    import fleet
    print("\n== Many systems at once: three more simulated hosts, alpha, beta and gamma, each")
    print("with its own sshd on a loopback address of its own; ann works from a client host")
    try:
        f = fleet.Fleet(FLEET)
    except fleet.Unavailable as e:
        print(f"(skipped: {e})")
        return
    with f:
        f.client.write("/home/ann/systems", "".join(f"{n}\n" for n in FLEET), uid=1001, gid=1001)
        for heading, argv in FLEET_SESSION:
            if heading:
                print(f"\n== {heading}")
            print(f"ann@admin$ {' '.join(argv)}", flush=True)
            result = run(f.client, "ann", argv)
            if result.status != 0:
                print(f"[exit status {result.status}]")


def shell(simhost, host, user):
    print("A fresh simulated Orvex host. Users: " +
          ", ".join(f"{n} ({what})" for n, _, what in simhost.platform_module().PEOPLE)
          + ", root.")
    print("Try: mendor list, mendor analyze, mendor download -i 118800-04, "
          "mendor add -i 118800-04, mendor remove -i 118800-04, ...")
    print("Its state: /var/lib/orvex-sim; the update server's depot: /var/lib/orvex-sim/depot.")
    print("Leave with exit; the host is thrown away then.", flush=True)
    who = int(user) if user.isdigit() else user
    result = host.run_cmd(who, ["/bin/sh", "-i"], terminal=True, timeout=None,
                          env={"PATH": ADMIN_PATH, "TERM": os.environ.get("TERM", "dumb"),
                               "PS1": f"{user}@orvex$ "})
    return result.status


def main(args):
    if args and args[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    if args and args[0] != "--shell" or len(args) > 2:
        sys.exit("usage: script/demo [--shell [USER]]")
    import simhost
    known = [p[0] for p in simhost.platform_module().PEOPLE] + ["root"]
    if len(args) > 1 and args[1] not in known and not args[1].isdigit():
        sys.exit(f"script/demo: no user {args[1]} in the host (known: {', '.join(known)}, "
                 "or a numeric uid)")
    need_root()
    with lay_host(simhost) as host:
        if args:
            status = shell(simhost, host, args[1] if len(args) > 1 else "ann")
            return status if status >= 0 else 128 - status
        walk_through(host)
    return 0


sys.exit(main(sys.argv[1:]))
