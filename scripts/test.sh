#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs every test: the Linux build, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run, and the
# Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

jobs=$(nproc)
status=0
step() { echo; echo "=== $*"; }

step "Linux build and tests"
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs"
ctest --preset linux -j"$jobs" || status=1

step "Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --preset linux-asan -j"$jobs" || status=1

if [ -x fuzz/run.sh ]; then
  step "Fuzzing the Jet reader for a bounded time"
  fuzz/run.sh || status=1
fi

if [ -x tests/win/run.sh ]; then
  step "Windows build and its tests under Wine"
  tests/win/run.sh || status=1
fi

echo
if [ $status -eq 0 ]; then echo "All test stages passed."; else echo "Some test stage FAILED."; fi
exit $status
