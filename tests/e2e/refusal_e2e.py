#!/usr/bin/env python3
"""Drives the real Linux TnUpdater on a workstation whose release cannot take the installation's
settings, as an administrator would meet it.

The release's Sys_Reg has an index on a SiteCode column sorted in another locale's order (1034),
which the installed front-end lacks; the engine writes no keys in that order. The update must
refuse: the message box says which file (the release's front-end, by path), table, index and
column, that nothing was changed and what to do, under the failure's number, and the program
ends once it is dismissed; a picture of the box goes to the artifacts folder (refusal-box.png).
Afterwards the installed front-end is byte
for byte as it was, and there is no backup and no staging file.

Exit status 0 when it passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import os
import shutil
import subprocess
import sys

import xdrive
from workstation import Workstation, drive
from xdrive import PASSWORD, SKIP, same_bytes
from xvfb import Display

NUMBER = "Run-time error '-2147467259':"
PARTS = [
    "The release's front-end ",
    "\\update\\Trellan.mde cannot take this installation's settings: in its table 'Sys_Reg', "
    "the index 'SettingsIndex' on the column 'SiteCode' cannot be brought up to date: this engine "
    "cannot write its key for the installation's values (the column 'SiteCode' is sorted in the "
    "sort order 1034 version 0, and this engine encodes text keys in the General sort order "
    "(1033) only)",
    "Nothing was changed: the installed front-end C:\\Trellan\\Trellan.mde is as it was.",
    "Have the release built with that index ascending and in the General sort order, or without "
    "it, and run the update again.",
]


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, timeout=60)


def make(mk, ws):
    for name in ("Trellan.mde", "TrellanNWClient.mde"):
        run([mk, "--jet4", "--password", PASSWORD, "--preset", "trellan-installed", "--column",
             "SiteCode:text:20=Praxis12", os.path.join(ws.c, "Trellan", name)])
        # The release's row holds Null there, whose key is the same in every order.
        run([mk, "--jet4", "--password", PASSWORD, "--preset", "trellan-release", "--column",
             "SiteCode:text:20:s1034", "--index", "SiteCode", os.path.join(ws.update, name)])
    run([mk, "--jet4", "--column", "Supplier:text:50=Old supplier list", ws.opt])
    run([mk, "--jet4", "--column", "Supplier:text:50=New supplier list",
         os.path.join(ws.update, "OPT.MDB")])


def main():
    args = xdrive.arguments(("program", "mkfrontend", "artifacts"))
    if xdrive.skipped_for_missing(("Xvfb", "xdotool", "xclip", "import", "cmp")):
        return SKIP
    os.makedirs(args.artifacts, exist_ok=True)
    picture = os.path.join(args.artifacts, "refusal-box.png")
    if os.path.exists(picture):
        os.remove(picture)
    with xdrive.workspace("tn-e2e-refusal-", args.keep) as root:

        def case():
            ws = Workstation(root, args.program, PASSWORD)
            make(args.mkfrontend, ws)
            shutil.copy2(ws.installed, ws.pristine)
            with Display() as display:
                text = drive(ws, display, picture=picture, ends=True)
            problems = []
            if not text.startswith(NUMBER):
                problems.append("the box does not start with %r: %r" % (NUMBER, text))
            for part in PARTS:
                if part not in text:
                    problems.append("the box does not say %r: %r" % (part, text))
            if not same_bytes(ws.installed, ws.pristine):
                problems.append("the installed front-end changed")
            if os.path.exists(ws.installed + ".new"):
                problems.append("a staging file was left")
            for folder in xdrive.backup_folders(ws.release):
                if os.listdir(os.path.join(ws.release, folder)):
                    problems.append("a backup was made in " + folder)
            if not os.path.getsize(picture):
                problems.append("no picture of the box")
            return problems

        problems = xdrive.attempt(case, os.path.join(root, "program.log"))
        failed = xdrive.report("refusal", problems)
        if not failed:
            print("picture of the box: " + picture)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
