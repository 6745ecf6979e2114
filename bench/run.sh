#!/usr/bin/env bash
# Runs every benchmark and prints its figures: the Jet engine against mdb-export, the whole
# update against cp, and the platform's whole-file copy against cp.
set -euo pipefail
cd "$(dirname "$0")"
scripts=(jet/run.sh update/run.sh copy/run.sh)
for s in "${scripts[@]}"; do
  echo "=== ${s%/run.sh}"
  "./$s"
done
