#!/usr/bin/env python3
"""Many workstations update from one release folder on a file server.

The release folder is served over loopback (tests/support/shares.py): by sshd, each workstation
mounting it with sshfs, or by smbd, each mounting it with smbnetfs. A workstation is a mount
namespace and a host name of its own (unshare -m -u), with a /tmp and a runtime folder of its
own (the instance lock is per machine), its own drive C: (its Wine prefix's) and its own mount of
the share, made for each start and gone with it; the program is started from the release folder
on that mount, on a virtual display of its own, and driven as a person would (xdotool).

Cases (--cases, comma separated):
  burst   10 workstations, all started, then "Update Trellan" clicked on each within one second;
  large   5 workstations with 200 MB front-ends (--large-mb), clicked 0.2 s apart;
  stop    one workstation with a 200 MB front-end, the server stopped while the backup is being
          copied: a clear failure, the old front-end in place, and its next start (the server
          back) removes the temporary file;
  refused a share whose server refuses every write (sftp-server -R), then one whose disk is
          full (a small tmpfs): start-up, or the backup, fails naming the cause (sshfs itself
          answers the first with "exists" and the second with "permission denied");
  limit   45 workstations started in one minute: the first 42 take the 41 tested backup names
          and the one past the limit (the limit's message shown on the 42nd), the rest are
          refused with the limit's messages, each keeping its old front-end.
After each case every workstation is started once more and left at once; then nothing temporary
may be in the release folder (the program's temporary files, locks of a backup name, the
FUSE client's names for a removed open file) nor in a data folder.

Exit status 0 when it passed, 77 (skipped, saying why) when not root, FUSE, a server or a tool is
missing, 1 otherwise.
"""

import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import interrupted
import namespaces
import shares
import workstation
import xdrive
from xdrive import (BOX_TITLE, COMMAND1, COMMAND2, PASSWORD, SKIP, SUCCESS, TITLE, Failed, mdb_row,
                    same_bytes, wait_for)
from xvfb import Display

LIMIT_MESSAGE = "Error: Can't backup data file."
# Inside the mount and network namespaces of its own that the test runs in.
NAMESPACE = "TN_SHARE_NAMESPACE"


class Share:
    """The served release folder and how a workstation mounts it."""

    def __init__(self, kind, base, program, served=None, port=22):
        self.kind = kind
        self.base = base
        self.port = port
        self.read_only = False
        self.served = served or os.path.join(base, "served")
        os.makedirs(os.path.join(self.served, "Update"))
        shutil.copy2(program, os.path.join(self.served, "TnUpdater"))
        with open(os.path.join(self.served, "TnUpdater.ini"), "w") as f:
            f.write("[Database]\nPassword=%s\n" % PASSWORD)
        self.server = None
        self.start()

    def start(self):
        if self.kind == "sshfs":
            self.server = shares.SshServer(self.fresh(), self.port)
        else:
            self.server = shares.SmbServer(self.base, self.served)

    def fresh(self):
        """A folder for a restarted server's files."""
        folder = os.path.join(self.base, "server-%d" % time.monotonic_ns())
        os.makedirs(folder)
        return folder

    def stop(self):
        """Stops the server and every session it serves (the processes it started)."""
        proc = self.server.proc
        family = descendants(proc.pid)
        self.server.stop()
        for pid in family:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def mount_script(self, mountpoint, home):
        """Shell lines that mount the share at mountpoint in the foreground (backgrounded), and
        the release folder's path on it."""
        if self.kind == "sshfs":
            cmd = self.server.mount_command(self.served, mountpoint, self.read_only) + ["-f"]
            release = mountpoint
        else:
            self.server.client_home(home)
            cmd = self.server.mount_command(mountpoint) + ["-f"]
            release = shares.SmbServer.share_path(mountpoint)
        return " ".join(quote(c) for c in cmd), release


def descendants(pid):
    """Every process below pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


class Station(workstation.Station):
    """One workstation: its host name, C: drive, Wine prefix, runtime folder, share mount."""

    def __init__(self, base, number, mk, share, bulk_mb=0):
        self.name = "ws-%02d" % number
        # The release's files go to a folder nobody reads: the shared release has its own.
        super().__init__(os.path.join(base, self.name), mk, None, "Site %s" % self.name, bulk_mb)
        self.share = share
        self.mountpoint = os.path.join(self.root, "share")
        os.makedirs(self.mountpoint)
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.log = os.path.join(self.root, "program.log")

    def command(self):
        """The workstation's start of the program: its namespace, /tmp, host name and mount."""
        mount, release = self.share.mount_script(self.mountpoint, self.home)
        script = (
            "set -e\n"
            "hostname %s\n"
            "%s"
            "%s >>%s 2>&1 &\n"
            "fuse=$!\n"
            "i=0; while [ ! -x %s/TnUpdater ]; do i=$((i+1)); [ $i -lt 200 ] || exit 90; "
            "sleep 0.05; done\n"
            "set +e\n"
            "%s/TnUpdater\n"
            "rc=$?\n"
            "kill $fuse 2>/dev/null; wait $fuse 2>/dev/null\n"
            "exit $rc\n"
            % (self.name, namespaces.PRIVATE_TMP, mount, quote(os.path.join(self.root, "fuse.log")),
               quote(release), quote(release)))
        return ["unshare", "-m", "-u", "--propagation", "private", "sh", "-c", script]

    def env(self, display):
        return super().env(display, HOME=self.home)


class Run:
    """One start of the program on a workstation, on a display of its own."""

    def __init__(self, station):
        self.station = station
        self.display = Display().__enter__()
        self.log = open(station.log, "a")
        self.proc = subprocess.Popen(station.command(), cwd=station.root,
                                     env=station.env(self.display), stdout=self.log,
                                     stderr=self.log)
        self.texts = []
        self.error = None
        self.win = None
        self.scale = 1.0

    def window(self, timeout=60):
        def found():
            if self.proc.poll() is not None:
                raise Failed("%s: the program ended with status %d before its window showed"
                             % (self.station.name, self.proc.returncode))
            return self.display.find(TITLE)
        self.win = wait_for("%s's window" % self.station.name, found, timeout=timeout)
        self.scale = self.display.scale(self.win)
        return self.win

    def click(self, where):
        self.display.click(self.win, where, self.scale)

    def finish(self, clicked_at=None, first_box_timeout=180):
        """Reads every message box the update shows (the click is given again while none shows:
        one given before the window took input is lost), then leaves through Exit."""
        try:
            box = None
            end = time.monotonic() + first_box_timeout
            while box is None and time.monotonic() < end:
                box = self.display.find(BOX_TITLE)
                if box is None:
                    if self.proc.poll() is not None:
                        raise Failed("the program ended with status %d before any message"
                                     % self.proc.returncode)
                    time.sleep(0.3)
                    if time.monotonic() - (clicked_at or 0) > 5:
                        self.click(COMMAND2)
                        clicked_at = time.monotonic()
            if box is None:
                raise Failed("no message box after clicking Update Trellan")
            while box is not None:
                self.texts.append(self.display.read_box(box, self.scale))
                box = None
                quiet = time.monotonic() + 2.5
                while box is None and time.monotonic() < quiet and self.proc.poll() is None:
                    box = self.display.find(BOX_TITLE)
                    time.sleep(0.1)
            if self.proc.poll() is None:
                self.click(COMMAND1)
            self.proc.wait(timeout=30)
        except Exception as e:  # reported with the workstation
            self.error = e
        finally:
            self.close()

    def finish_startup(self):
        """Reads the message boxes of a start that ends before its window shows."""
        try:
            while True:
                box = wait_for("a message at start-up", lambda: self.display.find(BOX_TITLE)
                               or self.proc.poll() is not None, timeout=30)
                if box is True:
                    break
                self.texts.append(self.display.read_box(box, self.scale))
            if self.display.find(TITLE):
                raise Failed("the window showed")
        except Exception as e:
            self.error = e
        finally:
            self.close()

    def leave(self):
        """A start that only opens the window and leaves (its start-up clean-up runs)."""
        try:
            self.window()
            self.click(COMMAND1)
            self.proc.wait(timeout=30)
        except Exception as e:
            self.error = e
        finally:
            self.close()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.display.__exit__(None, None, None)
        self.log.close()

    def succeeded(self):
        return self.error is None and any(SUCCESS in t for t in self.texts)


def in_threads(calls):
    threads = [threading.Thread(target=c) for c in calls]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def backup_folder(served):
    backs = xdrive.backup_folders(served)
    if len(backs) != 1:
        raise Failed("backup folders: %r (the starts did not fall in one minute?)" % backs)
    return os.path.join(served, backs[0])


def check(share, stations, runs, updated, refused_texts=()):
    """Every run in updated said success and its workstation carries its own row; every other
    refused with refused_texts (in order) and kept its old front-end byte for byte; each old
    front-end updated is in exactly one backup, and the folder holds nothing else."""
    problems = []
    folder = backup_folder(share.served)
    names = sorted(os.listdir(folder))
    for station, run in zip(stations, runs):
        said = run.texts
        if station in updated:
            if not run.succeeded():
                problems.append("%s: %r %s" % (station.name, said, run.error or ""))
                continue
            wrong = xdrive.lacking(mdb_row(station.installed), station.before)
            if wrong:
                problems.append("%s: the new front-end lacks its row's %s"
                                % (station.name, ", ".join(wrong)))
            holding = [n for n in names if same_bytes(os.path.join(folder, n), station.pristine)]
            if len(holding) != 1:
                problems.append("%s: its old front-end is in %r" % (station.name, holding))
        else:
            if run.error or any(SUCCESS in t for t in said) or len(said) != len(refused_texts) or \
                    any(want not in t for want, t in zip(refused_texts, said)):
                problems.append("%s: %r %s, wanted a refusal %r"
                                % (station.name, said, run.error or "", list(refused_texts)))
            if not same_bytes(station.installed, station.pristine):
                problems.append("%s: refused, but its front-end changed" % station.name)
    if len(names) != len(updated):
        problems.append("the backup folder holds %d files for %d updates: %r"
                        % (len(names), len(updated), names))
    return problems


def start_once_more(stations):
    runs = [Run(s) for s in stations]
    in_threads([r.leave for r in runs])
    return ["%s's start after the update: %s" % (r.station.name, r.error) for r in runs if r.error]


def final_state(share, stations):
    problems = start_once_more(stations)
    left = interrupted.leftovers([share.served] + [s.c for s in stations])
    if left:
        problems.append("left behind: %r" % left)
    return problems


def clear_release(share):
    for d in xdrive.backup_folders(share.served):
        shutil.rmtree(os.path.join(share.served, d))


def make_release(share, mk):
    update = os.path.join(share.served, "Update")
    if not os.listdir(update):
        scratch = os.path.join(share.base, "scratch")
        os.makedirs(os.path.join(scratch, "Supplier"), exist_ok=True)
        xdrive.make_databases(mk, PASSWORD, scratch, update,
                              os.path.join(scratch, "Supplier", "OPT.MDB"),
                              os.path.join(scratch, "TNTMP.MDB"), site_code="x")


def in_one_minute(seconds_needed):
    """Waits, if need be, so that the next seconds_needed seconds fall within one minute."""
    if time.localtime().tm_sec > 59 - seconds_needed:
        time.sleep(60.5 - time.localtime().tm_sec)


def case_burst(share, args, base):
    stations = [Station(base, n, args.mkfrontend, share) for n in range(1, 11)]
    in_one_minute(40)
    runs = [Run(s) for s in stations]
    for r in runs:
        r.window()
    time.sleep(1.0)
    barrier = threading.Barrier(len(runs))
    clicked = {}

    def click_and_finish(r):
        barrier.wait()
        clicked[r] = time.monotonic()
        r.click(COMMAND2)
        r.finish(clicked_at=clicked[r])
    in_threads([lambda r=r: click_and_finish(r) for r in runs])
    spread = max(clicked.values()) - min(clicked.values())
    problems = [] if spread < 1.0 else ["the clicks took %.2f s" % spread]
    problems += check(share, stations, runs, updated=set(stations))
    return problems + final_state(share, stations)


def case_large(share, args, base):
    stations = [Station(base, n, args.mkfrontend, share, args.large_mb) for n in range(21, 26)]
    in_one_minute(20)
    runs = [Run(s) for s in stations]
    for r in runs:
        r.window()
    threads = []
    for r in runs:
        r.click(COMMAND2)
        t = threading.Thread(target=r.finish, kwargs={"clicked_at": time.monotonic()})
        t.start()
        threads.append(t)
        time.sleep(0.2)
    for t in threads:
        t.join()
    problems = check(share, stations, runs, updated=set(stations))
    print("  %d of %d updated" % (sum(r.succeeded() for r in runs), len(runs)), flush=True)
    return problems + final_state(share, stations)


def case_stop(share, args, base):
    station = Station(base, 31, args.mkfrontend, share, args.large_mb)
    in_one_minute(30)
    run = Run(station)
    run.window()
    run.click(COMMAND2)
    clicked = time.monotonic()

    def copying():
        for d, _, names in os.walk(share.served):
            for n in names:
                p = os.path.join(d, n)
                if n.startswith(xdrive.COPY_PREFIX) and os.path.getsize(p) > (20 << 20):
                    return p
        return None
    problems = []
    temp = wait_for("the backup copy under way", copying, timeout=60, interval=0.02)
    share.stop()
    stopped_at = os.path.getsize(temp)
    run.finish(clicked_at=clicked, first_box_timeout=120)
    print("  the server stopped at %d of %d bytes copied; the workstation said %r"
          % (stopped_at, os.path.getsize(station.pristine), run.texts), flush=True)
    if stopped_at >= os.path.getsize(station.pristine):
        problems.append("the copy was whole before the server stopped")
    if run.error or not run.texts or any(SUCCESS in t for t in run.texts):
        problems.append("with the server stopped: %r %s" % (run.texts, run.error or ""))
    if not same_bytes(station.installed, station.pristine):
        problems.append("the front-end changed although the update failed")
    if not os.path.exists(temp):
        problems.append("the temporary file was gone before the next start (nothing tested)")
    share.start()
    problems += final_state(share, [station])
    return problems


def case_limit(share, args, base):
    count = 45
    stations = [Station(base, n, args.mkfrontend, share) for n in range(41, 41 + count)]
    # All started in one minute (one backup folder), 1.25 s apart.
    if time.localtime().tm_sec > 1:
        time.sleep(60.3 - time.localtime().tm_sec)
    runs, threads = [], []
    for s in stations:
        r = Run(s)
        runs.append(r)

        def go(r=r):
            try:
                r.window()
                r.click(COMMAND2)
            except Exception as e:
                r.error = e
                r.close()
                return
            r.finish(clicked_at=time.monotonic())
        t = threading.Thread(target=go)
        t.start()
        threads.append(t)
        time.sleep(1.25)
    for t in threads:
        t.join()
    # Names are taken in the order the updates reach them: the 41 tested names, then the one
    # past the limit after its message; every later one finds that taken too.
    updated = [r.station for r in runs if r.succeeded()]
    problems = []
    if len(updated) != 42:
        problems.append("%d of %d updated, 42 can be (41 tested names and the one past the limit)"
                        % (len(updated), count))
    limited = [r for r in runs if r.succeeded() and any(LIMIT_MESSAGE in t for t in r.texts)]
    if len(limited) != 1:
        problems.append("%d updates went past the limit" % len(limited))
    problems += check(share, stations, runs, updated=set(updated),
                      refused_texts=(LIMIT_MESSAGE, "File already exists"))
    folder = backup_folder(share.served)
    want = ["TrellanBak.mde"] + ["TrellanBak%d.mde" % n for n in range(1, 42)]
    if sorted(os.listdir(folder)) != sorted(want[:len(updated)]):
        problems.append("backup names: %r" % sorted(os.listdir(folder)))
    return problems + final_state(share, stations)


def case_refused(share, args, base):
    problems = []
    # A read-only share: the backup folder cannot be made. Once the server's program refuses
    # every write, once the server's file system is read-only (the release folder bound there
    # read-only on the server).
    ro = os.path.join(base, "read-only")
    os.makedirs(ro)
    subprocess.run(["mount", "--bind", share.served, ro], check=True)
    subprocess.run(["mount", "-o", "remount,bind,ro", ro], check=True)
    served = share.served
    try:
        for number, how in ((91, "refused by the server"), (92, "on a read-only file system")):
            share.read_only = number == 91
            share.served = served if number == 91 else ro
            station = Station(base, number, args.mkfrontend, share)
            run = Run(station)
            run.finish_startup()
            said = " ".join(run.texts)
            print("  a share whose writes are %s: %r" % (how, run.texts), flush=True)
            if "Permission denied" not in said or "already exists" in said:
                problems.append("writes %s: %r %s" % (how, run.texts, run.error or ""))
    finally:
        share.read_only = False
        share.served = served
        subprocess.run(["umount", "-l", ro])
    # A full one: a release folder on a small disk of its own, with a front-end larger than it.
    full = os.path.join(base, "full")
    os.makedirs(full)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=24m", "tn-full-share", full], check=True)
    small = Share(share.kind, base, args.program, served=os.path.join(full, "release"), port=2222)
    try:
        make_release(small, args.mkfrontend)
        station = Station(base, 93, args.mkfrontend, small, 40)
        run = Run(station)
        run.window()
        run.click(COMMAND2)
        run.finish(clicked_at=time.monotonic())
        print("  full share: %r" % run.texts, flush=True)
        if run.error or len(run.texts) != 1 or "Disk full" not in run.texts[0]:
            problems.append("full share: %r %s" % (run.texts, run.error or ""))
        if not same_bytes(station.installed, station.pristine):
            problems.append("full share: the front-end changed")
        problems += final_state(small, [station])
    finally:
        small.stop()
        subprocess.run(["umount", "-l", full])
    return problems


CASES = {"refused": case_refused, "burst": case_burst, "large": case_large, "stop": case_stop, "limit": case_limit}


def run(args, base):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    share = Share(args.fs, base, args.program)
    problems = []
    try:
        make_release(share, args.mkfrontend)
        for name in args.cases.split(","):
            clear_release(share)
            began = time.monotonic()
            found = xdrive.attempt(lambda: CASES[name](share, args, base),
                                   os.path.join(base, "none.log"))
            print("%s on %s: %s (%.0f s)" % (name, args.fs, "passed" if not found else "FAILED",
                                            time.monotonic() - began), flush=True)
            problems += ["%s: %s" % (name, p) for p in found]
    finally:
        share.stop()
    return problems


def main():
    args = xdrive.arguments(
        ("program", "mkfrontend"),
        [("fs", {"choices": ("sshfs", "smb"), "default": "sshfs"}),
         ("cases", {"default": "burst,large"}),
         ("large-mb", {"type": int, "default": 200})])
    if xdrive.skipped_for_missing(("unshare", "ip", "Xvfb", "xdotool", "xclip", "mdb-export",
                                   "cmp")):
        return SKIP
    if xdrive.skipped_unless_root("each workstation needs a mount namespace of its own"):
        return SKIP
    why = shares.missing(args.fs)
    if why:
        print("SKIPPED: %s: %s" % (args.fs, why))
        return SKIP
    if not namespaces.inside(NAMESPACE):
        # A network namespace of its own: its loopback's ports are the test's, and the servers
        # listen nowhere else; a mount namespace of its own for the workstations' mounts.
        return namespaces.rerun(NAMESPACE, "--mount", "--net")
    with xdrive.workspace("tn-share-", args.keep, os.getcwd()) as base:
        problems = xdrive.attempt(lambda: run(args, base), os.path.join(base, "none.log"))
        failed = xdrive.report("workstations updating from a release folder on %s" % args.fs,
                               problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
