#!/usr/bin/python3
"""Checks that script/setup installs everything the demo and the tests run on a bare Debian
machine: every program their files start (by absolute path, by name on the PATH, from a
shell line or a CMake COMMAND) and every Python module they import must come from a package
of script/setup's list for that purpose, from an essential package, or from a dependency of
one of those. Finds the packages through dpkg on this machine, where all of them are
installed. Usage: check_packages.py REPO"""
import glob
import re
import shutil
import subprocess
import sys
from pathlib import Path

# The system's own directories: what a bare Debian machine gets from packages.
SEARCH_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# Paths that name no program of the machine: what a simulated host lays there instead (its
# stand-in init and the binary under test), and the guard script/setup writes itself.
NOT_THE_MACHINES = {"/usr/sbin/init", "/usr/sbin/mendor", "/usr/sbin/policy-rc.d"}

# What each purpose runs: globs below the repository.
FILES = {
    "demo": ["script/demo", "script/demo.py", "script/setup", "tests/cli/simhost.py",
             "tests/cli/fleet.py", "tests/cli/standin.cc", "sim/**/*.py", "CMakeLists.txt",
             "src/CMakeLists.txt", "cmake/hardening.cmake", "cmake/remote.cmake",
             "cmake/install.cmake", "src/**/*.cc", "src/**/*.h"],
    "test": ["script/*", "tests/**/*.py", "tests/**/*.cmake", "tests/**/CMakeLists.txt",
             "tests/unit/**/*.cc", "tests/unit/**/*.h", "sim/**/*.py", "CMakeLists.txt",
             "src/CMakeLists.txt", "cmake/*.cmake", ".ci/run"],
}

ABSOLUTE = re.compile(r"(?<![\w./-])(/(?:usr/)?s?bin/[A-Za-z][\w.+-]*|/usr/(?:share|lib)/[\w.+/-]*[\w+-])")
PY_NAMED = re.compile(r"""(?:shutil\.which\(|(?:run|Popen|check_output|check_call|run_cmd|_cmd)\(\s*\[)\s*["']([A-Za-z][\w.+-]*)["']""")
SHELL_WORD = re.compile(r"(?:^|[|;&`]|(?<!=)\(|\$\(|\b(?:then|do|else|exec|if|!)\s)\s*([A-Za-z][\w.+-]*)(?![\w.+-]*=)(?=\s|$|;|\))", re.M)
SHELL_COMMENT = re.compile(r"(?:^|(?<=\s))#(?!!).*$", re.M)
CMAKE_COMMAND = re.compile(r"\bCOMMAND\s+([A-Za-z][\w.+-]*)")
PY_IMPORT = re.compile(r"^\s*(?:import|from)\s+([A-Za-z_]\w*)", re.M)
# A module a command line names: python3 -m MODULE, python3 -c "import MODULE".
PY_COMMAND_MODULE = re.compile(r"""(?:-m\s+|-c\s+["']import\s+)([A-Za-z_]\w*)""")
INCLUDE = re.compile(r"^#include\s+<([\w./+-]+)>", re.M)
INCLUDE_DIRS = ["/usr/include", "/usr/include/x86_64-linux-gnu"]
# What a file needs without naming it as a program: the compiler and the generator of a C++
# project, the compiler a build is configured with, the fuzzer's runtime, and the tool the
# package build asks for the libraries the binaries link.
IMPLIED = [
    (re.compile(r"project\([^)]*\bCXX\b"), lambda m: ["c++", "make"]),
    (re.compile(r"CMAKE_CXX_COMPILER=([\w.+-]+)"), lambda m: [m.group(1)]),
    (re.compile(r"-fsanitize=fuzzer\b"),
     lambda m: glob.glob("/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a")[:1]),
    (re.compile(r"CPACK_DEBIAN_PACKAGE_SHLIBDEPS\s+ON"), lambda m: ["dpkg-shlibdeps"]),
]


def files_of(repo, purpose):
    seen = set()
    for pattern in FILES[purpose]:
        seen.update(p for p in repo.glob(pattern) if p.is_file())
    return sorted(seen)


def is_shell(path, text):
    return text.startswith("#!") and ("bash" in text.split("\n", 1)[0] or " sh" in text.split("\n", 1)[0])


def named_programs(path, text):
    """The programs the file names, as absolute paths or as words to look up."""
    names = set(ABSOLUTE.findall(text))
    if path.suffix == ".py" or text.startswith("#!/usr/bin/python3"):
        names.update(PY_NAMED.findall(text))
    if is_shell(path, text):
        names.update(SHELL_WORD.findall(SHELL_COMMENT.sub("", text)))
    if path.suffix == ".cmake" or path.name == "CMakeLists.txt":
        names.update(CMAKE_COMMAND.findall(text))
    for pattern, programs in IMPLIED:
        for match in pattern.finditer(text):
            names.update(programs(match))
    if path.suffix in (".cc", ".h"):
        names.update(header(name) for name in INCLUDE.findall(text))
    return names - {None}


def header(name):
    return next((f"{d}/{name}" for d in INCLUDE_DIRS if Path(d, name).is_file()), None)


def resolve(name):
    """The machine's file for a program, or None: stand-ins and what the hosts lay are not
    the machine's, and shell keywords and functions are not programs."""
    if name in NOT_THE_MACHINES:
        return None
    if name.startswith("/"):
        return name if Path(name).is_file() else None
    return shutil.which(name, path=SEARCH_PATH)


def imported_modules(path, text):
    python = path.suffix == ".py" or text.startswith("#!/usr/bin/python3")
    return (set(PY_IMPORT.findall(text)) if python else set()) | set(PY_COMMAND_MODULE.findall(text))


def module_files(modules):
    """The files of the modules that /usr/bin/python3 finds outside the repository."""
    probe = ("import importlib.util, sys\n"
             "for m in sys.argv[1:]:\n"
             "    try: s = importlib.util.find_spec(m)\n"
             "    except Exception: s = None\n"
             "    o = s and s.origin\n"
             "    if o and o.startswith('/usr/'): print(m, o)\n")
    out = subprocess.run(["/usr/bin/python3", "-c", probe, *sorted(modules)],
                         capture_output=True, text=True, check=True).stdout
    return dict(line.split(" ", 1) for line in out.splitlines())


def owners(paths):
    """The package of each file, by dpkg's records; also through links and /usr-merged names."""
    names = {path: list(dict.fromkeys([path, str(Path(path).resolve()), merged(path),
                                       merged(str(Path(path).resolve()))])) for path in paths}
    asked = sorted({c for candidates in names.values() for c in candidates})
    out = subprocess.run(["dpkg", "-S", *asked], capture_output=True, text=True).stdout
    package_of = {}
    for line in out.splitlines():
        if line.startswith("diversion by "):
            continue
        package, _, path = line.partition(": ")
        package_of[path] = package.split(",")[0].split(":")[0].strip()
    return {path: next(package_of[c] for c in candidates if c in package_of)
            for path, candidates in names.items() if any(c in package_of for c in candidates)}


def merged(path):
    """The other name of a path on a system with /bin a link to /usr/bin."""
    for short, full in (("/bin/", "/usr/bin/"), ("/sbin/", "/usr/sbin/")):
        if path.startswith(short):
            return full + path[len(short):]
        if path.startswith(full):
            return short + path[len(full):]
    return path


def installed_packages():
    """name -> (essential, first alternative of every dependency), and what provides what."""
    out = subprocess.run(["dpkg-query", "-W", "-f",
                          "${Package}\t${Essential}\t${Pre-Depends}, ${Depends}\t${Provides}\n"],
                         capture_output=True, text=True, check=True).stdout
    table, provides = {}, {}
    for line in out.splitlines():
        name, essential, depends, provided = line.split("\t")
        firsts = [d.split("|")[0].split("(")[0].split(":")[0].strip() for d in depends.split(",")]
        table[name] = (essential == "yes", [d for d in firsts if d])
        for p in provided.split(","):
            if p.strip():
                provides.setdefault(p.split("(")[0].strip(), name)
    return table, provides


def closure(listed, table, provides):
    """The listed and essential packages and everything they depend on."""
    todo = list(listed) + [name for name, (essential, _) in table.items() if essential]
    have = set()
    while todo:
        name = todo.pop()
        name = name if name in table else provides.get(name, name)
        if name in have:
            continue
        have.add(name)
        todo.extend(table.get(name, (False, []))[1])
    return have


def setup_list(repo, purpose):
    out = subprocess.run(["bash", str(repo / "script" / "setup"), "--list", purpose],
                         capture_output=True, text=True, check=True, env={"SANITIZERS": "1",
                                                                          "PATH": SEARCH_PATH})
    return out.stdout.split()


def needed(repo, purpose):
    """file the program or module is found in -> the files that name it."""
    wanted = {}
    for path in files_of(repo, purpose):
        text = path.read_text(errors="replace")
        for name in named_programs(path, text):
            found = resolve(name)
            if found:
                wanted.setdefault(found, set()).add(str(path.relative_to(repo)))
        for module in imported_modules(path, text):
            wanted.setdefault(("module", module), set()).add(str(path.relative_to(repo)))
    modules = module_files(m for kind, m in (k for k in wanted if isinstance(k, tuple)))
    for key in [k for k in wanted if isinstance(k, tuple)]:
        users = wanted.pop(key)
        if key[1] in modules:
            wanted.setdefault(modules[key[1]], set()).update(users)
    return wanted


def uncovered(repo, purpose, table, provides):
    wanted = needed(repo, purpose)
    have = closure(setup_list(repo, purpose), table, provides)
    packages = owners(wanted)
    faults = [f"{purpose}: {path} (package {packages[path]}), named in {', '.join(sorted(users))}"
              for path, users in sorted(wanted.items())
              if path in packages and packages[path] not in have]
    faults += [f"{purpose}: {path} belongs to no package, named in {', '.join(sorted(users))}"
               for path, users in sorted(wanted.items())
               if path not in packages and not path.startswith(str(repo))]
    return faults


def main(repo):
    table, provides = installed_packages()
    faults = [f for purpose in FILES for f in uncovered(repo, purpose, table, provides)]
    for fault in faults:
        print(f"not installed by script/setup: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]).resolve()))
