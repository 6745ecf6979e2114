"""What an update cut short (killed, its display or its server gone) may leave on a workstation,
and what the program must have made of it: the front-end whole with the installation's row, the
old one in a backup, nothing of its own left behind.
"""

import os
import subprocess

import xdrive

# A FUSE client's name for a file removed while open.
FUSE_HIDDEN = ".fuse_hidden"
# The marker file and the lock folder by which a backup's name is taken.
RESERVATION = b"TnUpdater reservation "
NAME_LOCK = ".TnUpdater-name-"


def leftovers(folders):
    """The program's temporary and staging files, backup names' locks and marker files, and
    the FUSE client's hidden files, left in folders."""
    found = []
    for folder in folders:
        for d, dirs, names in os.walk(folder):
            found += [os.path.join(d, n) for n in dirs if n.startswith(NAME_LOCK)]
            for n in names:
                path = os.path.join(d, n)
                if n.startswith((xdrive.COPY_PREFIX, FUSE_HIDDEN)) or n.endswith(".new"):
                    found.append(path)
                elif os.path.getsize(path) < 200:
                    with open(path, "rb") as f:
                        if f.read().startswith(RESERVATION):
                            found.append(path)
    return found


def left_on(ws):
    """The leftovers in the workstation's folder, by their paths there."""
    return [os.path.relpath(p, ws.root) for p in leftovers([ws.root])]


def backups(ws):
    """Every backup of the front-end in ws's release folder."""
    for folder, _, files in os.walk(ws.release):
        for name in files:
            if name.startswith("TrellanBak"):
                yield os.path.join(folder, name)


def complete_with_row(ws):
    """None when the installed path holds the old front-end or the new one with the row (and
    the old one in a backup); else what is wrong."""
    if not os.path.exists(ws.installed):
        return "no front-end at the installed path"
    if xdrive.same_bytes(ws.installed, ws.pristine):
        return None
    try:
        row = xdrive.mdb_row(ws.installed)
    except subprocess.CalledProcessError:
        return "the installed front-end cannot be read"
    if row is None:
        return "the installed front-end has no Sys_Reg row"
    wrong = xdrive.lacking(row, ws.before)
    if wrong:
        return "the installed row lacks the installation's values in " + ", ".join(wrong)
    if not any(xdrive.same_bytes(b, ws.pristine) for b in backups(ws)):
        return "the old front-end is in no backup"
    return None
