#!/usr/bin/python3
"""Fails when an include of src/ runs upward: frontend -> commands -> updates -> config ->
runtime -> platform. The remote client sits beside the front end and reaches only config and
below; sanitize stands apart."""
import pathlib
import re
import sys

ORDER = ["platform", "runtime", "config", "updates", "commands", "frontend"]
RANK = {layer: i for i, layer in enumerate(ORDER)}
RANK["remote"] = RANK["frontend"]
ALLOWED_BELOW_REMOTE = {"remote", "config", "runtime", "platform"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)


def upward_includes(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in RANK:
            continue
        for target in INCLUDE.findall(path.read_text()):
            if target not in RANK:
                continue
            if layer == "remote":
                bad = target not in ALLOWED_BELOW_REMOTE
            else:
                bad = target == "remote" or RANK[target] > RANK[layer]
            if bad:
                yield f"{path.relative_to(src)} includes {target}/"


def main():
    src = pathlib.Path(sys.argv[1])
    problems = list(upward_includes(src))
    for line in problems:
        print(line)
    print(f"{len(problems)} upward includes")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
