#!/usr/bin/env bash
# The test command. Sets everything up on a fresh Debian 12 machine and runs every stage below,
# each one also when an earlier one failed; then names, stage by stage, the tests that were
# skipped and why, and closes with "stages: N passed, N failed".
#
#   scripts/test.sh [--no-install] [--only STAGE,...] [--list]
#
#   --no-install   do not run scripts/install-deps.sh first
#   --only         run only these stages (names as --list shows them), in the usual order
#   --list         list the stages and end
#
# The shipped configuration, Release, is what the Linux and Windows stages build, with
# warnings as errors. Where ../shared is there (as in CI) the tests that need it must find
# every file they need in it: a missing one fails them (tests/support/SharedData.h).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The stages in the order they run: a name and what it checks. A stage is the function
# stage_<name>; adding one is a function and a line here.
stages=(
  "format   the sources are formatted as .clang-format says"
  "layers   each library below the program includes only itself and the libraries below it, each folder of the program only its floor and those below"
  "linux    Linux build (Release, warnings as errors) and its tests"
  "share    the Linux program on many workstations sharing a release folder on sshfs and SMB (as root, with FUSE)"
  "asan     the Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  "fuzz     every fuzz target for a bounded time, from a seeded corpus"
  "windows  Windows build (Release, warnings as errors; a second build compared byte for byte) and its tests under Wine"
)
# Seconds of fuzzing in all, shared among the targets (fuzz/run.sh SECONDS runs longer).
fuzz_seconds=${TN_FUZZ_SECONDS:-150}

jobs=${TN_JOBS:-$(nproc)}  # TN_JOBS: fewer on a shared machine
reports=$root/build/test-reports

stage_format() {
  scripts/format.sh --check
}

# The check's own cases first: a check that passes everything would pass this tree too.
stage_layers() {
  python3 scripts/layers_test.py scripts/layers.py && python3 scripts/layers.py
}

# Runs a CTest preset's tests (after an env and its settings, if any), keeping their results
# under the calling stage's name for the list of skipped tests.
run_ctest() {
  local preset=$1
  shift
  "$@" ctest --preset "$preset" -j"$jobs" "${ctest_select[@]}" \
    --output-junit "$reports/${FUNCNAME[1]#stage_}.junit.xml"
}
# The share tests run in a stage of their own (once, not again under the sanitizers: the
# copies and names they test are the file systems' and the same code the linux stage tests).
ctest_select=(-LE share)

stage_linux() {
  cmake --preset linux >/dev/null || return 1
  cmake --build --preset linux -j"$jobs" || return 1
  run_ctest linux
}

stage_share() {
  cmake --preset linux >/dev/null || return 1
  cmake --build --preset linux -j"$jobs" || return 1
  local ctest_select=(-L share)
  run_ctest linux
}

stage_asan() {
  cmake --preset linux-asan >/dev/null || return 1
  cmake --build --preset linux-asan -j"$jobs" || return 1
  run_ctest linux-asan env ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1
}

stage_fuzz() {
  fuzz/run.sh "$fuzz_seconds"
}

stage_windows() {
  TN_TEST_REPORTS=$reports/windows tests/win/run.sh
}

names() { for s in "${stages[@]}"; do echo "${s%% *}"; done; }

install=1
only=
while [ $# -gt 0 ]; do
  case $1 in
    --no-install) install=0 ;;
    --only)
      [ $# -ge 2 ] || { echo "--only needs a list of stages" >&2; exit 2; }
      only=$2
      shift
      ;;
    --only=*) only=${1#--only=} ;;
    --list)
      printf '%s\n' "${stages[@]}"
      exit 0
      ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "unknown option $1 (see --help)" >&2
      exit 2
      ;;
  esac
  shift
done

selected=()
if [ -n "$only" ]; then
  IFS=, read -ra wanted <<<"$only"
  for w in "${wanted[@]}"; do
    names | grep -qx "$w" || { echo "no stage '$w'; the stages: $(names | tr '\n' ' ')" >&2; exit 2; }
  done
  for n in $(names); do
    for w in "${wanted[@]}"; do [ "$n" = "$w" ] && selected+=("$n"); done
  done
else
  mapfile -t selected < <(names)
fi

rm -rf "$reports"
mkdir -p "$reports"
results=()  # "name status seconds", in the order run
passed=0
failed=0

record() {  # name status seconds
  results+=("$1 $2 $3")
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

if [ $install -eq 1 ]; then
  echo "=== install: the packages the build and the tests need"
  start=$SECONDS
  scripts/install-deps.sh
  rc=$?
  # Without the packages a stage fails on its own, saying what it missed; this one counts too.
  [ $rc -eq 0 ] || record install $rc $((SECONDS - start))
fi

if [ -d "$root/../shared" ]; then
  export TN_SHARED_REQUIRED=${TN_SHARED_REQUIRED:-1}
  echo "shared test data in $(cd "$root/../shared" && pwd): every file a test needs must be there"
else
  echo "no ../shared beside the project: the tests that need it skip, saying so"
fi

for name in "${selected[@]}"; do
  echo
  echo "=== $name: $(printf '%s\n' "${stages[@]}" | sed -n "s/^$name  *//p")"
  start=$SECONDS
  # A stage runs in its own shell: whatever it does, the next stage still runs.
  ("stage_$name") 2>&1 | tee "$reports/$name.log"
  rc=${PIPESTATUS[0]}
  record "$name" "$rc" $((SECONDS - start))
done

echo
echo "=== summary"
for r in "${results[@]}"; do
  read -r name rc seconds <<<"$r"
  verdict=passed
  [ "$rc" -eq 0 ] || verdict=FAILED
  printf '%-8s %-7s %dm%02ds\n' "$name" "$verdict" $((seconds / 60)) $((seconds % 60))
  # The CTest stages' skips come from their results; the others' from their test programs'
  # results and their logs.
  if [ -f "$reports/$name.junit.xml" ]; then
    files=("$reports/$name.junit.xml")
  else
    files=("$reports/$name"/*.xml "$reports/$name.log")
  fi
  python3 scripts/skipped.py "${files[@]}" | sed 's/^/  skipped /'
done
echo "stages: $passed passed, $failed failed"
[ $failed -eq 0 ]
