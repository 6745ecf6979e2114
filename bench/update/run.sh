#!/usr/bin/env bash
# Builds and runs the update benchmark: a main update of a front-end of at least 100 MB made by
# mkfrontend (backup, replacement, row carried over, OPT.MDB and TNTMP.MDB refreshed), printed
# beside cp copying the same bytes in the same run, as a ratio.
#
#   bench/update/run.sh [--bulk-mb N] [--rounds R]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BENCH=ON >/dev/null
cmake --build "$build" --target update_bench -j"$(nproc)" >/dev/null
exec "$build/bench/update/update_bench" "$@"
