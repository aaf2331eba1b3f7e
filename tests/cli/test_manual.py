"""The manual page mendor(8): formatted without a warning by groff and mandoc, and true to the usage texts that the
binary prints: every subcommand has its section, which names the options of its local form;
every option letter of the full forms appears in the page."""
import re
import subprocess

import pytest

from simhost import REPO

PAGE = REPO / "dist" / "usr" / "share" / "man" / "man8" / "mendor.8"
FORM_START = re.compile(r"^    mendor (\S+)")
OPTION = re.compile(r"(?<![\w-])-([A-Za-z@])\b")
KEYWORD = re.compile(r"-x (\w+=)")


def test_page_formats_without_warnings():
    r = subprocess.run(["groff", "-mdoc", "-ww", "-z", PAGE], capture_output=True, text=True)
    assert (r.returncode, r.stderr) == (0, "")


def test_mandoc_finds_nothing_to_say():
    r = subprocess.run(["mandoc", "-Tlint", PAGE], capture_output=True, text=True)
    # Whether a page of SEE ALSO is in this machine's database of pages says nothing of this one.
    said = [line for line in (r.stdout + r.stderr).splitlines() if "mandoc.db" not in line]
    assert (r.returncode, said) == (0, [])


def usage_forms(host):
    """(subcommand, is the -L form, text of the form) for every form of the general usage."""
    r = host.run("root")
    assert r.status == 0
    forms = []
    for line in r.stderr.splitlines()[1:]:
        start = FORM_START.match(line)
        if start:
            forms.append([start[1], " -L" in line, line])
        else:
            forms[-1][2] += "\n" + line
    return forms


def sections(source):
    """The text of each subcommand section (.Ss NAME up to the next heading)."""
    found, name = {}, None
    for line in source.splitlines():
        if line.startswith((".Ss ", ".Sh ")):
            name = line.split(" ", 1)[1] if line.startswith(".Ss ") else None
            found.setdefault(name, "")
        elif name:
            found[name] += line + "\n"
    return found


def named_options(mdoc):
    return set(re.findall(r"\bFl ([A-Za-z@])\b", mdoc)), set(re.findall(r"\bCm (\w+=)", mdoc))


def test_page_names_every_subcommand_and_option_of_the_usage(host):
    source = PAGE.read_text()
    by_section = sections(source)
    page_letters, page_keywords = named_options(source)
    forms = usage_forms(host)
    assert len({name for name, _, _ in forms}) == 11  # every subcommand but reboot prints one
    for name, local, text in forms:
        letters = set(OPTION.findall(text)) - {"L"} | ({"L"} if local else set())
        keywords = set(KEYWORD.findall(text))
        assert name in by_section, f"no section for {name}"
        where = named_options(by_section[name]) if local else (page_letters, page_keywords)
        assert letters <= where[0], f"{name}: -{''.join(sorted(letters - where[0]))} missing"
        assert keywords <= where[1], f"{name}: {keywords - where[1]} missing"


def test_reboot_has_a_section_though_its_usage_is_empty(host):
    r = host.run("root", "reboot", "-h")
    assert (r.status, r.stderr.endswith("\nUsage:\n")) == (126, True)
    assert "reboot" in sections(PAGE.read_text())
