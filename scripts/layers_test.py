#!/usr/bin/env python3
"""The layers stage's own cases: scripts/layers.py on small lib/ trees. A clean tree passes;
each tree with one broken rule fails and names the file and line of the break.

    scripts/layers_test.py [CHECKER]
"""

import os
import subprocess
import sys
import tempfile

CLEAN = {
    "lib/base/Failure.h": "#pragma once\n#include <cstdint>\n#include <string>\n",
    "lib/base/Failure.cpp": '#include "base/Failure.h"\n\n#include <exception>\n',
    "lib/base/CMakeLists.txt": "add_library(tn_base STATIC Failure.cpp)\n",
    "lib/values/Values.h": '#pragma once\n#include <optional>\n\n#include "base/Failure.h"\n',
    "lib/values/CMakeLists.txt": "add_library(tn_values STATIC Values.cpp)\n"
    "target_link_libraries(tn_values PUBLIC tn_base)\n",
    "lib/jet/Database.h": '#pragma once\n#include "jet/create/Writer.h"  // the writer\n'
    '#include "values/Values.h"\n',
    "lib/jet/PageStore.cpp": "#include <windows.h>\n#include <sys/stat.h>\n#include <unistd.h>\n"
    '#include "base/Failure.h"\n',
    "lib/jet/create/Writer.h": '#pragma once\n#include "jet/Database.h"\n',
    "lib/jet/CMakeLists.txt": "add_library(tn_jet STATIC PageStore.cpp)\n"
    "target_link_libraries(tn_jet PUBLIC tn_values\n  tn_base)  # below it\n",
    "src/db/Provider.h": "#pragma once\n",
}

# Each case: the file changed (or added) and its new text, and what the report must name.
BROKEN = [
    ("base includes values", "lib/base/Failure.h", '#pragma once\n#include "values/Values.h"\n',
     "lib/base/Failure.h:2:"),
    ("values includes the engine", "lib/values/Values.h", '#pragma once\n\n#include "jet/Database.h"\n',
     "lib/values/Values.h:3:"),
    ("the engine includes the program", "lib/jet/create/Writer.h",
     '#pragma once\n#include "jet/Database.h"\n#include "db/Provider.h"\n', "lib/jet/create/Writer.h:3:"),
    ("a way out of lib/", "lib/jet/Database.h", '#include "jet/../../src/db/Provider.h"\n',
     "lib/jet/Database.h:1:"),
    ("a name not from lib/", "lib/jet/Database.h", '#include "Database.h"\n', "lib/jet/Database.h:1:"),
    ("a header that is not there", "lib/jet/Database.h", '#include "jet/Gone.h"\n',
     "lib/jet/Database.h:1:"),
    ("a macro include", "lib/values/Values.h", "#include VALUES_HEADER\n", "lib/values/Values.h:1:"),
    ("base names the system", "lib/base/Failure.cpp", "#include <unistd.h>\n", "lib/base/Failure.cpp:1:"),
    ("values names Windows", "lib/values/Values.h", "  #  include <windows.h>\n", "lib/values/Values.h:1:"),
    ("the engine names Qt", "lib/jet/PageStore.cpp", "#include <QString>\n", "lib/jet/PageStore.cpp:1:"),
    ("the engine names GoogleTest", "lib/jet/PageStore.cpp", "#include <gtest/gtest.h>\n",
     "lib/jet/PageStore.cpp:1:"),
    ("the engine links the program", "lib/jet/CMakeLists.txt",
     "add_library(tn_jet STATIC PageStore.cpp)\ntarget_link_libraries(tn_jet PUBLIC tn_values tn_core)\n",
     "lib/jet/CMakeLists.txt:2:"),
    ("values links the engine", "lib/values/CMakeLists.txt",
     "target_link_libraries(tn_values PUBLIC\n  tn_base tn_jet)\n", "lib/values/CMakeLists.txt:1:"),
    ("a folder without a rule", "lib/extra/Extra.h", "#pragma once\n", "lib/extra"),
]


def run(checker, files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        p = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


def main(argv):
    checker = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "layers.py")
    failures = 0
    status, out = run(checker, CLEAN)
    if status != 0:
        print("FAILED: the clean tree is refused:\n" + out)
        failures += 1
    for name, rel, text, named in BROKEN:
        files = dict(CLEAN)
        files[rel] = text
        status, out = run(checker, files)
        if status != 1 or named not in out:
            print("FAILED: %s: status %d, expected 1 naming %s:\n%s" % (name, status, named, out))
            failures += 1
    gone = dict(CLEAN)
    del gone["lib/values/Values.h"], gone["lib/values/CMakeLists.txt"]
    status, out = run(checker, gone)
    if status != 1 or "lib/values: not there" not in out:
        print("FAILED: a library folder gone passes:\n" + out)
        failures += 1
    print("%d cases, %d failed" % (len(BROKEN) + 2, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
