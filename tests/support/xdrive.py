"""What every end-to-end driver shares, the Linux program's under Xvfb (tests/e2e) and the
Windows program's under Wine (tests/win/e2e_wine.py).

The window's geometry, the passwords, waiting, xdotool, reading a Sys_Reg row with mdbtools,
the workstations' databases and the checks of a main update's files, and the report of each
workstation. What differs between the two (timeouts, the X environment, how files are copied)
is given by the caller.
"""

import argparse
import contextlib
import csv
import io
import os
import shutil
import subprocess
import tempfile
import time

SKIP = 77
PASSWORD = "2468"
FIXTURE_PASSWORD = "7391"  # the fixtures' own password, see their README
TITLE = "Trellan Updater"
BOX_TITLE = "^TnUpdater$"
SUCCESS = "Update Successfully."
# The name the program's unfinished copies start with (the backup's among them).
COPY_PREFIX = ".TnUpdater-copy-"
# Client area 6795 x 5565 twips; 15 twips a pixel at 96 dpi. The buttons by their centres.
CLIENT_WIDTH_PX = 6795 / 15
CLIENT_HEIGHT_PX = 5565 / 15
COMMAND2 = ((1650 + 3345 / 2) / 15, (2025 + 1020 / 2) / 15)  # "Update Trellan"
COMMAND1 = ((5565 + 1020 / 2) / 15, (4680 + 435 / 2) / 15)  # "Exit"


class Failed(Exception):
    pass


def arguments(required, optional=(), keep=True):
    """The driver's command line: a --NAME it must be given for each name of required (its value
    as args.NAME, dashes as underscores), each (name, keywords) of optional as argparse takes it,
    and --keep, the workstations kept for a look, unless keep is false."""
    ap = argparse.ArgumentParser()
    for name in required:
        ap.add_argument("--" + name, required=True)
    for name, keywords in optional:
        ap.add_argument("--" + name, **keywords)
    if keep:
        ap.add_argument("--keep", action="store_true", help="keep the workstations for a look")
    return ap.parse_args()


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def wait_for(what, probe, timeout=20.0, interval=0.1):
    """probe's first true value, asked every interval seconds for up to timeout seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    raise Failed("timed out waiting for " + what)


def missing_tools(names):
    return [t for t in names if not shutil.which(t)]


def skipped_for_missing(names):
    """True, having said so, when a tool the test needs is not installed."""
    missing = missing_tools(names)
    if missing:
        print("SKIPPED: missing " + ", ".join(missing))
    return bool(missing)


def skipped_unless_root(why):
    """True, having said so, when the test does not run as root, which it needs for why."""
    if os.geteuid() == 0:
        return False
    print("SKIPPED: %s: run as root" % why)
    return True


@contextlib.contextmanager
def workspace(prefix, keep, folder=None):
    """A folder for a test's workstations, removed afterwards unless asked to keep it."""
    base = tempfile.mkdtemp(prefix=prefix, dir=folder)
    try:
        yield base
    finally:
        if keep:
            print("kept in " + base)
        else:
            shutil.rmtree(base, ignore_errors=True)


class X:
    """xdotool on one X display: env is the environment naming it, None for this process's."""

    def __init__(self, env=None):
        self.env = env

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def find_all(self, name):
        return self.xdo("search", "--onlyvisible", "--name", name).stdout.split()

    def find(self, name):
        found = self.find_all(name)
        return found[0] if found else None

    def size(self, win):
        """The window's width and height in pixels."""
        g = dict(l.split("=") for l in self.xdo("getwindowgeometry", "--shell", win).stdout.split())
        return int(g["WIDTH"]), int(g["HEIGHT"])


def mdb_row(path, table="Sys_Reg"):
    """The table's first row as mdb-export reads it: column name to text, None for Null."""
    out = run(["mdb-export", "-T", "%Y-%m-%d %H:%M:%S", "-0", "NULL", path, table]).stdout
    rows = list(csv.reader(io.StringIO(out)))
    if len(rows) < 2:
        return None
    return {name: (None if value == "NULL" else value) for name, value in zip(rows[0], rows[1])}


def lacking(row, before):
    """The columns whose value in row (None: no row at all) is not the one before holds."""
    row = row or {}
    return [name for name, value in before.items() if row.get(name) != value]


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def backup_folders(release):
    """The names of the backup folders in the release folder."""
    return [d for d in os.listdir(release) if d.startswith("Back")]


# The site code of a workstation whose Sys_Reg has a text primary key: the release brings
# "DEFAULT", the update must carry the installation's own code over. Accented letters, a hyphen,
# and kana with voiced marks, precomposed (U+30AC U+30AE U+30B0) and combining (U+30AB U+3099).
SITE_CODE = "K\u00f6ln-S\u00fcd \u30ac\u30ae\u30b0 \u30ab\u3099 07"


def make_databases(mk, password, trellan, update, opt, temp, site_code=None, bulk_mb=0):
    """An installation in trellan and a release in update, made by mkfrontend: both front-ends
    from its presets, and the support databases opt and temp told apart by their content. With
    site_code, Sys_Reg has a primary key on a SiteCode column holding it (installed) or
    "DEFAULT" (release); with bulk_mb, the installed Trellan.mde is that many MB large."""
    def key(value):
        return ["--column", "SiteCode:text:20=" + value, "--primary-key", "SiteCode"]
    for name in ("Trellan.mde", "TrellanNWClient.mde"):
        bulk = ["--bulk-mb", str(bulk_mb)] if bulk_mb and name == "Trellan.mde" else []
        run([mk, "--jet4", "--password", password, "--preset", "trellan-installed", *bulk,
             *(key(site_code) if site_code else []), os.path.join(trellan, name)])
        run([mk, "--jet4", "--password", password, "--preset", "trellan-release",
             *(key("DEFAULT") if site_code else []), os.path.join(update, name)])
    run([mk, "--jet4", "--column", "Supplier:text:50=Old supplier list", opt])
    run([mk, "--jet4", "--column", "Supplier:text:50=New supplier list",
         os.path.join(update, "OPT.MDB")])
    run([mk, "--jet4", "--column", "Scratch:text:50=old", temp])
    run([mk, "--jet4", "--column", "Scratch:text:50=new", os.path.join(update, "TNTMP.MDB")])


def index_problems(jetdump, path, password):
    """The engine's own index check of the file (jetdump --check-indexes), as problems."""
    r = subprocess.run([jetdump, "--password", password, "--check-indexes", path],
                       capture_output=True, text=True, timeout=60)
    if r.returncode == 0:
        return []
    return ["index check of %s: %s" % (os.path.basename(path), (r.stdout + r.stderr).strip())]


def with_fixtures(shared, label="end-to-end"):
    """Whether the workstation made of the shared fixtures runs. It runs when they are there,
    and also when they are expected (the shared test data is beside the project, or
    TN_SHARED_REQUIRED=1), so that a missing fixture fails it; otherwise it is skipped, saying so."""
    env = os.environ.get("TN_SHARED_REQUIRED")
    expected = env != "0" if env else os.path.isdir(shared)
    if expected or os.path.isdir(os.path.join(shared, "fixtures")):
        return True
    print("skipped: %s: the fixtures workstation: no shared test data at %s" % (label, shared))
    return False


def fixture_files(installed, update, opt):
    """Which shared fixture goes where, as (fixture's name, destination): the installed
    front-end, the release's two, and the support databases."""
    # The support databases are only copied: any Jet files will do, told apart by content.
    return [("installed.mdb", installed),
            ("release.mdb", os.path.join(update, "Trellan.mde")),
            ("release.mdb", os.path.join(update, "TrellanNWClient.mde")),
            ("sysreg-norow.mdb", opt),
            ("nopassword.mdb", os.path.join(update, "OPT.MDB")),
            ("sysreg-nulls.mdb", os.path.join(update, "TNTMP.MDB"))]


def check_main_update(release, update, installed, pristine, before, release_row, opt, temp):
    """What a successful main update leaves: one backup folder in release holding the old
    front-end (pristine) byte for byte, the new front-end with the installation's Sys_Reg values
    (before) and the release's new ones (release_row), and the release's support databases."""
    problems = []
    backs = backup_folders(release)
    if len(backs) != 1:
        problems.append("backup folders: %r" % backs)
    else:
        backup = os.path.join(release, backs[0], "TrellanBak.mde")
        if not os.path.exists(backup) or not same_bytes(backup, pristine):
            problems.append("the backup is not the old front-end byte for byte")
    after = mdb_row(installed)
    if after is None:
        problems.append("the new front-end has no Sys_Reg row")
    else:
        for name, value in before.items():
            if after.get(name) != value:
                problems.append("%s: %r, the installation had %r" % (name, after.get(name), value))
        for name, value in release_row.items():
            if name not in before and after.get(name) != value:
                problems.append("%s: %r, the release brought %r" % (name, after.get(name), value))
    for installed_file, name in ((opt, "OPT.MDB"), (temp, "TNTMP.MDB")):
        if not same_bytes(installed_file, os.path.join(update, name)):
            problems.append(name + " is not the release's")
    return problems


def attempt(case, log, tail=None):
    """case()'s problems, or the failure that stopped it; with the program's output from log
    (its last tail characters when tail is given) when there are any."""
    try:
        problems = case()
    except (Failed, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
        detail = getattr(e, "stderr", "") or ""
        problems = [str(e) + (": " + detail.strip() if detail else "")]
    if problems and os.path.exists(log):
        with open(log) as f:
            output = f.read().strip()
        problems.append("program output: " + (output[-tail:] if tail else output))
    return problems


def report(label, problems):
    """Prints the workstation's result; True when it failed."""
    print("%s: %s" % (label, "passed" if not problems else "FAILED"))
    for p in problems:
        print("  " + p)
    return bool(problems)
