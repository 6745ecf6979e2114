"""Throw-away workstations for the Linux program, and one update on one driven as a person
would: started, "Update Trellan" clicked, the message read, Exit clicked.
"""

import os
import shutil
import subprocess
import time

import xdrive
from xdrive import BOX_TITLE, COMMAND1, COMMAND2, PASSWORD, TITLE, Failed, mdb_row, wait_for


class Workstation:
    """A drive C: (mapped by TnUpdater.ini) with an installation, and a release folder of its
    own with the program and its Update folder."""

    def __init__(self, root, program, password):
        self.root = root
        self.password = password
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


def made_by_mkfrontend(root, program, mk, site_code=None, release_fs=None):
    """A workstation whose files mkfrontend makes (xdrive.make_databases), sealed; ws.support
    holds each support database as (installed, a copy as it was, the release's). With
    release_fs the release folder is a file system of that type of its own (the caller
    unmounts it)."""
    if release_fs:
        release = os.path.join(root, "release")
        os.makedirs(release)
        subprocess.run(["mount", "-t", release_fs, "tn-release", release], check=True)
    ws = Workstation(root, program, PASSWORD)
    xdrive.make_databases(mk, PASSWORD, os.path.join(ws.c, "Trellan"), ws.update, ws.opt, ws.temp,
                          site_code=site_code)
    ws.seal()
    ws.support = []
    for installed, name in ((ws.opt, "OPT.MDB"), (ws.temp, "TNTMP.MDB")):
        before = os.path.join(root, name + ".before")
        shutil.copy2(installed, before)
        ws.support.append((installed, before, os.path.join(ws.update, name)))
    return ws


class Station:
    """A workstation of a release folder others share: a drive C: of its own (its Wine prefix's,
    which the program maps), a runtime folder of its own, and an installation made by
    mkfrontend, whose release files go to update (None: a folder nobody reads)."""

    def __init__(self, root, mk, update, site_code, bulk_mb=0):
        self.root = root
        self.c = os.path.join(root, "c")
        trellan = os.path.join(self.c, "Trellan")
        os.makedirs(os.path.join(trellan, "Supplier"))
        os.makedirs(os.path.join(root, "prefix", "dosdevices"))
        os.symlink(self.c, os.path.join(root, "prefix", "dosdevices", "c:"))
        self.runtime = os.path.join(root, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.installed = os.path.join(trellan, "Trellan.mde")
        if update is None:
            update = os.path.join(root, "unused-release")
            os.makedirs(update)
        xdrive.make_databases(mk, PASSWORD, trellan, update,
                              os.path.join(trellan, "Supplier", "OPT.MDB"),
                              os.path.join(trellan, "TNTMP.MDB"), site_code=site_code,
                              bulk_mb=bulk_mb)
        self.pristine = os.path.join(root, "installed-before.mde")
        shutil.copy2(self.installed, self.pristine)
        self.before = mdb_row(self.installed)

    def env(self, display, **more):
        return dict(display.env, WINEPREFIX=os.path.join(self.root, "prefix"),
                    XDG_RUNTIME_DIR=self.runtime, **more)


def start(ws, env, log, wrap=(), **popen):
    """The program started from ws's release folder (under the command wrap), its output to
    log."""
    program = os.path.join(ws.release, "TnUpdater")
    return subprocess.Popen([*wrap, program], cwd=ws.root, env=env, stdout=log, stderr=log,
                            **popen)


def stop(proc):
    """Ends a program started in a session of its own, with all of its process group (strace
    and the program it runs)."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass
    proc.wait()


def drive(ws, display, wrap=(), env=None, picture=None, ends=False, on_window=None):
    """Runs the program on ws (under the command wrap, with env in place of the display's) and
    returns the message box's text; with picture, a file name, the box is saved there first.
    ends: the box reports a failure that ends the program (status 1) once it is dismissed.
    on_window, when given, is called once the window shows (the start-up done, nothing clicked)."""
    log = open(os.path.join(ws.root, "program.log"), "w")
    proc = start(ws, env or display.env, log, wrap)
    try:
        win = wait_for("the window", lambda: display.find(TITLE))
        if on_window:
            on_window()
        scale = display.scale(win)
        box = None
        end = time.monotonic() + 60
        # A click that arrives before the window takes input is lost, so it is given again while
        # no box shows. A second click cannot start a second update: the window ignores input
        # while one runs, and the message box is modal.
        while box is None and time.monotonic() < end:
            time.sleep(0.3)
            display.click(win, COMMAND2, scale)
            try:
                box = wait_for("the message box", lambda: display.find(BOX_TITLE), timeout=5)
            except Failed:
                if proc.poll() is not None:
                    raise Failed("the program ended with status %d before any message" % proc.returncode)
        if box is None:
            raise Failed("no message box after clicking Update Trellan")
        if picture:
            time.sleep(0.5)  # drawn whole
            subprocess.run(["import", "-window", box, picture], env=display.env, check=True,
                           timeout=20)
        text = display.read_box(box, scale)
        # One message, and no other after it.
        wait_for("the message box to go", lambda: not display.find(BOX_TITLE))
        if not ends:
            display.click(win, COMMAND1, scale)
        status = proc.wait(timeout=20)
        if status != (1 if ends else 0):
            raise Failed("the program ended with status %d, not %d" % (status, 1 if ends else 0))
        return text
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.close()
