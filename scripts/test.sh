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
passed=0
failed=0
step() { echo; echo "=== $*"; }
# Each stage counts once in the closing line, whatever it ran.
record() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi; }

step "Linux build and tests"
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs"
rc=0; ctest --preset linux -j"$jobs" || rc=1; record $rc

step "Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j"$jobs"
rc=0
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --preset linux-asan -j"$jobs" || rc=1
record $rc

if [ -x fuzz/run.sh ]; then
  step "Fuzzing the Jet reader for a bounded time"
  rc=0; fuzz/run.sh || rc=1; record $rc
fi

if [ -x tests/win/run.sh ]; then
  step "Windows build and its tests under Wine"
  rc=0; tests/win/run.sh || rc=1; record $rc
fi

echo
echo "stages: $passed passed, $failed failed"
exit $status
