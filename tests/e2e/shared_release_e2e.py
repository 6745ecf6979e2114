#!/usr/bin/env python3
"""Two workstations update from one release folder in the same minute.

Each workstation is a drive C: of its own (Wine's, through its own WINEPREFIX) and a /tmp of its
own (a private mount namespace: the instance lock is per machine); both run the one TnUpdater in
one shared release folder, each on its own virtual display. A's drive C: is a tmpfs of its own,
so its backup is a copy; B's shares the release folder's file system, so its backup is a second
name of its installed front-end. Workstation A is started first under strace, which holds its
backup's commit (the rename that gives the finished copy its name) for a while: its copy then
lies whole, unnamed, in the shared backup folder while workstation B starts (its start-up
clean-up runs over that folder) and makes its own backup under the same wanted name. Then A goes
on. Both must say "Update Successfully.", the backup folder must hold two
backups, each byte for byte its own workstation's old front-end, each new front-end must carry
its own workstation's row, and no temporary file may be left.

Exit status 0 when it passed, 77 (skipped) when a tool is missing or the test does not run as
root (a private /tmp needs a mount namespace), 1 otherwise.
"""

import os
import shutil
import subprocess
import sys
import threading
import time

import namespaces
import workstation
import xdrive
from workstation import drive
from xdrive import PASSWORD, SKIP, SUCCESS, Failed, mdb_row, same_bytes, wait_for
from xvfb import Display

# Long enough for B to start, update and end while A's backup waits for its name.
HOLD_SECONDS = 15
# A workstation's own /tmp (a mount namespace of its own) around its command.
PRIVATE_TMP = ["unshare", "-m", "sh", "-c", namespaces.PRIVATE_TMP + 'exec "$@"', "sh"]
# Inside the mount namespace of its own that the test runs in.
NAMESPACE = "TN_SHARED_NAMESPACE"


class Station(workstation.Station):
    """One workstation of the shared release folder, and its front-end's inode before the update."""

    def __init__(self, root, release, site_code, mk, update=None):
        super().__init__(root, mk, update, site_code)
        self.release = release
        self.inode = os.stat(self.installed).st_ino


def temporaries(folder):
    return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names
            if n.startswith(xdrive.COPY_PREFIX)]


def run(args, base):
    release = os.path.join(base, "release")
    update = os.path.join(release, "Update")
    os.makedirs(update)
    shutil.copy2(args.program, os.path.join(release, "TnUpdater"))
    with open(os.path.join(release, "TnUpdater.ini"), "w") as f:
        f.write("[Database]\nPassword=%s\n" % PASSWORD)
    # A's C: on a file system of its own (this process runs in a mount namespace of its own).
    os.makedirs(os.path.join(base, "a", "c"))
    subprocess.run(["mount", "-t", "tmpfs", "tn-station-a", os.path.join(base, "a", "c")],
                   check=True)
    a = Station(os.path.join(base, "a"), release, xdrive.SITE_CODE, args.mkfrontend, update)
    # B's release files are A's: its own go to a folder nobody reads.
    b = Station(os.path.join(base, "b"), release, "Bonn 3", args.mkfrontend)
    if a.before == b.before:
        raise Failed("the two workstations' rows cannot be told apart")

    # Both in one minute: start early in one.
    if time.localtime().tm_sec > 60 - HOLD_SECONDS - 25:
        time.sleep(61 - time.localtime().tm_sec)

    results = {}

    def update_on(station, display, wrap):
        try:
            results[station] = drive(station, display, PRIVATE_TMP + wrap, station.env(display))
        except Exception as e:  # reported below with the program's output
            results[station] = e

    problems = []
    with Display() as da, Display() as db:
        hold = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + args.commit_call, "-e",
                "inject=%s:delay_enter=%d:when=1" % (args.commit_call, HOLD_SECONDS * 1000000)]
        ta = threading.Thread(target=update_on, args=(a, da, hold))
        ta.start()
        # A's backup is copied and waits, unnamed, for its commit.
        wait_for("workstation A's backup copy", lambda: temporaries(release), timeout=40)
        held = temporaries(release)
        tb = threading.Thread(target=update_on, args=(b, db, []))
        tb.start()
        tb.join(timeout=60)
        if ta.is_alive() and not all(os.path.exists(t) for t in held):
            problems.append("workstation B's start-up removed A's backup while A was copying it")
        if not ta.is_alive():
            problems.append("workstation B did not finish within A's hold; the two did not overlap")
        ta.join(timeout=90)

    for name, station in (("A", a), ("B", b)):
        result = results.get(station)
        if isinstance(result, Exception) or result is None or SUCCESS not in result:
            with open(os.path.join(station.root, "program.log")) as f:
                output = f.read().strip()[-400:]
            problems.append("workstation %s said %r (output: %s)" % (name, result, output))
        wrong = xdrive.lacking(mdb_row(station.installed), station.before)
        if wrong:
            problems.append("workstation %s's new front-end lacks its row's %s" % (name, ", ".join(wrong)))

    backs = xdrive.backup_folders(release)
    if len(backs) != 1:
        problems.append("backup folders: %r (the two did not start in one minute?)" % backs)
    else:
        folder = os.path.join(release, backs[0])
        names = sorted(os.listdir(folder))
        if names != ["TrellanBak.mde", "TrellanBak1.mde"]:
            problems.append("the backup folder holds %r" % names)
        for name, station in (("A", a), ("B", b)):
            if not any(same_bytes(os.path.join(folder, n), station.pristine) for n in names):
                problems.append("no backup holds workstation %s's old front-end" % name)
        inodes = [os.stat(os.path.join(folder, n)).st_ino for n in names]
        if a.inode in inodes or b.inode not in inodes:
            problems.append("A's backup is not a copy or B's not a second name of its front-end")
    left = temporaries(base)
    if left:
        problems.append("left behind: %r" % left)
    subprocess.run(["umount", "-l", a.c])
    return problems


def main():
    args = xdrive.arguments(("program", "mkfrontend"),
                            [("commit-call", {"default": "renameat2",
                                              "help": "the system call that gives a backup its name"})])

    if xdrive.skipped_for_missing(("strace", "unshare", "Xvfb", "xdotool", "xclip", "mdb-export",
                                   "cmp")):
        return SKIP
    if xdrive.skipped_unless_root("two workstations need a /tmp each (a private mount namespace)"):
        return SKIP
    if not namespaces.inside(NAMESPACE):
        # A mount namespace of its own takes A's drive away however this ends.
        return namespaces.rerun(NAMESPACE, "--mount")
    # Not under /tmp: each workstation's /tmp is its own.
    with xdrive.workspace("tn-shared-release-", args.keep, os.getcwd()) as base:
        problems = xdrive.attempt(lambda: run(args, base), os.path.join(base, "none.log"))
        failed = xdrive.report("two workstations, one release folder, one minute", problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
