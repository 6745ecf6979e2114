#!/usr/bin/env python3
"""Drives the Windows TnUpdater.exe under Wine as a person would, on a Wine C: drive.

Expects WINEPREFIX (a 32-bit prefix, booted) and DISPLAY (an X server) from the caller, which
keeps one of each for the whole test run because Wine is slow to start.

Workstations, each on a fresh C:\\Trellan and C:\\Release:
  builtin   front-ends made by mkfrontend, Engine=builtin, Sys_Reg with a text primary key whose
            value changes from the release's "DEFAULT" to the installation's own site code
            (accented letters, kana with voiced marks), TnUpdater.ini saved as UTF-16 with its
            byte order mark (Notepad's "Unicode"): a
            second start is refused, the main update succeeds, the window closes; the files are
            checked with mdbtools and cmp, the new front-end's indexes with jetdump.
  fixtures  the same with the shared fixtures (files from an independent Jet writer).
  ansi      front-ends whose password is not ASCII, TnUpdater.ini in the ANSI code page
            (Windows-1252, the code page Wine gives an English or German locale): the update
            succeeds.
  unreadable
            a folder where TnUpdater.ini should be: a critical message names the file, the
            program ends with status 1 before any window, and nothing on disk has changed.
  ado       Wine's ADO, which has no Jet OLE DB provider: the failed open is reported with the
            provider's number and description, the next step fails and ends the program, and
            nothing on disk has changed.
Screenshots go to <artifacts>: windows-window.png (the window) and windows-ado-open-failed.png
(the report of the failed open).

Exit status 0 when every workstation passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import functools
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

import interrupted
import shares
import xdrive
from xdrive import (BOX_TITLE, CLIENT_HEIGHT_PX, CLIENT_WIDTH_PX, COMMAND1, COMMAND2,
                    FIXTURE_PASSWORD, PASSWORD, SKIP, SUCCESS, TITLE, Failed, mdb_row, same_bytes)

ALREADY = "TnUpdater is already running."
# A password outside ASCII, as a publisher may choose one; in Windows-1252 too.
ANSI_PASSWORD = "K\u00e4se\u20ac"

wait_for = functools.partial(xdrive.wait_for, timeout=30.0, interval=0.2)
# Wine's windows are on the caller's display.
display = xdrive.X()
xdo, find_all, find = display.xdo, display.find_all, display.find


class Workstation:
    """C:\\Trellan with an installation and C:\\Release with the program and its Update folder."""

    def __init__(self, drive_c, args, password, engine, encoding="ascii"):
        self.c = drive_c
        for d in ("Trellan", "Release"):
            shutil.rmtree(os.path.join(drive_c, d), ignore_errors=True)
        self.trellan = os.path.join(drive_c, "Trellan")
        self.release = os.path.join(drive_c, "Release")
        self.update = os.path.join(self.release, "Update")
        os.makedirs(os.path.join(self.trellan, "Supplier"))
        os.makedirs(self.update)
        shutil.copy(args.program, os.path.join(self.release, "TnUpdater.exe"))
        # Python's "utf-16" writes the byte order mark, little-endian, as Notepad does.
        with open(os.path.join(self.release, "TnUpdater.ini"), "w", newline="\r\n",
                  encoding=encoding) as f:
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
        return xdrive.backup_folders(self.release)


def made_by_mkfrontend(drive_c, args, engine, site_code=None, password=PASSWORD,
                       encoding="ascii"):
    ws = Workstation(drive_c, args, password, engine, encoding)
    xdrive.make_databases(args.mkfrontend, password, ws.trellan, ws.update, ws.opt, ws.temp,
                          site_code)
    ws.seal()
    ws.check_indexes = site_code is not None
    return ws


def made_of_fixtures(drive_c, args, engine):
    fx = os.path.join(args.shared, "fixtures")
    ws = Workstation(drive_c, args, FIXTURE_PASSWORD, engine)
    for name, dest in xdrive.fixture_files(ws.installed, ws.update, ws.opt):
        shutil.copy(os.path.join(fx, name), dest)
    # The shared copies may be read-only, which Wine shows as the read-only attribute; an
    # installation's files are writable (a read-only one cannot be replaced, rightly).
    for d in (ws.trellan, os.path.join(ws.trellan, "Supplier"), ws.update):
        for f in os.listdir(d):
            if os.path.isfile(os.path.join(d, f)):
                os.chmod(os.path.join(d, f), 0o644)
    ws.seal()
    ws.check_indexes = False
    return ws


class Program:
    """One start of TnUpdater.exe under Wine."""

    def __init__(self, ws, log_name):
        self.log = open(os.path.join(ws.c, log_name), "w")
        self.boxes = set()
        exe = getattr(ws, "exe", "C:\\Release\\TnUpdater.exe")
        self.proc = subprocess.Popen(["wine", exe], cwd=ws.release,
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
    width, height = display.size(win)
    border = max(0, (width - round(CLIENT_WIDTH_PX)) // 2)
    top = max(0, height - round(CLIENT_HEIGHT_PX) - border)
    xdo("mousemove", "--window", win, str(round(point[0]) + border), str(round(point[1]) + top),
        "click", "1")


def click_update(args, program, picture=None):
    """Update clicked once the program's window is there: the icon and text of the box that
    follows (read_box, with its picture)."""
    win = wait_for("the window", lambda: find(TITLE), timeout=60)
    time.sleep(0.5)  # let the window finish painting
    click(win, COMMAND2)
    return read_box(args, program.boxes, picture)


def screenshot(win, artifacts):
    os.makedirs(artifacts, exist_ok=True)
    target = os.path.join(artifacts, "windows-window.png")
    subprocess.run(["import", "-window", win, target], check=True, capture_output=True)
    return target


def check_update(ws, args):
    problems = xdrive.check_main_update(ws.release, ws.update, ws.installed, ws.kept(ws.installed),
                                        ws.before, ws.release_row, ws.opt, ws.temp)
    if os.path.exists(ws.client) and not same_bytes(ws.client, ws.kept(ws.client)):
        problems.append("the client front-end changed in a main update")
    if ws.check_indexes:
        # The Linux jetdump beside the Linux mkfrontend.
        jetdump = os.path.join(os.path.dirname(os.path.dirname(args.mkfrontend)), "jetdump",
                               "jetdump")
        if os.access(jetdump, os.X_OK):
            problems += xdrive.index_problems(jetdump, ws.installed, PASSWORD)
        else:
            print("skipped: wine e2e index check: no jetdump at %s" % jetdump)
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
    return problems + check_update(ws, args)


def failed_ado_open(ws, args):
    problems = []
    program = Program(ws, "program.log")
    try:
        icon, text = click_update(args, program, "windows-ado-open-failed.png")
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


def unreadable_settings(ws, args):
    ini = os.path.join(ws.release, "TnUpdater.ini")
    os.remove(ini)
    os.mkdir(ini)
    problems = []
    program = Program(ws, "program.log")
    try:
        icon, text = read_box(args, program.boxes)
        expected = ("The settings file C:\\Release\\TnUpdater.ini cannot be read "
                    "(Permission denied).")
        if text != expected or icon != "icon":
            problems.append("the start said %r (%s), not %r" % (text, icon, expected))
        if find_all(TITLE):
            problems.append("the window opened")
        status = program.wait()
        if status != 1:
            problems.append("the program ended with status %d, not 1" % status)
    finally:
        program.kill()
    for f in (ws.installed, ws.client, ws.opt, ws.temp):
        if not same_bytes(f, ws.kept(f)):
            problems.append(os.path.basename(f) + " changed")
    if ws.backup_folders():
        problems.append("a backup folder was made: " + ", ".join(ws.backup_folders()))
    return problems


def expect_report(text, icon, number, description):
    """Problems with a report of an uncaught failure: its number and description, literally."""
    lines = [line for line in text.replace("\r", "").split("\n") if line]
    if lines != ["Run-time error '%d':" % number, description] or icon != "icon":
        return ["the report said %r (%s), not %r" % (text, icon, description)]
    return []


def unchanged(ws):
    problems = []
    for f in (ws.installed, ws.client, ws.opt):
        if not same_bytes(f, ws.kept(f)):
            problems.append(os.path.basename(f) + " changed")
    for back in ws.backup_folders():
        path = os.path.join(ws.release, back)
        if os.path.isdir(path) and not os.path.islink(path) and os.listdir(path):
            problems.append("a backup was made in " + back)
    return problems


def fifo_refused(ws, args):
    """A FIFO of the host in the place of the installed TNTMP.MDB: the update is refused at
    once, naming it, before anything changes (the front-end too, though its step comes first)."""
    os.remove(ws.temp)
    os.mkfifo(ws.temp)
    problems = []
    program = Program(ws, "program.log")
    try:
        icon, text = click_update(args, program)
        problems += expect_report(text, icon, 75, "Path/File access error: C:\\Trellan\\TNTMP.MDB "
                                  "is not a regular file; nothing was changed.")
        if program.wait() == 0:
            problems.append("the program did not end with a failure status")
    finally:
        program.kill()
    if not stat.S_ISFIFO(os.lstat(ws.temp).st_mode):
        problems.append("the FIFO was replaced")
    return problems + unchanged(ws)


def linked_backup_folder(ws, args):
    """The backup folder's name taken beforehand by another user's link to a folder of theirs
    (for this minute and the next): start-up refuses it, naming it, and nothing reaches that
    folder."""
    theirs = os.path.join(ws.c, "theirs")
    shutil.rmtree(theirs, ignore_errors=True)
    os.makedirs(theirs)
    now = time.time()
    stamps = sorted({time.strftime("%Y%m%d%H%M", time.localtime(now + d)) for d in (0, 60)})
    for stamp in stamps:
        os.symlink(theirs, os.path.join(ws.release, "Back" + stamp))
    problems = []
    program = Program(ws, "program.log")
    try:
        icon, text = read_box(args, program.boxes)
        folder = next((s for s in stamps if ("Back" + s) in text), stamps[0])
        problems += expect_report(text, icon, 75, "Path/File access error: C:\\Release\\Back%s is "
                                  "not a folder of its own (a link, or no folder at all); no backup "
                                  "is made there." % folder)
        if program.wait() == 0:
            problems.append("the program did not end with a failure status")
    finally:
        program.kill()
    if os.listdir(theirs):
        problems.append("something was written through the link: %s" % os.listdir(theirs))
    return problems + unchanged(ws)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def on_a_share(drive_c, args):
    """The builtin workstation with its release folder on a share: served by sshd over loopback
    and mounted with sshfs, the mount Wine's drive S:. The program starts as S:\\TnUpdater.exe,
    so its backup folder and every temporary file of the backup are on the share."""
    work = tempfile.mkdtemp(prefix="tn-wine-share-", dir=os.path.dirname(drive_c))
    letter = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "s:")
    server = None
    mount = os.path.join(work, "mount")
    try:
        ws = made_by_mkfrontend(drive_c, args, "builtin", xdrive.SITE_CODE)
        served = os.path.join(work, "served")
        shutil.copytree(ws.release, served)
        os.makedirs(mount)
        server = shares.SshServer(work, free_port())
        xdrive.run(server.mount_command(served, mount))
        if os.path.lexists(letter):
            os.remove(letter)
        os.symlink(mount, letter)
        ws.release = mount
        ws.update = os.path.join(mount, "Update")
        ws.exe = "S:\\TnUpdater.exe"
        problems = successful_update(ws, args, False, False)
        left = [os.path.relpath(p, served) for p in interrupted.leftovers([served])]
        if left:
            problems.append("left on the share: %r" % left)
        return problems
    finally:
        if os.path.lexists(letter):
            os.remove(letter)
        subprocess.run(["fusermount3", "-u", mount], capture_output=True)
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = xdrive.arguments(("program", "boxtext", "mkfrontend", "shared", "artifacts"), keep=False)

    missing = xdrive.missing_tools(("wine", "xdotool", "mdb-export", "cmp", "import"))
    if missing or "WINEPREFIX" not in os.environ or "DISPLAY" not in os.environ:
        print("SKIPPED: needs WINEPREFIX, DISPLAY and " + ", ".join(missing or ["nothing else"]))
        return SKIP
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")

    cases = [("builtin", lambda: successful_update(
                 made_by_mkfrontend(drive_c, args, "builtin", xdrive.SITE_CODE, encoding="utf-16"),
                 args, True, True)),
             ("ansi", lambda: successful_update(
                 made_by_mkfrontend(drive_c, args, "builtin", password=ANSI_PASSWORD,
                                    encoding="cp1252"), args, False, False)),
             ("unreadable", lambda: unreadable_settings(
                 made_by_mkfrontend(drive_c, args, "builtin"), args)),
             ("ado", lambda: failed_ado_open(made_by_mkfrontend(drive_c, args, ""), args)),
             ("fifo", lambda: fifo_refused(made_by_mkfrontend(drive_c, args, "builtin"), args)),
             ("linked backup folder", lambda: linked_backup_folder(
                 made_by_mkfrontend(drive_c, args, "builtin"), args))]
    if os.geteuid() != 0:
        print("skipped: wine e2e share: sshd and a FUSE mount need root")
    elif shares.missing("sshfs"):
        print("skipped: wine e2e share: " + shares.missing("sshfs"))
    else:
        cases.append(("share", lambda: on_a_share(drive_c, args)))
    if xdrive.with_fixtures(args.shared, "wine e2e"):
        cases.insert(1, ("fixtures", lambda: successful_update(
            made_of_fixtures(drive_c, args, "builtin"), args, False, False)))

    failed = False
    for name, case in cases:
        problems = xdrive.attempt(case, os.path.join(drive_c, "program.log"), tail=2000)
        failed = xdrive.report("wine e2e " + name, problems) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
