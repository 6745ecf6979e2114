#!/usr/bin/env bash
# Builds the Jet reader's fuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# it for a bounded time with the Jet samples and fixtures as seed corpus.
#   fuzz/run.sh [SECONDS]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target jet_fuzzer -j"$(nproc)"
seeds=()
for d in ../shared/jet-samples/jet3 ../shared/jet-samples/jet4 ../shared/fixtures; do
  [ -d "$d" ] && seeds+=("$d")
done
[ ${#seeds[@]} -gt 0 ] || echo "no seed corpus in ../shared: fuzzing from scratch"
corpus=build/fuzz/corpus
mkdir -p "$corpus"
# New inputs go into the scratch corpus; the shared seeds are only read.
build/fuzz/fuzz/jet_fuzzer -max_total_time="$seconds" -max_len=1000000 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seeds[@]}"
