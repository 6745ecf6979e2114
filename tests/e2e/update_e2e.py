#!/usr/bin/env python3
"""Drives the real Linux TnUpdater as a person would, on throw-away workstations.

For each workstation: start the program under a virtual X display, find its window by its
title, click "Update Trellan", read the message box (a click on its text, Ctrl+A and Ctrl+C put
the text on the clipboard), dismiss it, click Exit, then check the files with mdbtools and cmp: the new
front-end holds the installed row's values, the backup is byte-identical to the old file, and
the support databases are the release's.

Exit status 0 when every workstation passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
PASSWORD = "2468"
FIXTURE_PASSWORD = "7391"  # the fixtures' own password, see their README
TITLE = "Trellan Updater"
BOX_TITLE = "^TnUpdater$"
SUCCESS = "Update Successfully."
# Client area 6795 x 5565 twips; 15 twips a pixel at 96 dpi.
CLIENT_WIDTH_PX = 6795 / 15
COMMAND2 = ((1650 + 3345 / 2) / 15, (2025 + 1020 / 2) / 15)  # "Update Trellan", centre
COMMAND1 = ((5565 + 1020 / 2) / 15, (4680 + 435 / 2) / 15)  # "Exit", centre


class Failed(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def wait_for(what, probe, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise Failed("timed out waiting for " + what)


class Display:
    """A private Xvfb display, closed with the object."""

    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp"], pass_fds=[w], stderr=subprocess.DEVNULL)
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

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def find(self, name):
        out = self.xdo("search", "--onlyvisible", "--name", name).stdout.split()
        return out[0] if out else None

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                           capture_output=True, text=True, timeout=5)
        return r.stdout if r.returncode == 0 else ""


def mdb_row(path, table="Sys_Reg"):
    """The table's first row as mdb-export reads it: column name to text, None for Null."""
    out = run(["mdb-export", "-T", "%Y-%m-%d %H:%M:%S", "-0", "NULL", path, table]).stdout
    rows = list(csv.reader(io.StringIO(out)))
    if len(rows) < 2:
        return None
    return {name: (None if value == "NULL" else value) for name, value in zip(rows[0], rows[1])}


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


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
    t = os.path.join(ws.c, "Trellan")
    for name in ("Trellan.mde", "TrellanNWClient.mde"):
        run([mk, "--jet4", "--password", PASSWORD, "--preset", "trellan-installed", os.path.join(t, name)])
        run([mk, "--jet4", "--password", PASSWORD, "--preset", "trellan-release", os.path.join(ws.update, name)])
    run([mk, "--jet4", "--column", "Supplier:text:50=Old supplier list", ws.opt])
    run([mk, "--jet4", "--column", "Supplier:text:50=New supplier list", os.path.join(ws.update, "OPT.MDB")])
    run([mk, "--jet4", "--column", "Scratch:text:50=old", ws.temp])
    run([mk, "--jet4", "--column", "Scratch:text:50=new", os.path.join(ws.update, "TNTMP.MDB")])
    ws.seal()
    return ws


def made_of_fixtures(root, program, mk, shared):
    fixtures = os.path.join(shared, "fixtures")
    ws = Workstation(root, program, FIXTURE_PASSWORD)
    t = os.path.join(ws.c, "Trellan")

    def put(name, dest):
        # The fixtures are read-only; installed files and a release's are not.
        shutil.copyfile(os.path.join(fixtures, name), dest)

    put("installed.mdb", os.path.join(t, "Trellan.mde"))
    for name in ("Trellan.mde", "TrellanNWClient.mde"):
        put("release.mdb", os.path.join(ws.update, name))
    # The support databases are only copied: any Jet files will do, told apart by content.
    put("sysreg-norow.mdb", ws.opt)
    put("nopassword.mdb", os.path.join(ws.update, "OPT.MDB"))
    put("sysreg-nulls.mdb", os.path.join(ws.update, "TNTMP.MDB"))
    ws.seal()
    return ws


def drive(ws, display):
    """Runs the program on ws and returns the message box's text."""
    program = os.path.join(ws.release, "TnUpdater")
    log = open(os.path.join(ws.root, "program.log"), "w")
    proc = subprocess.Popen([program], cwd=ws.root, env=display.env, stdout=log, stderr=log)
    try:
        win = wait_for("the window", lambda: display.find(TITLE))
        geometry = display.xdo("getwindowgeometry", "--shell", win).stdout
        width = int(dict(l.split("=") for l in geometry.split())["WIDTH"])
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
            bw = int(dict(l.split("=") for l in display.xdo(
                "getwindowgeometry", "--shell", box).stdout.split())["WIDTH"])
            display.xdo("mousemove", "--window", box, str(bw * 6 // 10), str(round(17 * scale)),
                        "click", "1")
            display.xdo("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
            time.sleep(0.2)
            return display.clipboard()

        text = wait_for("the message text on the clipboard", copied, timeout=10)
        display.xdo("windowfocus", "--sync", box)
        display.xdo("key", "Return")
        wait_for("the message box to go", lambda: not display.find(BOX_TITLE))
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


def check(ws, text):
    problems = []
    if SUCCESS not in text:
        problems.append("message box said %r" % text)
    backs = [d for d in os.listdir(ws.release) if d.startswith("Back")]
    if len(backs) != 1:
        problems.append("backup folders: %r" % backs)
    else:
        backup = os.path.join(ws.release, backs[0], "TrellanBak.mde")
        if not os.path.exists(backup) or not same_bytes(backup, ws.pristine):
            problems.append("the backup is not the old front-end byte for byte")
    after = mdb_row(ws.installed)
    if after is None:
        problems.append("the new front-end has no Sys_Reg row")
    else:
        for name, value in ws.before.items():
            if after.get(name) != value:
                problems.append("%s: %r, the installation had %r" % (name, after.get(name), value))
        for name, value in ws.release_row.items():
            if name not in ws.before and after.get(name) != value:
                problems.append("%s: %r, the release brought %r" % (name, after.get(name), value))
    for installed, name in ((ws.opt, "OPT.MDB"), (ws.temp, "TNTMP.MDB")):
        if not same_bytes(installed, os.path.join(ws.update, name)):
            problems.append(name + " is not the release's")
    client = os.path.join(ws.c, "Trellan", "TrellanNWClient.mde")
    if os.path.exists(client) and same_bytes(client, os.path.join(ws.update, "TrellanNWClient.mde")):
        problems.append("the client front-end was replaced by a main update")
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--mkfrontend", required=True)
    ap.add_argument("--shared", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the workstations for a look")
    args = ap.parse_args()

    missing = [t for t in ("Xvfb", "xdotool", "xclip", "mdb-export", "cmp") if not shutil.which(t)]
    if missing:
        print("SKIPPED: missing " + ", ".join(missing))
        return SKIP

    cases = [("mkfrontend", made_by_mkfrontend)]
    if os.path.isdir(os.path.join(args.shared, "fixtures")):
        cases.append(("fixtures", made_of_fixtures))
    else:
        print("note: no fixtures at %s; that workstation is skipped" % args.shared)

    failed = False
    with Display() as display:
        for name, build in cases:
            root = tempfile.mkdtemp(prefix="tn-e2e-%s-" % name)
            try:
                ws = build(root, args.program, args.mkfrontend, args.shared)
                problems = check(ws, drive(ws, display))
            except (Failed, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
                detail = getattr(e, "stderr", "") or ""
                problems = [str(e) + (": " + detail.strip() if detail else "")]
            log = os.path.join(root, "program.log")
            if problems and os.path.exists(log):
                problems.append("program output: " + open(log).read().strip())
            print("%s: %s" % (name, "passed" if not problems else "FAILED"))
            for p in problems:
                print("  " + p)
            failed = failed or bool(problems)
            if args.keep:
                print("  kept in " + root)
            else:
                shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
