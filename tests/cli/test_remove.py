"""mendor remove on the simulated host: the removal order (-q), one remover run per update with
its filtered output, the STATUS lines, and the cancel reader."""
import pytest

REMOVER = "/usr/sbin/updremove"
REPORT = "/usr/bin/instlist"
USER, UID = "alice", 1001
A, B, C = "111111-01", "222222-01", "333333-01"

PROBLEM = "\nProblem was detected while determining the ordered list of patches to remove.\n"
SUCCESS = '"Request to remove update {0} was successful."'
REQUIRED = ('"Request to remove update {0} failed. This update is required by an update already '
            'installed, can\'t back it out."')
OTHER = '"Request to remove update {0} using the updremove utility failed with exit code {1}."'


@pytest.fixture
def box(host):
    host.add_user(USER, UID)
    host.authorize(write=[USER])
    return host


def flags(tags=False, transitional=False, cancel=False):
    on = lambda b: "true" if b else "false"  # noqa: E731
    return ["-C", f"fixwise.internal.statustags={on(tags)}",
            "-C", f"fixwise.internal.transitional={on(transitional)}",
            "-C", f"fixwise.cancel.enable={on(cancel)}"]


def ids(*updates):
    return [word for u in updates for word in ("-i", u)]


def remove(box, *updates, stdin=None, **settings):
    return box.run(USER, "remove", *flags(**settings), *ids(*updates), stdin=stdin)


def progress(percent):
    return f'STATUS PROGRESS {percent} "Removing updates"\n'


def begin(update):
    return f"STATUS REMOVE_PATCH BEGIN {update}\n"


def end(update, code, message):
    return f'STATUS REMOVE_PATCH END {update} REMOVE.{code} {message} "{update}"\n'


def end_other(update, word):
    return f'STATUS REMOVE_PATCH END {update} REMOVE.255 {OTHER} "{update}" "{word}"\n'


def cancelled(update):
    return (f'STATUS REMOVE_PATCH END {update} REMOVE.253 "Removal of update {{0}} was cancelled."'
            f' "{update}"\n')


def report_line(update, obsoletes=(), requires=()):
    return (f"Patch: {update} Obsoletes: {', '.join(obsoletes)} Requires: {', '.join(requires)} "
            "Incompatibles: Packages: ORVXpkg\n")


# --- -q: the removal order ---------------------------------------------------------------

ORDER_CASES = [
    pytest.param([("111111-01",), ("111111-02",), ("222222-01", (), ("111111-02",)),
                  ("333333-01", (), ("222222-01",))],
                 ["111111-01"], "333333-01\n222222-01\n111111-02\n111111-01\n", "", 0,
                 id="revision-and-requirement-chain"),
    pytest.param([("111111-01",), ("444444-01", ("111111-03",)), ("555555-01", (), ("111111-02",))],
                 ["111111-01"], "555555-01\n444444-01\n111111-01\n", "", 0,
                 id="requirement-satisfied-by-obsoleter"),
    pytest.param([("111111-02",), ("222222-01",)], ["111111-03", "222222-01"],
                 "111111-03: not installed\n222222-01\n", PROBLEM, 127, id="other-revision-installed"),
    pytest.param([], ["111111-01"], "111111-01: not installed\n", PROBLEM, 127, id="empty-report"),
]


@pytest.mark.parametrize("report, named, stdout, stderr, status", ORDER_CASES)
def test_q_prints_the_removal_order(box, report, named, stdout, stderr, status):
    box.standin(REPORT, stdout="".join(report_line(*r) for r in report))
    box.standin(REMOVER)
    r = box.run(USER, "remove", "-q", *flags(tags=True, cancel=True), *ids(*named),
                stdin="fixwise.internal.cancel=true\n")
    assert (r.stdout, r.stderr, r.status) == (stdout, stderr, status)
    assert box.calls(REMOVER) == []
    [call] = box.calls(REPORT)
    assert call["argv"] == ["instlist", "-p"]
    assert (call["uid"], call["euid"]) == (UID, UID)


def test_q_names_given_in_command_line_order(box):
    box.standin(REPORT, stdout=report_line(A) + report_line(B) + report_line(C))
    r = box.run(USER, "remove", "-q", *flags(), *ids(C, A, B))
    assert (r.stdout, r.status) == (f"{C}\n{A}\n{B}\n", 0)


@pytest.mark.parametrize("line, message", [
    ("Installed patches:\n", 'expected "Patch:", got "Installed"'),
    (f"Patch: {A} Obsoletes: Incompatibles: Packages:\n",
     'expected update ID or "Requires:", got "Incompatibles:"'),
])
def test_q_with_a_malformed_report_prints_nothing(box, line, message):
    box.standin(REPORT, stdout=report_line(A) + line)
    r = box.run(USER, "remove", "-q", *flags(), *ids(A))
    assert (r.stdout, r.stderr, r.status) == ("", message + "\n", 127)


def test_q_without_the_report_tool(box):
    r = box.run(USER, "remove", "-q", *flags(), *ids(A))
    assert (r.stdout, r.stderr, r.status) == ("", f"{REPORT}: No such file or directory\n", 127)


def test_q_does_not_take_the_report_tool_from_path(box):
    box.standin("/tmp/bin/instlist", stdout=report_line(A))
    r = box.run(USER, "remove", "-q", *flags(), *ids(A), env={"PATH": "/tmp/bin:/usr/bin:/bin"})
    assert r.status == 127
    assert box.calls("/tmp/bin/instlist") == []


ZONES = "This operation is not supported by this application for systems with local zones."


@pytest.mark.parametrize("q", [["-q"], []])
@pytest.mark.parametrize("tags, stdout", [
    (False, ""),
    (True, f'STATUS ANALYZE BEGIN\nSTATUS ANALYZE END ANALYZE.13 "{ZONES}"\n'),
])
def test_hosts_with_local_zones_are_refused(box, q, tags, stdout):
    box.standin("/usr/lib/patch/enum_updates", exit=2)
    box.standin(REPORT, stdout=report_line(A))
    box.standin(REMOVER)
    r = box.run(USER, "remove", *q, *flags(tags=tags), *ids(A))
    assert (r.stdout, r.stderr, r.status) == (stdout, ZONES + "\n", 127)
    assert box.calls(REPORT) == [] and box.calls(REMOVER) == []


def test_the_parameters_are_read_before_anything_runs(box):
    defaults = "/usr/lib/patch/Config.properties"
    box.write(defaults, "".join(line + "\n" for line in box.read(defaults).splitlines()
                                 if not line.startswith("fixwise.cancel.enable")))
    box.standin(REPORT, stdout=report_line(A))
    r = box.run(USER, "remove", "-q", "-C", "fixwise.internal.statustags=false",
                "-C", "fixwise.internal.transitional=false", *ids(A))
    assert "fixwise.cancel.enable" in r.stderr
    assert r.status != 0 and r.stdout == ""
    assert box.calls(REPORT) == []


# --- removing ----------------------------------------------------------------------------

REMOVER_OUTPUT = (f"Checking installed patches...\n\nBacking out patch {A}...\n"
                  f"Patch {A} has not been applied.\nRestoring previous version of files...\n"
                  "Updremove is terminating\n")


def test_remover_output_is_filtered(box):
    box.standin(REMOVER, stdout=REMOVER_OUTPUT, stderr="warning: slow disk\n")
    r = remove(box, A)
    assert r.stdout == f"remove patch {A}\nRestoring previous version of files...\n"
    assert sorted(r.stderr.splitlines()) == [f"Patch {A} has not been applied.", "warning: slow disk"]
    assert r.status == 0


# exit (or signal), tags off: stdout, stderr; tags on: the END line
OUTCOMES = [
    pytest.param(dict(exit=0), 0, "", end(A, 0, SUCCESS), id="success"),
    pytest.param(dict(exit=18), 1, "", end_other(A, 18), id="code-18"),
    pytest.param(dict(signal=9), 1, "Patch remove utility process failed with return code 9\n",
                 end_other(A, 9), id="killed"),
]


@pytest.mark.parametrize("behaviour, status, stderr, end_line", OUTCOMES)
def test_one_update_without_tags(box, behaviour, status, stderr, end_line):
    box.standin(REMOVER, stdout="removing\n", **behaviour)
    r = remove(box, A)
    assert (r.stdout, r.stderr, r.status) == (f"remove patch {A}\nremoving\n", stderr, status)


@pytest.mark.parametrize("behaviour, status, stderr, end_line", OUTCOMES)
def test_one_update_with_tags(box, behaviour, status, stderr, end_line):
    box.standin(REMOVER, stdout="removing\n", **behaviour)
    r = remove(box, A, tags=True)
    assert r.stdout == (f"remove patch {A}\n" + begin(A) + progress(0) + "removing\n" + progress(100)
                        + end_line)
    assert (r.stderr, r.status) == (stderr, status)


# The END line's message for each remover exit code; any other code gives REMOVE.255.
FAILED = '"Request to remove update {0} failed. '
END_MESSAGES = [SUCCESS] + [FAILED + reason + '"' for reason in (
    "Usage error.",
    "Attempt to backout an update that hasn't been applied.",
    "Effective UID is not root.",
    "No saved files to restore.",
    "pkgrm failed.",
    "Attempt to back out an obsoleted update.",
    "Attempt to restore CPIO archived files failed.",
    "Invalid update id format.",
    "Prebackout script failed.",
    "Postbackout script failed.",
    "Suspended due to administrative defaults.",
    "Updremove could not locate the backout data.",
    "The relative directory supplied can't be found.",
    "update remove utility has been interrupted, retry update removal request.",
    "This update is required by an update already installed, can't back it out.",
    "Unable to create safe temporary directory.",
    "Must be running Tarvos 2.6 or greater.")]


def test_each_remover_exit_code_has_its_own_end_line(box):
    codes = list(range(len(END_MESSAGES))) + [18, 255]
    updates = [f"{100000 + code}-01" for code in codes]
    box.standin(REMOVER, calls=[dict(exit=code) for code in codes])
    r = remove(box, *updates, tags=True)
    ends = [line + "\n" for line in r.stdout.splitlines() if line.startswith("STATUS REMOVE_PATCH END")]
    assert ends == [end(u, c, END_MESSAGES[c]) for u, c in zip(updates, codes) if c < 18] + [
        end_other(u, c) for u, c in zip(updates, codes) if c >= 18]
    assert r.status == 1


def test_three_updates_with_tags_in_command_line_order(box):
    box.standin(REMOVER, calls=[dict(exit=0), dict(exit=15), dict(exit=0)])
    r = remove(box, C, A, B, tags=True)
    assert r.stdout == (f"remove patch {C}\n" + begin(C) + progress(0) + progress(33) + end(C, 0, SUCCESS)
                        + f"remove patch {A}\n" + begin(A) + progress(33) + progress(66)
                        + end(A, 15, REQUIRED)
                        + f"remove patch {B}\n" + begin(B) + progress(66) + progress(100)
                        + end(B, 0, SUCCESS))
    assert r.status == 1
    assert [c["argv"] for c in box.calls(REMOVER)] == [["updremove", u] for u in (C, A, B)]


def test_three_updates_without_tags(box):
    box.standin(REMOVER)
    r = remove(box, A, B, C)
    assert (r.stdout, r.stderr, r.status) == ("".join(f"remove patch {u}\n" for u in (A, B, C)), "", 0)


@pytest.mark.parametrize("transitional, argv", [(False, ["updremove", A]), (True, ["updremove", "-t", A])])
def test_transitional_flag(box, transitional, argv):
    box.standin(REMOVER)
    assert remove(box, A, transitional=transitional).status == 0
    assert [c["argv"] for c in box.calls(REMOVER)] == [argv]


def test_remover_runs_as_root_for_the_user(box):
    box.standin(REMOVER)
    assert remove(box, A, B).status == 0
    for call in box.calls(REMOVER):
        assert (call["uid"], call["euid"], call["suid"]) == (0, 0, 0)


def test_report_tools_standard_error_reaches_the_caller_as_written(box):
    box.standin(REPORT, stdout=report_line(A), stderr="instlist: slow disk\n")
    r = box.run(USER, "remove", "-q", *flags(), *ids(A))
    assert (r.status, r.stdout, r.stderr) == (0, f"{A}\n", "instlist: slow disk\n")


def test_remover_that_cannot_be_started_counts_as_failed(box):
    r = remove(box, A, tags=True)
    assert r.stderr == f"{REMOVER}: No such file or directory\n"
    assert r.stdout.endswith(end(A, 1, '"Request to remove update {0} failed. Usage error."'))
    assert r.status == 1


@pytest.mark.parametrize("tags", [False, True])
def test_id_that_looks_like_an_option_refuses_the_removal_before_any_tool(box, tags):
    box.standin(REMOVER)
    r = remove(box, A, "-R/tmp/root", tags=tags)
    assert (r.status, r.stdout, r.stderr) == (126, "", 'Bad update ID "-R/tmp/root"\n')
    assert box.calls(REMOVER) == []


# --- cancel ------------------------------------------------------------------------------

CANCEL = "fixwise.internal.cancel=true"


def remove_cancelled_during_first(box, line, tags):
    """The cancel line is sent once the first remover has started; that remover then waits long
    enough for the reader to see the line before it ends."""
    box.standin(REMOVER, calls=[dict(sh="touch /tmp/started; sleep 2"), dict()])
    writer = f"until [ -e /tmp/started ]; do sleep 0.05; done; printf '%s\\n' '{line}'"
    command = " ".join(["/usr/sbin/mendor", "remove", *flags(tags=tags, cancel=True), *ids(A, B, C)])
    return box.run_cmd(USER, ["/bin/sh", "-c", f"({writer}) | {command}"], timeout=60)


def test_cancel_while_first_update_is_removed(box):
    r = remove_cancelled_during_first(box, CANCEL + " and whatever follows", tags=True)
    assert r.stdout == (f"remove patch {A}\n" + begin(A) + progress(0) + progress(33) + end(A, 0, SUCCESS)
                        + begin(B) + progress(33) + cancelled(B) + progress(66)
                        + begin(C) + progress(66) + cancelled(C) + progress(100))
    assert r.stderr == f"Cancel signal detected while processing patch {A}\n"
    assert r.status == 1
    assert [c["argv"] for c in box.calls(REMOVER)] == [["updremove", A]]


def test_cancel_without_tags_is_silent_for_the_rest(box):
    r = remove_cancelled_during_first(box, CANCEL, tags=False)
    assert (r.stdout, r.status) == (f"remove patch {A}\n", 1)
    assert r.stderr == f"Cancel signal detected while processing patch {A}\n"
    assert len(box.calls(REMOVER)) == 1


@pytest.mark.parametrize("line", [" " + CANCEL, CANCEL.upper(), "fixwise.internal.cancel=True"])
def test_text_that_is_not_a_cancel_is_ignored(box, line):
    r = remove_cancelled_during_first(box, line, tags=False)
    assert (r.stdout, r.stderr, r.status) == ("".join(f"remove patch {u}\n" for u in (A, B, C)), "", 0)
    assert len(box.calls(REMOVER)) == 3


def test_standard_input_is_not_read_when_cancel_is_off(box):
    box.standin(REMOVER, read_stdin=True)
    r = remove(box, A, stdin=CANCEL + "\nmore\n", tags=True)
    assert r.status == 0
    [call] = box.calls(REMOVER)
    assert call["stdin"] == CANCEL + "\nmore\n"
