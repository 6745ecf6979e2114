#!/usr/bin/env bash
# Builds and runs the Jet engine benchmark: a front-end of 100 MB and one of 400 MB, each
# opened, read, updated and closed by the engine, beside mdb-export reading the same table.
# Usage: bench/jet/run.sh [SIZE_MB...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BENCH=ON >/dev/null
cmake --build "$build" --target jet_bench -j"$(nproc)" >/dev/null
"$build"/bench/jet/jet_bench "$@"
