#!/usr/bin/env python3
"""The libraries below the program include only themselves and the libraries below them; the
program's folders include only their own floor's and those below.

    scripts/layers.py [ROOT]

Each folder of lib/ is one library. Its files spell a quoted include from lib/ and may name
only their own folder and those of the libraries below (LAYERS); an angle include names a
header of the standard library (the engine's page stores also the operating system's). Its
CMake files link only the libraries below.

Each folder of src/ stands on a floor (FLOORS). Its files spell a quoted include from src/ or
lib/ and may name their own folder, the folders it sits in on its floor (ui/qt: ui/), the
folders of the floors below and lib/; a folder of one build (BUILDS) never names the other
build's. An include upward is refused unless it is one of the few the program's design needs,
each named with its reason in ARROWS. A folder of src/ holding sources without a floor is
refused too. Anything else is named, file and line, and the exit status is 1. The tools, the
benchmarks and the tests may include everything.
"""

import os
import re
import sys

# library folder: its target, the folders it may include besides its own, and the system
# headers beyond the standard library it may name.
LAYERS = {
    "base": ("tn_base", [], None),
    "values": ("tn_values", ["base"], None),
    "jet": ("tn_jet", ["values", "base"], re.compile(r"(windows|unistd|fcntl|errno)\.h|sys/\w+\.h")),
}

# The C++20 standard library's headers, and the C library's as C++ names them.
STANDARD = set(
    """algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
    iterator latch limits list locale map memory memory_resource mutex new numbers numeric
    optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version""".split()
)
C_LIBRARY = """assert ctype errno fenv float inttypes limits locale math setjmp signal stdarg stddef
    stdint stdio stdlib string time uchar wchar wctype""".split()
STANDARD |= {"c" + name for name in C_LIBRARY}

SOURCE = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r"^\s*#\s*include\b\s*(.*?)\s*(//.*|/\*.*)?$")
LINK = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def check_include(lib_root, library, spelled):
    """What is wrong with one include of a file of library, or None."""
    _, below, system = LAYERS[library]
    m = re.fullmatch(r'"([^"]+)"|<([^>]+)>', spelled)
    if not m:
        return "an include that is not a literal name cannot be checked"
    quoted, angle = m.groups()
    if angle is not None:
        if angle in STANDARD or (system and system.fullmatch(angle)):
            return None
        return "<%s> is not a standard library header" % angle + (
            "" if system else " (lib/%s names only the standard library's)" % library
        )
    parts = quoted.split("/")
    if ".." in parts or len(parts) < 2:
        return '"%s": a library includes by the path from lib/ (e.g. "%s/...")' % (quoted, library)
    if parts[0] != library and parts[0] not in below:
        allowed = ", ".join(f + "/" for f in [library] + below)
        return '"%s" is not a library lib/%s may include (%s)' % (quoted, library, allowed)
    if not os.path.isfile(os.path.join(lib_root, quoted)):
        return '"%s" is no file of lib/' % quoted
    return None


def check_links(library, text):
    target, below, _ = LAYERS[library]
    allowed = {LAYERS[b][0] for b in below}
    problems = []
    for m in LINK.finditer(re.sub(r"#[^\n]*", "", text)):
        args = m.group(1).split()
        if not args:
            continue
        line = text.count("\n", 0, m.start()) + 1
        if args[0] != target:
            problems.append((line, "links %s, which is not lib/%s's library %s" % (args[0], library, target)))
        for item in args[1:]:
            if item not in KEYWORDS and item not in allowed:
                problems.append((line, "%s links %s; it may link only %s" % (
                    target, item, ", ".join(sorted(allowed)) or "nothing")))
    return problems


# The program's folders under src/, lowest floor first: the floor's name and its folders.
FLOORS = [
    ("the platform services and the settings file", ["platform", "platform/linux", "platform/win32"]),
    ("the binding to the database provider", ["db/provider", "db/provider/ado"]),
    ("the module-level state and the layout", ["startup/state"]),
    ("the connection and the settings row", ["db"]),
    ("the update commands", ["update"]),
    ("the window", ["ui", "ui/qt", "ui/win32"]),
    ("Main", ["startup"]),
    ("the entry points", ["startup/linux", "startup/win32"]),
]
# Folders built into one build only; the portable folders name none of them.
BUILDS = {
    "platform/linux": "linux", "ui/qt": "linux", "startup/linux": "linux",
    "platform/win32": "win32", "db/provider/ado": "win32", "ui/win32": "win32",
    "startup/win32": "win32",
}
# The includes upward the program's design needs: the including file and the header, and why.
ARROWS = {
    ("db/SysReg.cpp", "ui/Form1.h"):
        "the settings row carry-over opens the window's recordset rsSysReg and lists the captured "
        "row in the window's Text1",
}
# Headers the build makes, as they are included, and the source they are made from.
GENERATED = {"tn/Version.h": "platform/Version.h.in"}
# Files of src/ whose includes are read: the C++ sources and the templates the build fills.
SRC_SOURCE = SOURCE + (".in", ".rc")

FLOOR = {folder: n for n, (_, folders) in enumerate(FLOORS) for folder in folders}


def describe(folder):
    return "%s/ (floor %d, %s)" % (folder, FLOOR[folder], FLOORS[FLOOR[folder]][0])


def check_src_include(root, rel, spelled, used):
    """What is wrong with one include of src/rel, or None; a named arrow it takes goes to used."""
    m = re.fullmatch(r'"([^"]+)"|<([^>]+)>', spelled)
    if not m:
        return "an include that is not a literal name cannot be checked"
    quoted = m.group(1)
    if quoted is None:
        return None  # the system's, Qt's, the standard library's
    parts = quoted.split("/")
    if ".." in parts or len(parts) < 2:
        return '"%s": the program includes by the path from src/ or lib/ (e.g. "%s")' % (
            quoted, os.path.dirname(rel) + "/...")
    if parts[0] in LAYERS:
        if not os.path.isfile(os.path.join(root, "lib", quoted)):
            return '"%s" is no file of lib/' % quoted
        return None
    header = GENERATED.get(quoted, quoted)
    if not os.path.isfile(os.path.join(root, "src", header)):
        return '"%s" is no file of src/ or lib/' % quoted
    own, target = os.path.dirname(rel), os.path.dirname(header)
    if own not in FLOOR or target not in FLOOR:
        return None  # the folder without a floor is named on its own
    if target in BUILDS and BUILDS.get(own) != BUILDS[target]:
        return '"%s" is built for %s only; %s/ is %s' % (
            quoted, BUILDS[target], own, "built for " + BUILDS[own] if own in BUILDS else "portable")
    if target == own or FLOOR[target] < FLOOR[own] or (
            FLOOR[target] == FLOOR[own] and own.startswith(target + "/")):
        return None
    if (rel, quoted) in ARROWS:
        used.add((rel, quoted))
        return None
    return '"%s" is in %s, not below %s: an include upward needs a named arrow (ARROWS)' % (
        quoted, describe(target), describe(own))


def check_src(root):
    """The problems of src/ as (file, line, what), and the number of files read."""
    src_root = os.path.join(root, "src")
    problems, used, checked = [], set(), 0
    if not os.path.isdir(src_root):
        return [("src", 0, "not there")], 0
    present = set()
    for here, dirs, names in os.walk(src_root):
        dirs[:] = sorted(x for x in dirs if x != "__pycache__")
        folder = os.path.relpath(here, src_root).replace(os.sep, "/")
        present.add(folder)
        sources = sorted(n for n in names if n.endswith(SRC_SOURCE))
        if sources and folder not in FLOOR:
            problems.append(("src/" + folder, 0, "a folder of sources on no floor (scripts/layers.py FLOORS)"))
        for name in sources:
            rel = (folder + "/" + name) if folder != "." else name
            checked += 1
            with open(os.path.join(here, name), encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        what = check_src_include(root, rel, m.group(1), used)
                        if what:
                            problems.append(("src/" + rel, n, what))
    for folder in FLOOR:
        if folder not in present:
            problems.append(("src/" + folder, 0, "not there, though it has a floor"))
    for rel, quoted in sorted(set(ARROWS) - used):
        problems.append(("src/" + rel, 0, 'the named arrow to "%s" is no include upward of it' % quoted))
    return problems, checked


def check_lib(root):
    """The problems of lib/ as (file, line, what), and the number of files read."""
    lib_root = os.path.join(root, "lib")
    problems = []
    if not os.path.isdir(lib_root):
        return [("lib", 0, "not there")], 0
    folders = sorted(d for d in os.listdir(lib_root) if os.path.isdir(os.path.join(lib_root, d)))
    for d in folders:
        if d not in LAYERS:
            problems.append(("lib/" + d, 0, "a folder this check has no rule for (scripts/layers.py)"))
    for d in LAYERS:
        if d not in folders:
            problems.append(("lib/" + d, 0, "not there, though this check has a rule for it"))
    checked = 0
    for library in (d for d in folders if d in LAYERS):
        for here, dirs, names in os.walk(os.path.join(lib_root, library)):
            dirs[:] = sorted(x for x in dirs if x != "__pycache__")
            for name in sorted(names):
                path = os.path.join(here, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    with open(path, encoding="utf-8") as f:
                        problems += [(rel, n, what) for n, what in check_links(library, f.read())]
                    continue
                if not name.endswith(SOURCE):
                    continue
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            what = check_include(lib_root, library, m.group(1))
                            if what:
                                problems.append((rel, n, what))
    return problems, checked


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    lib_problems, lib_checked = check_lib(root)
    src_problems, src_checked = check_src(root)
    for rel, n, what in lib_problems + src_problems:
        print("%s:%d: %s" % (rel, n, what) if n else "%s: %s" % (rel, what))
    if lib_problems:
        print("%d include or link problems in lib/ (each library: %s)" % (len(lib_problems), "; ".join(
            "%s/ may include %s" % (d, ", ".join(f + "/" for f in [d] + LAYERS[d][1])) for d in LAYERS)))
    if src_problems:
        print("%d include problems in src/; its floors, lowest first:" % len(src_problems))
        for n, (what, folders) in enumerate(FLOORS):
            print("  %d %s: %s" % (n, what, ", ".join(f + "/" for f in folders)))
    if lib_problems or src_problems:
        return 1
    print("%d files of lib/ include only their own library and those below it" % lib_checked)
    print("%d files of src/ include only their own floor and those below it, and %d named arrow%s up"
          % (src_checked, len(ARROWS), "" if len(ARROWS) == 1 else "s"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
