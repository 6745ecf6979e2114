#!/usr/bin/env python3
"""The real Linux TnUpdater when the display goes away under it.

Lost display: the program's X connection is cut (xdotool windowkill, the server's XKillClient on
the window's client) or the X server itself is killed, while the window waits for a click, while
an update runs and under the update's closing message. The program must end by itself, not by a
signal (a crash in its teardown ends it with SIGSEGV), and the next start on a new display must
find a clean workstation: none of its staging or temporary files, the installed front-end old or
new with the installation's row, the old one in a backup when it is new; Exit then ends it with
status 0.

Destroyed window: another client destroys the main window (xdotool windowclose, XDestroyWindow).
While the window waits, the program ends as Exit ends it, with status 0 and nothing changed. While
an update runs (mid-way, or with its closing message up) the update finishes first: its message
shows and is dismissed, then the program ends with status 0, the update complete.

"Mid-update" is made dependable by strace delaying each of the program's flushes: the update is
caught in its backup, with a flush still to come before its next event pump.

Exit status 0 when every case passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import os
import subprocess
import sys
import time

import xdrive
import xvfb
from interrupted import complete_with_row, left_on
from workstation import made_by_mkfrontend, start, stop
from xdrive import BOX_TITLE, COMMAND1, SKIP, TITLE, Failed, wait_for
from xvfb import Display, click_update

# Each flush held this long (microseconds): time enough, on a loaded machine, to take the
# display away between the first file of the backup and the update's next event pump.
FLUSH_DELAY_US = 600000


def launch(ws, display, log, slow):
    wrap = []
    if slow:
        wrap = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
                "inject=fsync,fdatasync:delay_enter=%d" % FLUSH_DELAY_US]
    return start(ws, display.env, log, wrap, start_new_session=True)


def backup_begun(ws):
    """Whether the update has put anything into this run's backup folder."""
    return any(os.listdir(os.path.join(ws.release, d)) for d in xdrive.backup_folders(ws.release))


def wait_exit(proc, what, timeout=30):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failed("the program still ran %d s after %s" % (timeout, what))


def start_window(ws, display, log_path, slow):
    """Starts the program and returns it with its main window."""
    for attempt in (1, 2):
        with open(log_path, "w") as log:
            proc = launch(ws, display, log, slow)
        try:
            return proc, wait_for("the window", lambda: display.find(TITLE))
        except Failed:
            stop(proc)
            if attempt == 2 or not xvfb.refused(log_path):
                raise


def start_and_wait(ws, display, log_path, when):
    """Starts the program, brings it to the moment when (idle, update, message) and returns it
    with its main window. Mid-update, its flushes are slowed."""
    proc, win = start_window(ws, display, log_path, when == "update")
    try:
        if when == "idle":
            # Past its first paint, the window waits for input.
            time.sleep(0.3)
        elif when == "update":
            click_update(display, proc, lambda: backup_begun(ws))
        else:
            click_update(display, proc, lambda: display.find(BOX_TITLE))
        if proc.poll() is not None:
            raise Failed("the program ended with status %d before the display went" %
                         proc.returncode)
    except BaseException:
        stop(proc)
        raise
    return proc, win


def lost_case(root, args, when, how):
    ws = made_by_mkfrontend(root, args.program, args.mkfrontend)
    problems = []
    with Display() as display:
        proc, win = start_and_wait(ws, display, os.path.join(root, "program.log"), when)
        try:
            if how == "client":
                display.xdo("windowkill", win)
            else:
                display.proc.kill()
                display.proc.wait()
            status = wait_exit(proc, "its display went")
            if not 0 <= status < 128:
                problems.append("the program ended with status %d (a signal)" % status)
        finally:
            stop(proc)
    problem = complete_with_row(ws)
    if problem:
        problems.append("after the lost display: " + problem)
    problems += restart_clean(ws, root)
    return problems


def restart_clean(ws, root):
    """The next start on a new display: its start-up tidies up; Exit ends it with status 0."""
    problems = []
    log_path = os.path.join(root, "restart.log")
    with Display() as display:
        proc, win = start_window(ws, display, log_path, False)
        try:
            left = left_on(ws)
            if left:
                problems.append("left behind after the next start: " + ", ".join(left))
            problem = complete_with_row(ws)
            if problem:
                problems.append("after the next start: " + problem)
            scale = display.scale(win)
            end = time.monotonic() + 20
            # A click before the window takes input is lost: it is given again.
            while proc.poll() is None and time.monotonic() < end:
                display.click(win, COMMAND1, scale)
                time.sleep(0.5)
            status = wait_exit(proc, "Exit on the next start", timeout=10)
            if status != 0:
                problems.append("the next start ended with status %d after Exit" % status)
        except Failed as e:
            problems.append(str(e))
        finally:
            stop(proc)
    if problems:
        with open(log_path) as f:
            problems.append("output of the next start: " + f.read().strip()[-600:])
    return problems


def destroyed_case(root, args, when):
    ws = made_by_mkfrontend(root, args.program, args.mkfrontend)
    problems = []
    with Display() as display:
        proc, win = start_and_wait(ws, display, os.path.join(root, "program.log"), when)
        try:
            display.xdo("windowclose", win)
            if when != "idle":
                box = wait_for("the update's message", lambda: display.find(BOX_TITLE))
                # The message is the update's own: the program runs on until it is dismissed.
                time.sleep(0.5)
                if proc.poll() is not None:
                    raise Failed("the program ended with status %d under the update's message" %
                                 proc.returncode)
                display.xdo("windowfocus", "--sync", box)
                display.xdo("key", "Return")
            status = wait_exit(proc, "its window was destroyed")
            if status != 0:
                problems.append("the program ended with status %d" % status)
        finally:
            stop(proc)
    if when == "idle":
        if not xdrive.same_bytes(ws.installed, ws.pristine):
            problems.append("the installed front-end changed without an update")
    else:
        problems += xdrive.check_main_update(ws.release, ws.update, ws.installed, ws.pristine,
                                             ws.before, ws.release_row, ws.opt, ws.temp)
    return problems


# (label, case, its arguments)
CASES = [
    ("connection cut while idle", lost_case, ("idle", "client")),
    ("X server killed while idle", lost_case, ("idle", "server")),
    ("connection cut mid-update", lost_case, ("update", "client")),
    ("X server killed mid-update", lost_case, ("update", "server")),
    ("connection cut under the update's message", lost_case, ("message", "client")),
    ("window destroyed while idle", destroyed_case, ("idle",)),
    ("window destroyed mid-update", destroyed_case, ("update",)),
    ("window destroyed under the update's message", destroyed_case, ("message",)),
]


def main():
    args = xdrive.arguments(("program", "mkfrontend"))

    if xdrive.skipped_for_missing(("strace", "Xvfb", "xdotool", "mdb-export", "cmp")):
        return SKIP

    failed = 0
    with xdrive.workspace("tn-display-", args.keep) as base:
        for i, (label, case, case_args) in enumerate(CASES):
            root = os.path.join(base, "case%d" % i)
            os.makedirs(root)
            problems = xdrive.attempt(lambda: case(root, args, *case_args),
                                      os.path.join(root, "program.log"), tail=600)
            failed += xdrive.report(label, problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
