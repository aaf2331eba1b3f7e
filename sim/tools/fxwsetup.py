"""fxwsetup, the parameter tool of the simulated host. Options are carried out in order:

  -@ name         show name=value, resolved as mendor resolves it
  -@ =            show every parameter
  -= name=value   set the plain setting in /etc/patch/patch.conf, keeping its other lines
  -! name         remove the plain setting from /etc/patch/patch.conf

Values that come from /etc/patch/secret.conf are shown masked."""
import getopt
import os
import sys

import simplatform as sp

TOOL = "fxwsetup"
USAGE = "Usage: fxwsetup [-@ name|=] [-= name=value] [-! name] ..."
MASK = "********"
BAD_NAME_CHARS = sp.WS + ":=\\"


def main(argv):
    try:
        opts, args = getopt.getopt(argv[1:], "@:=:!:")
    except getopt.GetoptError as e:
        sp.fail(TOOL, f"{e.msg}\n{USAGE}", 2)
    if args or not opts:
        sp.fail(TOOL, USAGE, 2)
    status = 0
    for option, value in opts:
        try:
            params = sp.Parameters()
        except (sp.SyntaxProblem, OSError) as e:
            sp.fail(TOOL, str(e), 1)
        if option == "-@":
            status |= show(params, value)
        elif option == "-=":
            name, eq, setting = value.partition("=")
            check_name(name, value)
            if not eq:
                sp.fail(TOOL, f"{value}: expected name=value", 1)
            if "\n" in setting:
                sp.fail(TOOL, f"{name}: a value is one line", 1)
            rewrite(name, f"{name}={escape(setting)}")
        else:
            check_name(value, value)
            rewrite(value, None)
    return status


def show(params, name):
    names = params.names() if name == "=" else [name]
    status = 0
    for n in names:
        value = params.get(n)
        if value is None:
            print(f"{TOOL}: {n}: no such parameter", file=sys.stderr)
            status = 1
        else:
            print(f"{n}={MASK if params.is_secret(n) else value}")
    return status


def check_name(name, given):
    if not name or name[0] == "#" or any(c in BAD_NAME_CHARS for c in name):
        sp.fail(TOOL, f"{given}: not a parameter name", 1)


def escape(value):
    """The value as a properties line keeps it: backslashes doubled, a leading blank kept;
    blanks at the end cannot be kept and are dropped."""
    text = value.replace("\\", "\\\\").rstrip(sp.WS)
    if text[:1] in tuple(sp.WS):
        text = "\\" + text
    return text


def rewrite(name, new_line):
    """Replaces the plain setting of name (every line with that key) by new_line, or appends
    it; new_line None removes the setting."""
    try:
        with open(sp.SETTINGS, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().splitlines()
    except OSError as e:
        sp.fail(TOOL, f"{sp.SETTINGS}: {e.strerror}", 1)
    kept, placed = [], False
    for line in lines:
        try:
            pair = sp.parse_properties_line(line)
        except sp.SyntaxProblem:
            pair = None
        if pair is not None and pair[0] == name:
            if new_line is not None and not placed:
                kept.append(new_line)
                placed = True
            continue
        kept.append(line)
    if new_line is not None and not placed:
        kept.append(new_line)
    try:
        if not os.access(sp.SETTINGS, os.W_OK):
            raise PermissionError(13, "Permission denied")
        st = os.stat(sp.SETTINGS)
        sp.write_atomic(sp.SETTINGS, "\n".join(kept) + "\n", st.st_mode & 0o7777)
    except OSError as e:
        sp.fail(TOOL, f"{sp.SETTINGS}: {e.strerror}", 1)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
