#!/usr/bin/env python3
"""Drives the Windows TnUpdater.exe under Wine as a person would, on a Wine C: drive.

Expects WINEPREFIX (a 32-bit prefix, booted) and DISPLAY (an X server) from the caller, which
keeps one of each for the whole test run because Wine is slow to start.

Workstations, each on a fresh C:\\Trellan and C:\\Release:
  builtin   front-ends made by mkfrontend, Engine=builtin: a second start is refused, the main
            update succeeds, the window closes; the files are checked with mdbtools and cmp.
  fixtures  the same with the shared fixtures (files from an independent Jet writer).
  ado       Wine's ADO, which has no Jet OLE DB provider: the failed open is reported with the
            provider's number and description, the next step fails and ends the program, and
            nothing on disk has changed.
Screenshots go to <artifacts>: windows-window.png (the window) and windows-ado-open-failed.png
(the report of the failed open).

Exit status 0 when every workstation passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import time

SKIP = 77
TITLE = "Trellan Updater"
BOX_TITLE = "^TnUpdater$"
SUCCESS = "Update Successfully."
ALREADY = "TnUpdater is already running."
PASSWORD = "2468"
FIXTURE_PASSWORD = "7391"  # the fixtures' own, see their README
# 15 twips a pixel at 96 dpi; centres of the buttons in the client area.
CLIENT_WIDTH_PX = 6795 / 15
CLIENT_HEIGHT_PX = 5565 / 15
COMMAND2 = ((1650 + 3345 / 2) / 15, (2025 + 1020 / 2) / 15)  # "Update Trellan"
COMMAND1 = ((5565 + 1020 / 2) / 15, (4680 + 435 / 2) / 15)  # "Exit"


class Failed(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def wait_for(what, probe, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    raise Failed("timed out waiting for " + what)


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True)


def find_all(name):
    return xdo("search", "--onlyvisible", "--name", name).stdout.split()


def find(name):
    found = find_all(name)
    return found[0] if found else None


def mdb_row(path, table="Sys_Reg"):
    out = run(["mdb-export", "-T", "%Y-%m-%d %H:%M:%S", "-0", "NULL", path, table]).stdout
    rows = list(csv.reader(io.StringIO(out)))
    if len(rows) < 2:
        return None
    return {n: (None if v == "NULL" else v) for n, v in zip(rows[0], rows[1])}


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


class Workstation:
    """C:\\Trellan with an installation and C:\\Release with the program and its Update folder."""

    def __init__(self, drive_c, args, password, engine):
        self.c = drive_c
        for d in ("Trellan", "Release"):
            shutil.rmtree(os.path.join(drive_c, d), ignore_errors=True)
        self.trellan = os.path.join(drive_c, "Trellan")
        self.release = os.path.join(drive_c, "Release")
        self.update = os.path.join(self.release, "Update")
        os.makedirs(os.path.join(self.trellan, "Supplier"))
        os.makedirs(self.update)
        shutil.copy(args.program, os.path.join(self.release, "TnUpdater.exe"))
        with open(os.path.join(self.release, "TnUpdater.ini"), "w", newline="\r\n") as f:
            f.write("[Database]\nPassword=%s\n" % password)
            if engine:
                f.write("Engine=%s\n" % engine)
        self.installed = os.path.join(self.trellan, "Trellan.mde")
        self.client = os.path.join(self.trellan, "TrellanNWClient.mde")
        self.opt = os.path.join(self.trellan, "Supplier", "OPT.MDB")
        self.temp = os.path.join(self.trellan, "TNTMP.MDB")
        self.keep = os.path.join(drive_c, "before")
        shutil.rmtree(self.keep, ignore_errors=True)
        os.makedirs(self.keep)

    def seal(self):
        """Keeps copies of every installed file to compare with afterwards."""
        for f in (self.installed, self.client, self.opt, self.temp):
            if os.path.exists(f):
                shutil.copy(f, os.path.join(self.keep, os.path.basename(f)))
        self.before = mdb_row(self.installed)
        self.release_row = mdb_row(os.path.join(self.update, "Trellan.mde"))

    def kept(self, f):
        return os.path.join(self.keep, os.path.basename(f))

    def backup_folders(self):
        return [d for d in os.listdir(self.release) if d.startswith("Back")]


def made_by_mkfrontend(drive_c, args, engine):
    ws = Workstation(drive_c, args, PASSWORD, engine)
    mk = args.mkfrontend
    for name in ("Trellan.mde", "TrellanNWClient.mde"):
        run([mk, "--jet4", "--password", PASSWORD, "--preset", "trellan-installed",
             os.path.join(ws.trellan, name)])
        run([mk, "--jet4", "--password", PASSWORD, "--preset", "trellan-release",
             os.path.join(ws.update, name)])
    run([mk, "--jet4", "--column", "Supplier:text:50=Old supplier list", ws.opt])
    run([mk, "--jet4", "--column", "Supplier:text:50=New supplier list",
         os.path.join(ws.update, "OPT.MDB")])
    run([mk, "--jet4", "--column", "Scratch:text:50=old", ws.temp])
    run([mk, "--jet4", "--column", "Scratch:text:50=new", os.path.join(ws.update, "TNTMP.MDB")])
    ws.seal()
    return ws


def made_of_fixtures(drive_c, args, engine):
    fx = os.path.join(args.shared, "fixtures")
    ws = Workstation(drive_c, args, FIXTURE_PASSWORD, engine)
    shutil.copy(os.path.join(fx, "installed.mdb"), ws.installed)
    for name in ("Trellan.mde", "TrellanNWClient.mde"):
        shutil.copy(os.path.join(fx, "release.mdb"), os.path.join(ws.update, name))
    shutil.copy(os.path.join(fx, "sysreg-norow.mdb"), ws.opt)
    shutil.copy(os.path.join(fx, "nopassword.mdb"), os.path.join(ws.update, "OPT.MDB"))
    shutil.copy(os.path.join(fx, "sysreg-nulls.mdb"), os.path.join(ws.update, "TNTMP.MDB"))
    # The shared copies may be read-only, which Wine shows as the read-only attribute; an
    # installation's files are writable (a read-only one cannot be replaced, rightly).
    for d in (ws.trellan, os.path.join(ws.trellan, "Supplier"), ws.update):
        for f in os.listdir(d):
            if os.path.isfile(os.path.join(d, f)):
                os.chmod(os.path.join(d, f), 0o644)
    ws.seal()
    return ws


class Program:
    """One start of TnUpdater.exe under Wine."""

    def __init__(self, ws, log_name):
        self.log = open(os.path.join(ws.c, log_name), "w")
        self.boxes = set()
        self.proc = subprocess.Popen(["wine", "C:\\Release\\TnUpdater.exe"], cwd=ws.release,
                                     stdout=self.log, stderr=self.log)

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self.log.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def read_box(args, seen, picture=None):
    """The icon line and text of the next message box, then the box dismissed with Enter.
    seen: the boxes of this start already read (X window ids come back in later starts);
    picture: a file name in the artifacts folder for a screenshot of the whole screen."""
    box = wait_for("the message box", lambda: next(
        (b for b in find_all(BOX_TITLE) if b not in seen), None), timeout=60)
    seen.add(box)
    if picture:
        time.sleep(0.3)  # painted
        os.makedirs(args.artifacts, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(args.artifacts, picture)],
                       capture_output=True)
    out = subprocess.run(["wine", args.boxtext, "TnUpdater", "20"], capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0:
        raise Failed("no message box text could be read")
    icon, _, text = out.stdout.replace("\r", "").partition("\n")
    xdo("windowfocus", "--sync", box)
    xdo("key", "Return")
    # Another box may follow at once; this one must go.
    wait_for("the message box to go", lambda: box not in find_all(BOX_TITLE))
    return icon, text.strip()


def click(win, point):
    """A click at a point of the client area (96 dpi pixels). Wine draws the window's frame
    itself here (no window manager), so the client area sits inside the X window by the
    border on the sides and below, and by the border and caption above."""
    g = dict(l.split("=") for l in xdo("getwindowgeometry", "--shell", win).stdout.split())
    width, height = int(g["WIDTH"]), int(g["HEIGHT"])
    border = max(0, (width - round(CLIENT_WIDTH_PX)) // 2)
    top = max(0, height - round(CLIENT_HEIGHT_PX) - border)
    xdo("mousemove", "--window", win, str(round(point[0]) + border), str(round(point[1]) + top),
        "click", "1")


def screenshot(win, artifacts):
    os.makedirs(artifacts, exist_ok=True)
    target = os.path.join(artifacts, "windows-window.png")
    subprocess.run(["import", "-window", win, target], check=True, capture_output=True)
    return target


def check_update(ws):
    problems = []
    backs = ws.backup_folders()
    if len(backs) != 1:
        problems.append("backup folders: %r" % backs)
    else:
        backup = os.path.join(ws.release, backs[0], "TrellanBak.mde")
        if not os.path.exists(backup) or not same_bytes(backup, ws.kept(ws.installed)):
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
    if os.path.exists(ws.client) and not same_bytes(ws.client, ws.kept(ws.client)):
        problems.append("the client front-end changed in a main update")
    return problems


def successful_update(ws, args, second_instance, close_box):
    problems = []
    first = Program(ws, "program.log")
    try:
        win = wait_for("the window", lambda: find(TITLE), timeout=60)
        time.sleep(0.5)  # let the window finish painting
        if second_instance:
            screenshot(win, args.artifacts)
            second = Program(ws, "second.log")
            try:
                icon, text = read_box(args, second.boxes)
                if text != ALREADY:
                    problems.append("second start said %r" % text)
                status = second.wait()
                if status != 0:
                    problems.append("the second start ended with status %d" % status)
            finally:
                second.kill()
        click(win, COMMAND2)
        icon, text = read_box(args, first.boxes)
        if SUCCESS not in text or icon != "icon":
            problems.append("the update said %r (%s)" % (text, icon))
        if close_box:
            # The close box's key: Alt+F4 on the focused window.
            xdo("windowfocus", "--sync", win)
            xdo("key", "alt+F4")
        else:
            click(win, COMMAND1)
        status = first.wait()
        if status != 0:
            problems.append("the program ended with status %d" % status)
    finally:
        first.kill()
    return problems + check_update(ws)


def failed_ado_open(ws, args):
    problems = []
    program = Program(ws, "program.log")
    try:
        win = wait_for("the window", lambda: find(TITLE), timeout=60)
        time.sleep(0.5)
        click(win, COMMAND2)
        icon, text = read_box(args, program.boxes, "windows-ado-open-failed.png")
        number, _, description = text.partition(" ")
        if not number.lstrip("-").isdigit() or not description or icon != "icon":
            problems.append("the failed open said %r (%s)" % (text, icon))
        icon, text = read_box(args, program.boxes)
        if not text.startswith("Run-time error") or icon != "icon":
            problems.append("the step after the failed open said %r (%s)" % (text, icon))
        status = program.wait()
        if status == 0:
            problems.append("the program did not end with a failure status")
    finally:
        program.kill()
    for f in (ws.installed, ws.client, ws.opt, ws.temp):
        if not same_bytes(f, ws.kept(f)):
            problems.append(os.path.basename(f) + " changed")
    for back in ws.backup_folders():
        if os.listdir(os.path.join(ws.release, back)):
            problems.append("a backup was made in " + back)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--boxtext", required=True)
    ap.add_argument("--mkfrontend", required=True)
    ap.add_argument("--shared", required=True)
    ap.add_argument("--artifacts", required=True)
    args = ap.parse_args()

    missing = [t for t in ("wine", "xdotool", "mdb-export", "cmp", "import") if not shutil.which(t)]
    if missing or "WINEPREFIX" not in os.environ or "DISPLAY" not in os.environ:
        print("SKIPPED: needs WINEPREFIX, DISPLAY and " + ", ".join(missing or ["nothing else"]))
        return SKIP
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")

    cases = [("builtin", lambda: successful_update(made_by_mkfrontend(drive_c, args, "builtin"),
                                                   args, True, True)),
             ("ado", lambda: failed_ado_open(made_by_mkfrontend(drive_c, args, ""), args))]
    if os.path.isdir(os.path.join(args.shared, "fixtures")):
        cases.insert(1, ("fixtures", lambda: successful_update(
            made_of_fixtures(drive_c, args, "builtin"), args, False, False)))
    else:
        print("note: no fixtures at %s; that workstation is skipped" % args.shared)

    failed = False
    for name, case in cases:
        try:
            problems = case()
        except (Failed, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            detail = getattr(e, "stderr", "") or ""
            problems = [str(e) + (": " + detail.strip() if detail else "")]
        log = os.path.join(drive_c, "program.log")
        if problems and os.path.exists(log):
            problems.append("program output: " + open(log).read().strip()[-2000:])
        print("wine e2e %s: %s" % (name, "passed" if not problems else "FAILED"))
        for p in problems:
            print("  " + p)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
