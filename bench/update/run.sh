#!/usr/bin/env bash
# Builds and runs the update benchmark: a main update of a front-end made by mkfrontend (backup,
# replacement, row carried over, OPT.MDB and TNTMP.MDB refreshed), its backup a second name of
# the installed file and, links refused, a copy, printed beside cp copying the same files then
# flushing the backup's and the new front-end's copies, and beside one copy and one flush (the
# least an update writes when its backup is a second name), in the same run, per round and as
# medians with their ratios:
#   1. on the file system of the temporary folder (TMPDIR), front-ends of each size of --mb;
#   2. the fixed cost: the same with a front-end of 32 KB of tables;
#   3. as root, on a loop-mounted XFS image whose copies share blocks, beside cp --reflink=always
#      (the first size);
#   4. as root, across two file systems: C: in TMPDIR, the release folder (and so the backup) on
#      the loop-mounted image, at each size, beside cp of both files and an fsync of both on the
#      same pair of file systems.
# Without root, 3 and 4 are skipped, saying why. Beside each update, the check of the new
# front-end before it takes the installed name (catalog and Sys_Reg against their indexes), with
# the pages it reads; --check-only times only that, on the release file alone (--bulk-mb N).
#
#   bench/update/run.sh [--mb "100 500 1900"] [--rounds R]      (TN_JOBS: build jobs)
#   bench/update/run.sh --check-only [--bulk-mb N] [--rounds R]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BENCH=ON >/dev/null
cmake --build "$build" --target update_bench -j"${TN_JOBS:-$(nproc)}" >/dev/null
bench=$(pwd)/$build/bench/update/update_bench

sizes="100 500 1900"
rounds=5
checkOnly=()
while [ $# -gt 0 ]; do
  case $1 in
    --mb) sizes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --check-only) checkOnly+=(--check-only); shift ;;
    --bulk-mb) checkOnly+=(--bulk-mb "$2"); shift 2 ;;
    *) echo "usage: $0 [--mb \"N...\"] [--rounds R] | --check-only [--bulk-mb N]" >&2; exit 2 ;;
  esac
done
if [ ${#checkOnly[@]} -gt 0 ]; then
  exec "$bench" "${checkOnly[@]}" --rounds "$rounds"
fi

for mb in $sizes; do
  "$bench" --bulk-mb "$mb" --rounds "$rounds"
  echo
done
echo "fixed cost:"
"$bench" --bulk-kb 32 --rounds "$rounds"
echo

status=0
# Room for the installed and the release front-end, a copy of each and the rest.
largest=0
for mb in $sizes; do [ "$mb" -gt "$largest" ] && largest=$mb; done
# The workstation's C: stays on the temporary folder's file system; the image's gets TMPDIR.
export TN_BENCH_C_DIR=${TMPDIR:-/tmp}
scripts/xfs-image.sh $((largest * 4 + 512)) bash -c '
  bench=$1 sizes=$2 rounds=$3
  "$bench" --bulk-mb "${sizes%% *}" --rounds "$rounds" || exit
  for mb in $sizes; do
    echo
    echo "across two file systems:"
    TMPDIR=$TN_BENCH_C_DIR "$bench" --bulk-mb "$mb" --rounds "$rounds" --release-on "$TN_XFS_DIR" ||
      exit
  done' bash "$bench" "$sizes" "$rounds" || status=$?
[ "$status" -eq 77 ] && status=0  # said why it could not mount the image
exit $status
