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

import functools
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdrive  # noqa: E402
from xdrive import (BOX_TITLE, CLIENT_WIDTH_PX, COMMAND1, COMMAND2, FIXTURE_PASSWORD,  # noqa: E402
                    PASSWORD, SKIP, SUCCESS, TITLE, Failed, mdb_row, same_bytes)

wait_for = functools.partial(xdrive.wait_for, timeout=20.0, interval=0.1)


class Display(xdrive.X):
    """A private Xvfb display, closed with the object."""

    def __enter__(self):
        r, w = os.pipe()
        # -noreset: a server that resets when its last client leaves can turn away the next
        # program, started a moment later, while it does.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset"], pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise Failed("Xvfb did not start")
        self.runtime = tempfile.mkdtemp(prefix="tn-e2e-xdg-")
        self.env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.runtime)
        # Under the sanitizer build the program is checked for memory errors, not leaks: at exit
        # the system's D-Bus library holds buffers, and the leak checker's tracer now and then
        # crashes on Qt's threads. The unit tests check the program's own code for leaks.
        asan = self.env.get("ASAN_OPTIONS", "")
        self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                           capture_output=True, text=True, timeout=5)
        return r.stdout if r.returncode == 0 else ""


class Workstation:
    def __init__(self, root, program, password):
        self.root = root
        self.c = os.path.join(root, "c")
        self.release = os.path.join(root, "release")
        self.update = os.path.join(self.release, "Update")
        for d in (os.path.join(self.c, "Trellan", "Supplier"), self.update):
            os.makedirs(d)
        shutil.copy2(program, os.path.join(self.release, "TnUpdater"))
        with open(os.path.join(self.release, "TnUpdater.ini"), "w") as f:
            f.write("[Database]\nPassword=%s\n\n[Drives]\nC=%s\n" % (password, self.c))
        self.installed = os.path.join(self.c, "Trellan", "Trellan.mde")
        self.opt = os.path.join(self.c, "Trellan", "Supplier", "OPT.MDB")
        self.temp = os.path.join(self.c, "Trellan", "TNTMP.MDB")
        self.pristine = os.path.join(root, "installed-before.mde")

    def seal(self):
        """Keeps a copy of the installed front-end to compare the backup with."""
        shutil.copy2(self.installed, self.pristine)
        self.before = mdb_row(self.installed)
        self.release_row = mdb_row(os.path.join(self.update, "Trellan.mde"))


def made_by_mkfrontend(root, program, mk, shared):
    ws = Workstation(root, program, PASSWORD)
    xdrive.make_databases(mk, PASSWORD, os.path.join(ws.c, "Trellan"), ws.update, ws.opt, ws.temp,
                          site_code=xdrive.SITE_CODE)
    ws.seal()
    ws.password = PASSWORD
    return ws


def made_of_fixtures(root, program, mk, shared):
    fixtures = os.path.join(shared, "fixtures")
    ws = Workstation(root, program, FIXTURE_PASSWORD)
    for name, dest in xdrive.fixture_files(ws.installed, ws.update, ws.opt):
        # The fixtures are read-only; installed files and a release's are not.
        shutil.copyfile(os.path.join(fixtures, name), dest)
    ws.seal()
    ws.password = FIXTURE_PASSWORD
    return ws


def drive(ws, display, wrap=(), env=None, picture=None, ends=False, on_window=None):
    """Runs the program on ws (under the command wrap, with env in place of the display's) and
    returns the message box's text; with picture, a file name, the box is saved there first.
    ends: the box reports a failure that ends the program (status 1) once it is dismissed.
    on_window, when given, is called once the window shows (the start-up done, nothing clicked)."""
    program = os.path.join(ws.release, "TnUpdater")
    log = open(os.path.join(ws.root, "program.log"), "w")
    proc = subprocess.Popen([*wrap, program], cwd=ws.root, env=env or display.env, stdout=log,
                            stderr=log)
    try:
        win = wait_for("the window", lambda: display.find(TITLE))
        if on_window:
            on_window()
        width, _ = display.size(win)
        scale = width / CLIENT_WIDTH_PX
        x, y = COMMAND2
        box = None
        end = time.monotonic() + 60
        # A click that arrives before the window takes input is lost, so it is given again while
        # no box shows. A second click cannot start a second update: the window ignores input
        # while one runs, and the message box is modal.
        while box is None and time.monotonic() < end:
            time.sleep(0.3)
            display.xdo("mousemove", "--window", win, str(round(x * scale)),
                        str(round(y * scale)), "click", "1")
            try:
                box = wait_for("the message box", lambda: display.find(BOX_TITLE), timeout=5)
            except Failed:
                if proc.poll() is not None:
                    raise Failed("the program ended with status %d before any message" % proc.returncode)
        if box is None:
            raise Failed("no message box after clicking Update Trellan")

        def copied():
            # The text sits right of the icon, its first line near the top of the box.
            bw, _ = display.size(box)
            display.xdo("mousemove", "--window", box, str(bw * 6 // 10), str(round(17 * scale)),
                        "click", "1")
            display.xdo("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
            time.sleep(0.2)
            return display.clipboard()

        if picture:
            time.sleep(0.5)  # drawn whole
            subprocess.run(["import", "-window", box, picture], env=display.env, check=True,
                           timeout=20)
        text = wait_for("the message text on the clipboard", copied, timeout=10)
        display.xdo("windowfocus", "--sync", box)
        display.xdo("key", "Return")
        wait_for("the message box to go", lambda: not display.find(BOX_TITLE))
        if ends:
            status = proc.wait(timeout=20)
            if status != 1:
                raise Failed("the program ended with status %d, not 1" % status)
            return text
        x, y = COMMAND1
        display.xdo("mousemove", "--window", win, str(round(x * scale)), str(round(y * scale)),
                    "click", "1")
        status = proc.wait(timeout=20)
        if status != 0:
            raise Failed("the program ended with status %d" % status)
        return text
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.close()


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

    cases = [("mkfrontend", made_by_mkfrontend)]
    if xdrive.with_fixtures(args.shared):
        cases.append(("fixtures", made_of_fixtures))

    failed = False
    with Display() as display:
        for name, build in cases:
            with xdrive.workspace("tn-e2e-%s-" % name, args.keep) as root:

                def case():
                    ws = build(root, args.program, args.mkfrontend, args.shared)
                    return check(ws, drive(ws, display), args.jetdump)

                problems = xdrive.attempt(case, os.path.join(root, "program.log"))
                failed = xdrive.report(name, problems) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
