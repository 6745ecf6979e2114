#!/usr/bin/env bash
# Builds and runs the update benchmark: a main update of a front-end of at least 100 MB made by
# mkfrontend (backup, replacement, row carried over, OPT.MDB and TNTMP.MDB refreshed), its backup
# a second name of the installed file and, links refused, a copy, printed beside cp copying the
# same files then flushing the backup's and the new front-end's copies, and beside one copy and
# one flush (the least an update writes when its backup is a second name), in the same run, per
# round and as medians with their ratios. First on the file system of the temporary folder
# (TMPDIR), then, as root, on a loop-mounted XFS image whose copies share blocks, beside
# cp --reflink=always. Beside the update, the check of the new front-end before it takes the
# installed name (catalog and Sys_Reg against their indexes), with the pages it reads;
# --check-only times only that, on the release file alone (e.g. --bulk-mb 1900).
#
#   bench/update/run.sh [--bulk-mb N] [--rounds R] [--check-only]      (TN_JOBS: build jobs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BENCH=ON >/dev/null
cmake --build "$build" --target update_bench -j"${TN_JOBS:-$(nproc)}" >/dev/null
bench=$(pwd)/$build/bench/update/update_bench
"$bench" "$@"
for a in "$@"; do [ "$a" = --check-only ] && exit 0; done
echo
status=0
# Room for the installed and the release front-end, a copy of each and the rest.
bulk=100
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  [ "${args[i]}" = --bulk-mb ] && bulk=${args[i + 1]}
done
scripts/xfs-image.sh $((bulk * 4 + 512)) "$bench" "$@" || status=$?
[ "$status" -eq 77 ] && status=0  # said why it could not mount the image
exit $status
