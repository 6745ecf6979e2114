#!/usr/bin/env bash
# The project's C++ sources in the style of .clang-format.
#   scripts/format.sh [--check] [FILE...]
# Formats the given files, or every C++ source in the project; with --check changes nothing
# and fails, naming the files, when any of them is not formatted (the test command's check).
set -uo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
command -v clang-format >/dev/null || { echo "clang-format is not installed: run scripts/install-deps.sh"; exit 1; }

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
  else
    mapfile -t files < <(find lib src tools tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
  fi
fi

if [ $check -eq 0 ]; then
  exec clang-format -i "${files[@]}"
fi
drift=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || drift+=("$f")
done
if [ ${#drift[@]} -gt 0 ]; then
  echo "not formatted as .clang-format says (scripts/format.sh FILE... formats them):"
  printf '  %s\n' "${drift[@]}"
  # The first differences, for a look without running anything.
  clang-format --dry-run "${drift[0]}" 2>&1 | head -20
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
