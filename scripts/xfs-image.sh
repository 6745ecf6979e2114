#!/usr/bin/env bash
# Runs a command on a small XFS file system that shares blocks between files (reflink): an image
# file made with mkfs.xfs -m reflink=1, loop-mounted in a mount namespace of its own, so the
# mount goes away with the command however it ends, and the image is removed afterwards.
#
#   scripts/xfs-image.sh SIZE_MB COMMAND [ARGS...]
#
# The command runs with TN_XFS_DIR and TMPDIR set to a folder on that file system; its status is
# this script's. Where the image cannot be mounted (not root, no loop device, no XFS in the
# kernel, no xfsprogs) it says so and exits 77, the tests' skip status.
set -uo pipefail
SKIP=77
size_mb=$1
shift

skip() { echo "SKIP: $* (the test needs a loop-mounted XFS image)"; exit $SKIP; }
[ "$(id -u)" -eq 0 ] || skip "not root"
for tool in mkfs.xfs unshare mount losetup; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool"
done
[ -e /dev/loop-control ] || skip "no loop device"

work=$(mktemp -d "${TN_XFS_IMAGE_DIR:-/var/tmp}/tn-xfs-XXXXXX") || skip "no folder for the image"
trap 'rm -rf "$work"' EXIT
truncate -s "${size_mb}M" "$work/image" || skip "cannot make a ${size_mb} MB image"
mkfs.xfs -q -m reflink=1 "$work/image" >"$work/mkfs.log" 2>&1 || skip "mkfs.xfs: $(cat "$work/mkfs.log")"
mkdir "$work/mnt"

# In its own mount namespace the mount is private to the command and is undone when the last
# process in it ends, even on a kill; the loop device frees itself with the unmount.
unshare --mount --propagation private -- bash -c '
  mount -o loop "$1/image" "$1/mnt" 2>"$1/mount.log" || exit 200
  mkdir "$1/mnt/tmp"
  shift
  TN_XFS_DIR="${0}/mnt/tmp" TMPDIR="${0}/mnt/tmp" "$@"
  status=$?
  umount "${0}/mnt" 2>/dev/null
  exit $status' "$work" "$work" "$@"
status=$?
if [ $status -eq 200 ]; then
  skip "mount: $(cat "$work/mount.log" 2>/dev/null)"
fi
exit $status
