"""Runs a command on a pseudo-terminal of its own, as an ssh session gives it: the command leads
a new session whose controlling terminal the pseudo-terminal is. Run inside a simulated host as
    python3 pty_run.py MODE COMMAND ARGS...
MODE tostop: the terminal stops background jobs that write to it (stty tostop); what the command
writes on it is printed (line ends as written, without the terminal's carriage returns).
MODE hangup: once /tmp/tool.started exists, the terminal is closed under the command.
Either way the command's exit status (128 + N when a signal N ended it) goes to
/tmp/fault.status; a command still running after 10 s is killed."""
import fcntl
import os
import select
import signal
import sys
import termios
import time

mode, command = sys.argv[1], sys.argv[2:]
leader, follower = os.openpty()
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(follower, termios.TIOCSCTTY, 0)
    if mode == "tostop":
        attributes = termios.tcgetattr(follower)
        attributes[3] |= termios.TOSTOP
        termios.tcsetattr(follower, termios.TCSANOW, attributes)
    for fd in (0, 1, 2):
        os.dup2(follower, fd)
    os.close(leader)
    os.close(follower)
    os.execv(command[0], command)
os.close(follower)

seen = b""
deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    if mode == "hangup" and os.path.exists("/tmp/tool.started"):
        break
    if not select.select([leader], [], [], 0.05)[0]:
        continue
    try:
        chunk = os.read(leader, 65536)
    except OSError:  # every process has let go of the terminal
        break
    if not chunk:
        break
    seen += chunk
os.close(leader)

signal.signal(signal.SIGALRM, lambda *_: os.kill(pid, signal.SIGKILL))
signal.alarm(max(1, int(deadline - time.monotonic()) + 1))
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
with open("/tmp/fault.status", "w") as f:
    f.write(f"{128 - code if code < 0 else code}\n")
if mode == "tostop":
    sys.stdout.write(seen.decode(errors="backslashreplace").replace("\r\n", "\n"))
