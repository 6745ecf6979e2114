#!/usr/bin/env bash
# Builds and runs the copy benchmark: the platform's whole-file copy of a 100 MB file against
# cp copying the same bytes, in the same run, as a ratio.
#
#   bench/copy/run.sh [--mb N] [--rounds R] [--dir FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BENCH=ON >/dev/null
cmake --build "$build" --target copy_bench -j"$(nproc)" >/dev/null
exec "$build/bench/copy/copy_bench" "$@"
