#!/usr/bin/env python3
"""Drives the real Linux TnUpdater as a person would, on throw-away workstations.

For each workstation: start the program under a virtual X display, find its window by its
title, click "Update Trellan", read the message box (a click on its text, Ctrl+A and Ctrl+C put
the text on the clipboard), dismiss it, click Exit, then check the files with mdbtools and cmp: the new
front-end holds the installed row's values, the backup is byte-identical to the old file, and
the support databases are the release's. On the workstation made by mkfrontend, Sys_Reg has a
text primary key whose value changes from the release's "DEFAULT" to the installation's own
site code (a hyphen, accented letters, kana with voiced marks); the engine's index check
(jetdump --check-indexes) must agree with the new front-end.

Exit status 0 when every workstation passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import os
import shutil
import sys

import xdrive
from workstation import Workstation, drive, made_by_mkfrontend
from xdrive import FIXTURE_PASSWORD, SKIP, SUCCESS, same_bytes
from xvfb import Display


def made_of_fixtures(root, program, shared):
    fixtures = os.path.join(shared, "fixtures")
    ws = Workstation(root, program, FIXTURE_PASSWORD)
    for name, dest in xdrive.fixture_files(ws.installed, ws.update, ws.opt):
        # The fixtures are read-only; installed files and a release's are not.
        shutil.copyfile(os.path.join(fixtures, name), dest)
    ws.seal()
    return ws


def check(ws, text, jetdump):
    problems = []
    if SUCCESS not in text:
        problems.append("message box said %r" % text)
    problems += xdrive.check_main_update(ws.release, ws.update, ws.installed, ws.pristine,
                                         ws.before, ws.release_row, ws.opt, ws.temp)
    client = os.path.join(ws.c, "Trellan", "TrellanNWClient.mde")
    if os.path.exists(client) and same_bytes(client, os.path.join(ws.update, "TrellanNWClient.mde")):
        problems.append("the client front-end was replaced by a main update")
    problems += xdrive.index_problems(jetdump, ws.installed, ws.password)
    return problems


def main():
    args = xdrive.arguments(("program", "mkfrontend", "jetdump", "shared"))

    if xdrive.skipped_for_missing(("Xvfb", "xdotool", "xclip", "mdb-export", "cmp")):
        return SKIP

    cases = [("mkfrontend", lambda root: made_by_mkfrontend(root, args.program, args.mkfrontend,
                                                            xdrive.SITE_CODE))]
    if xdrive.with_fixtures(args.shared):
        cases.append(("fixtures", lambda root: made_of_fixtures(root, args.program, args.shared)))

    failed = False
    with Display() as display:
        for name, build in cases:
            with xdrive.workspace("tn-e2e-%s-" % name, args.keep) as root:

                def case():
                    ws = build(root)
                    return check(ws, drive(ws, display), args.jetdump)

                problems = xdrive.attempt(case, os.path.join(root, "program.log"))
                failed = xdrive.report(name, problems) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
