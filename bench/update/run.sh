#!/usr/bin/env bash
# Builds and runs the update benchmark: a main update of a front-end of at least 100 MB made by
# mkfrontend (backup, replacement, row carried over, OPT.MDB and TNTMP.MDB refreshed), printed
# beside cp copying the same files (then flushing the backup's and the new front-end's copies)
# in the same run, as a ratio. First on the file system of the temporary folder, then, as root,
# on a loop-mounted XFS image whose copies share blocks, beside cp --reflink=always.
#
#   bench/update/run.sh [--bulk-mb N] [--rounds R]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BENCH=ON >/dev/null
cmake --build "$build" --target update_bench -j"$(nproc)" >/dev/null
bench=$(pwd)/$build/bench/update/update_bench
"$bench" "$@"
echo
status=0
scripts/xfs-image.sh 1024 "$bench" "$@" || status=$?
[ "$status" -eq 77 ] && status=0  # said why it could not mount the image
exit $status
