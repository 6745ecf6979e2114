#!/usr/bin/env python3
"""Kills the real Linux TnUpdater at every file and database step of a main update.

A first run under strace records the system calls that change files (writes, flushes, renames,
unlinks, copies) which the program's main thread makes on the workstation during the update.
Then, for each of them, a fresh workstation is updated under strace with that one call turned
into SIGKILL (inject=CALL:signal=SIGKILL:when=N, N counting that call in the main thread), the
program is started again, and the files are checked:

- the installed path holds a complete front-end with the installation's row (the old one or the
  new one with the row carried over);
- whenever the installed file is no longer the old one, a backup holds the old one byte for byte,
  and every backup name holds the old one whole;
- OPT.MDB and TNTMP.MDB are each the old file or the release's, never missing or torn;
- once the restarted program shows its window, no backup name is a second name of the installed
  file (a kill right after the backup's link leaves one, which start-up must take away, or
  Trellan's next writes would change that backup);
- the restarted program leaves none of its staging or temporary files behind, and its own update
  says "Update Successfully." and carries the installation's row again.

The first run's record is also read for the order of its calls, as a power cut would judge it:
every file that takes a name (a rename or link) has had its data flushed since it was last
written, a file that takes a second name (the backup) has been flushed at all (its data was
written by others), every folder that gains a name is flushed before the update ends, and the
release folder is flushed after the backup folder was made in it and before the installed
front-end is replaced.

Where the release folder shares the installed front-end's file system the backup is a second name
of it; with --backup-fs tmpfs (as root, in a mount namespace of its own) every release folder is a
tmpfs of its own, so the backup is a copy, and the record must show which way it went.

Exit status 0 when every step passed, 77 (skipped) when a tool is missing, 1 otherwise.
"""

import os
import re
import shutil
import subprocess
import sys

import namespaces
import xdrive
import xvfb
from interrupted import backups, complete_with_row, left_on
from workstation import drive, made_by_mkfrontend, start, stop
from xdrive import SKIP, SUCCESS, TITLE, Failed, wait_for
from xvfb import Display, click_update

# The calls that change a file or a folder.
CALLS = ("pwrite64", "pwritev", "write", "fsync", "fdatasync", "rename", "renameat", "renameat2",
         "unlink", "unlinkat", "copy_file_range", "ioctl", "ftruncate", "fchmod", "fsetxattr",
         "sync_file_range", "link", "linkat")
# Traced for the order check only: not kill points.
ORDER_CALLS = ("mkdir",)
LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)$")
# An argument that is a descriptor strace -y shows with its path, or a quoted path.
FD_PATH = re.compile(r"^\d+<(.*)>$")
QUOTED = re.compile(r'^"(.*)"$')


# Set by --backup-fs: the file system each release folder gets of its own.
RELEASE_FS = None
# Inside the mount namespace of its own that --backup-fs runs in.
NAMESPACE = "TN_KILL_NAMESPACE"


def build(root, program, mk):
    return made_by_mkfrontend(root, program, mk, release_fs=RELEASE_FS)


def launch(ws, display, log, strace_args):
    return start(ws, display.env, log, ["strace", "-f", "-qq", *strace_args],
                 start_new_session=True)


def record(ws, display, trace):
    """The update's file-changing calls in the main thread, as (call, N) with N counting that
    call from the start of the program."""
    with open(os.path.join(ws.root, "record.log"), "w") as log:
        proc = launch(ws, display, log,
                      ["-y", "-o", trace, "-e", "trace=" + ",".join(CALLS + ORDER_CALLS)])
        try:
            click_update(display, proc, lambda: display.find(xdrive.BOX_TITLE))
        finally:
            stop(proc)
    counts, steps = {}, []
    for _, call, text in main_thread(trace):
        if call not in CALLS:
            continue
        counts[call] = counts.get(call, 0) + 1
        if ws.root in text:
            steps.append((call, counts[call], text[:120]))
    return steps


def main_thread(trace):
    """The traced calls of the program's main thread (the first to show in the trace), as
    (the trace's line, the call, its argument text)."""
    pid = None
    with open(trace) as f:
        for raw in f:
            m = LINE.match(raw)
            if not m:
                continue
            pid = pid or m.group(1)
            if m.group(1) == pid:
                yield raw, m.group(2), m.group(3)


def split_args(text):
    """The top-level arguments of a traced call's argument text, as strace prints them."""
    args, depth, quoted, cur, i = [], 0, False, "", 0
    while i < len(text):
        ch = text[i]
        if quoted:
            cur += ch
            if ch == "\\":
                cur += text[i + 1]
                i += 1
            elif ch == '"':
                quoted = False
        elif ch == '"':
            quoted, cur = True, cur + ch
        elif ch in "[{<(":
            depth, cur = depth + 1, cur + ch
        elif ch in "]}>)":
            if depth == 0:
                break
            depth, cur = depth - 1, cur + ch
        elif ch == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
        else:
            cur += ch
        i += 1
    args.append(cur.strip())
    return args


def path_of(arg):
    m = FD_PATH.match(arg) or QUOTED.match(arg)
    return m.group(1) if m else None


def order_problems(ws, trace):
    """What in the recorded order a power cut could undo: a name over unflushed data, a folder
    that gained a name and was never flushed, the release folder not flushed after the backup
    folder was made and before the replace."""
    problems, dirty, unflushed_folders, flushed = [], set(), {}, set()
    backup_folder_unflushed = None
    for raw, call, text in main_thread(trace):
        if ws.root not in text:
            continue
        args = split_args(text)
        paths = [path_of(a) for a in args]
        if call in ("pwrite64", "pwritev", "write", "ftruncate", "fchmod", "fsetxattr",
                    "sync_file_range") and paths[0]:
            dirty.add(paths[0])
        elif call == "copy_file_range" and len(paths) > 2 and paths[2]:
            dirty.add(paths[2])
        elif call == "ioctl" and paths[0] and "FICLONE" in text:
            dirty.add(paths[0])
        elif call in ("fsync", "fdatasync") and paths[0]:
            dirty.discard(paths[0])
            flushed.add(paths[0])
            unflushed_folders.pop(paths[0], None)
            if paths[0] == ws.release:
                backup_folder_unflushed = None
        elif call == "mkdir" and paths[0]:
            if os.path.dirname(paths[0]) == ws.release:
                backup_folder_unflushed = paths[0]
        elif call in ("rename", "renameat", "renameat2", "link", "linkat"):
            named = [p for p in paths if p and p.startswith("/") and ws.root in p]
            if len(named) < 2 or not raw.rstrip().endswith("= 0"):
                continue
            source, dest = named[0], named[-1]
            if source in dirty:
                problems.append("%s took the name %s before its data was flushed" %
                                (os.path.relpath(source, ws.root), os.path.relpath(dest, ws.root)))
            # A second name under the platform's temporary name is its probe, removed at once.
            second = call.startswith("link") and not os.path.basename(dest).startswith(xdrive.COPY_PREFIX)
            if second and source not in flushed:
                problems.append("%s took the second name %s before its data was flushed" %
                                (os.path.relpath(source, ws.root), os.path.relpath(dest, ws.root)))
            if dest == ws.installed and backup_folder_unflushed:
                problems.append("the installed front-end was replaced before the release folder "
                                "was flushed after %s was made" %
                                os.path.relpath(backup_folder_unflushed, ws.root))
            if call.startswith("rename"):
                dirty.discard(source)
            unflushed_folders[os.path.dirname(dest)] = dest
    for folder, dest in unflushed_folders.items():
        problems.append("the folder %s gained %s and was never flushed" %
                        (os.path.relpath(folder, ws.root), os.path.basename(dest)))
    return problems


def backup_way(ws, trace):
    """How the recorded update made its backup: "link" (a second name of the installed file) or
    "copy"."""
    with open(trace) as f:
        for raw in f:
            m = LINE.match(raw)
            if not m or not m.group(2).startswith("link") or not raw.rstrip().endswith("= 0"):
                continue
            named = [path_of(a) for a in split_args(m.group(3))]
            if named and named[0] == ws.installed and "TrellanBak" in (named[-1] or ""):
                return "link"
    return "copy"


def whole(ws):
    """None when the installation is whole after a kill: the front-end as complete_with_row
    says, every backup the old front-end whole, each support database old or new."""
    for b in backups(ws):
        if not xdrive.same_bytes(b, ws.pristine):
            return "the backup %s is not the old front-end" % os.path.basename(b)
    for installed, before, new in ws.support:
        if not os.path.exists(installed):
            return os.path.basename(installed) + " is missing"
        if not (xdrive.same_bytes(installed, before) or xdrive.same_bytes(installed, new)):
            return os.path.basename(installed) + " is neither the old file nor the new one"
    return complete_with_row(ws)


def run_killed(ws, display, call, n, log_path):
    """Starts the program with the kill injected and clicks Update; the problems seen."""
    with open(log_path, "w") as log:
        proc = launch(ws, display, log, ["-o", "/dev/null", "-e", "trace=" + call, "-e",
                                         "inject=%s:signal=SIGKILL:when=%d" % (call, n)])
        try:
            click_update(display, proc, lambda: display.find(xdrive.BOX_TITLE))
            status = proc.wait(timeout=10)
            if status not in (128 + 9, -9):
                return ["the program ended with status %d, not by the kill" % status]
            return []
        except (Failed, subprocess.TimeoutExpired) as e:
            return ["not killed: %s" % e]
        finally:
            stop(proc)


def kill_case(root, program, mk, display, call, n):
    ws = build(root, program, mk)
    log_path = os.path.join(root, "kill.log")
    problems = run_killed(ws, display, call, n, log_path)
    if problems and xvfb.refused(log_path):
        # The program never ran: nothing changed.
        problems = run_killed(ws, display, call, n, log_path)
    with open(log_path) as f:
        output = f.read()
    if problems and output.strip():
        problems.append("output under strace: " + output.strip()[-400:])
    wait_for("the window to go", lambda: not display.find(TITLE))
    problem = whole(ws)
    if problem:
        problems.append("after the kill: " + problem)
    # The restarted program: its start-up tidies up, its update must carry the real row.
    def no_second_name():
        installed = os.stat(ws.installed)
        for b in backups(ws):
            st = os.stat(b)
            if (st.st_dev, st.st_ino) == (installed.st_dev, installed.st_ino):
                problems.append("after the restart the backup %s is still a second name of the "
                                "installed front-end" % os.path.relpath(b, ws.root))

    try:
        text = drive(ws, display, on_window=no_second_name)
    except Failed:
        if not xvfb.refused(os.path.join(ws.root, "program.log")):
            raise
        text = drive(ws, display, on_window=no_second_name)
    left = left_on(ws)
    if left:
        problems.append("left behind after a restart: " + ", ".join(left))
    if SUCCESS not in text:
        problems.append("the restarted update said %r" % text)
    else:
        wrong = xdrive.lacking(xdrive.mdb_row(ws.installed), ws.before)
        if wrong:
            problems.append("after the second update the row lacks the installation's " +
                            ", ".join(wrong))
    return problems


def main():
    args = xdrive.arguments(
        ("program", "mkfrontend"),
        (("backup-fs", {"choices": ("tmpfs",),
                        "help": "every release folder on a file system of its own: the backup a copy"}),))

    if xdrive.skipped_for_missing(("strace", "Xvfb", "xdotool", "xclip", "mdb-export", "cmp")):
        return SKIP
    if args.backup_fs and not namespaces.inside(NAMESPACE):
        # Mounts need root, and a mount namespace of its own takes them away however this ends.
        if (xdrive.skipped_for_missing(("unshare",)) or
                xdrive.skipped_unless_root("--backup-fs mounts a file system per release folder")):
            return SKIP
        return namespaces.rerun(NAMESPACE, "--mount")
    global RELEASE_FS
    RELEASE_FS = args.backup_fs
    expected_way = "copy" if args.backup_fs else "link"

    failed = 0
    with xdrive.workspace("tn-kill-", args.keep) as base:
        with Display() as display:
            probe_ws = build(os.path.join(base, "probe"), args.program, args.mkfrontend)
            steps = record(probe_ws, display, os.path.join(base, "trace"))
            wait_for("the window to go", lambda: not display.find(TITLE))
            if not steps:
                print("FAILED: the update made no file-changing call")
                return 1
            failed += xdrive.report("the order of the update's calls",
                                    order_problems(probe_ws, os.path.join(base, "trace")))
            way = backup_way(probe_ws, os.path.join(base, "trace"))
            failed += xdrive.report("the backup made as a " + expected_way,
                                    [] if way == expected_way else ["it was a " + way])
            print("%d file-changing calls in the update" % len(steps))
            for i, (call, n, what) in enumerate(steps):
                root = os.path.join(base, "case%02d" % i)
                problems = xdrive.attempt(
                    lambda: kill_case(root, args.program, args.mkfrontend, display, call, n),
                    os.path.join(root, "program.log"), tail=400)
                failed += xdrive.report("kill at %s #%d (%s)" % (call, n, what), problems)
                if RELEASE_FS:
                    subprocess.run(["umount", "-l", os.path.join(root, "release")])
                if not args.keep:
                    shutil.rmtree(root, ignore_errors=True)
    print("%d of the update's file-changing calls failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
