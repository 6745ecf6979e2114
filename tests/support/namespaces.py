"""Namespaces of a driver's own (as root): the driver run again inside them, so that its mounts
and servers go with it however it ends, and a workstation's private /tmp.
"""

import os
import subprocess
import sys

# Shell lines that give a workstation a /tmp and, where the system made one, a /run/user of its
# own: the program's instance lock is per machine and lives there.
PRIVATE_TMP = ("mount -t tmpfs tmpfs /tmp || exit 91\n"
               "[ ! -d /run/user ] || mount -t tmpfs tmpfs /run/user || exit 91\n")


def inside(marker):
    """Whether this is the run that rerun started (marker: the environment variable it sets)."""
    return bool(os.environ.get(marker))


def rerun(marker, *kinds):
    """Runs this driver again, with its arguments, in new namespaces of the kinds given (unshare's
    flags: --mount, --net) with marker set; its exit status."""
    env = dict(os.environ, **{marker: "1"})
    return subprocess.call(["unshare", *kinds, "--propagation", "private", sys.executable,
                            *sys.argv], env=env)
