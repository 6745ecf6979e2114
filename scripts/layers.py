#!/usr/bin/env python3
"""The libraries below the program include only themselves and the libraries below them.

    scripts/layers.py [ROOT]

Each folder of lib/ is one library. Its files spell a quoted include from lib/ and may name
only their own folder and those of the libraries below (the table below); an angle include
names a header of the standard library (the engine's page stores also the operating system's).
Its CMake files link only the libraries below. Anything else is named, file and line, and the
exit status is 1. The program (src/), the tools and the tests may include every library.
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


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    lib_root = os.path.join(root, "lib")
    problems = []
    if not os.path.isdir(lib_root):
        print("no lib/ in " + root)
        return 1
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
    for rel, n, what in problems:
        print("%s:%d: %s" % (rel, n, what) if n else "%s: %s" % (rel, what))
    if problems:
        print("%d include or link problems in lib/ (each library: %s)" % (len(problems), "; ".join(
            "%s/ may include %s" % (d, ", ".join(f + "/" for f in [d] + LAYERS[d][1])) for d in LAYERS)))
        return 1
    print("%d files of lib/ include only their own library and those below it" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
