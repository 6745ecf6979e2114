#!/usr/bin/env python3
"""The layers stage's own cases: scripts/layers.py on small lib/ and src/ trees. A clean tree
passes; each tree with one broken rule fails and names the file and line of the break.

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
}

# The program's folders, one or two files each, every include one the floors allow.
CLEAN.update({
    "src/platform/Platform.h": '#pragma once\n#include <string>\n\n#include "base/Failure.h"\n',
    "src/platform/Version.h.in": '#define TN_VERSION "@PROJECT_VERSION@"\n',
    "src/platform/linux/LinuxPlatform.h": '#pragma once\n#include <QString>\n#include "platform/Platform.h"\n',
    "src/platform/win32/Win32Platform.h": '#pragma once\n#include <windows.h>\n\n'
    '#include "platform/Platform.h"\n#include "tn/Version.h"\n',
    "src/db/provider/Provider.h": '#pragma once\n#include "base/Failure.h"\n',
    "src/db/provider/JetProvider.cpp": '#include "db/provider/Provider.h"\n#include "jet/Database.h"\n',
    "src/db/provider/ado/AdoProvider.cpp": '#include "db/provider/Provider.h"\n'
    '#include "platform/win32/Win32Platform.h"\n',
    "src/startup/state/State.h": '#pragma once\n#include "db/provider/Provider.h"\n',
    "src/startup/state/Layout.h": '#pragma once\n#include "platform/Platform.h"\n',
    "src/db/Connection.h": "#pragma once\n",
    "src/db/Connection.cpp": '#include "db/Connection.h"\n#include "startup/state/State.h"\n',
    "src/db/SysReg.cpp": '#include "startup/state/State.h"\n#include "ui/Form1.h"  // the named arrow\n',
    "src/update/UpdateCommands.h": '#pragma once\n#include "startup/state/Layout.h"\n',
    "src/update/UpdateCommands.cpp": '#include "update/UpdateCommands.h"\n\n#include "db/Connection.h"\n',
    "src/ui/Form1.h": '#pragma once\n#include "db/provider/Provider.h"\n',
    "src/ui/Form1.cpp": '#include "ui/Form1.h"\n#include "tn/Version.h"\n#include "update/UpdateCommands.h"\n',
    "src/ui/qt/Form1Window.h": '#pragma once\n#include "platform/linux/LinuxPlatform.h"\n#include "ui/Form1.h"\n',
    "src/ui/win32/ResourceIds.h": "#pragma once\n",
    "src/ui/win32/Form1Win32.cpp": '#include "platform/win32/Win32Platform.h"\n#include "ui/Form1.h"\n',
    "src/ui/resources/make-images.sh": "#!/bin/sh\n",
    "src/startup/modMain.h": "#pragma once\n",
    "src/startup/modMain.cpp": '#include "startup/modMain.h"\n#include "ui/Form1.h"\n'
    '#include "update/UpdateCommands.h"\n',
    "src/startup/linux/EntryPoint.cpp": '#include "startup/modMain.h"\n#include "ui/qt/Form1Window.h"\n',
    "src/startup/win32/TnUpdater.rc.in": '#include <winver.h>\n#include "ui/win32/ResourceIds.h"\n',
})

# Each case: the file changed (or added) and its new text, and what the report must name.
BROKEN = [
    ("base includes values", "lib/base/Failure.h", '#pragma once\n#include "values/Values.h"\n',
     "lib/base/Failure.h:2:"),
    ("values includes the engine", "lib/values/Values.h", '#pragma once\n\n#include "jet/Database.h"\n',
     "lib/values/Values.h:3:"),
    ("the engine includes the program", "lib/jet/create/Writer.h",
     '#pragma once\n#include "jet/Database.h"\n#include "db/provider/Provider.h"\n', "lib/jet/create/Writer.h:3:"),
    ("a way out of lib/", "lib/jet/Database.h", '#include "jet/../../src/db/provider/Provider.h"\n',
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
    # The program's floors.
    ("the named arrow taken by another file", "src/db/Connection.cpp",
     '#include "db/Connection.h"\n#include "ui/Form1.h"\n', "src/db/Connection.cpp:2:"),
    ("the named arrow no longer taken", "src/db/SysReg.cpp", '#include "startup/state/State.h"\n',
     "src/db/SysReg.cpp: the named arrow"),
    ("the platform includes the layout", "src/platform/Platform.h",
     '#pragma once\n#include "startup/state/Layout.h"\n', "src/platform/Platform.h:2:"),
    ("the state includes the update", "src/startup/state/State.h",
     '#pragma once\n#include "db/provider/Provider.h"\n#include "update/UpdateCommands.h"\n',
     "src/startup/state/State.h:3:"),
    ("the update includes Main", "src/update/UpdateCommands.cpp",
     '#include "update/UpdateCommands.h"\n#include "startup/modMain.h"\n', "src/update/UpdateCommands.cpp:2:"),
    ("the provider includes the folder above it", "src/db/provider/JetProvider.cpp",
     '#include "db/Connection.h"\n', "src/db/provider/JetProvider.cpp:1:"),
    ("Main includes an entry point", "src/startup/modMain.cpp",
     '#include "startup/linux/EntryPoint.cpp"\n', "src/startup/modMain.cpp:1:"),
    ("the portable window includes its toolkit", "src/ui/Form1.cpp", '#include "ui/qt/Form1Window.h"\n',
     "src/ui/Form1.cpp:1:"),
    ("the Qt window includes the Win32 platform", "src/ui/qt/Form1Window.h",
     '#pragma once\n#include "platform/win32/Win32Platform.h"\n', "src/ui/qt/Form1Window.h:2:"),
    ("a folder of the program on no floor", "src/extra/Extra.h", "#pragma once\n", "src/extra"),
    ("a sub-folder on no floor", "src/update/steps/Steps.cpp", '#include "update/UpdateCommands.h"\n',
     "src/update/steps"),
    ("a name not from src/", "src/update/UpdateCommands.cpp", '#include "UpdateCommands.h"\n',
     "src/update/UpdateCommands.cpp:1:"),
    ("a program header that is not there", "src/db/Connection.cpp", '#include "db/Gone.h"\n',
     "src/db/Connection.cpp:1:"),
    ("a library header that is not there", "src/db/Connection.cpp", '#include "jet/Gone.h"\n',
     "src/db/Connection.cpp:1:"),
    ("a macro include in the program", "src/ui/Form1.cpp", "#include FORM_HEADER\n", "src/ui/Form1.cpp:1:"),
]

# Each case: the folder taken away and what the report must name.
GONE = [
    ("a library folder gone", "lib/values", "lib/values: not there"),
    ("a floor's folder gone", "src/startup/state", "src/startup/state: not there"),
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
    for name, folder, named in GONE:
        files = {rel: text for rel, text in CLEAN.items() if not rel.startswith(folder + "/")}
        status, out = run(checker, files)
        if status != 1 or named not in out:
            print("FAILED: %s: status %d, expected 1 naming %s:\n%s" % (name, status, named, out))
            failures += 1
    print("%d cases, %d failed" % (1 + len(BROKEN) + len(GONE), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
