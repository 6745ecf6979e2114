#!/usr/bin/env bash
# Run by scripts/xfs-image.sh on the XFS image: the block-sharing tests, which must not skip
# there, then every update test with its workstations on that file system.
# Usage: run.sh REFLINK_TESTS UPDATE_TESTS
set -uo pipefail
"$1" --gtest_brief=1 >"$TN_XFS_DIR/reflink.log" 2>&1
status=$?
cat "$TN_XFS_DIR/reflink.log"
if grep -q "SKIPPED" "$TN_XFS_DIR/reflink.log"; then
  echo "FAIL: the block-sharing tests skipped on the XFS image"
  status=1
fi
"$2" --gtest_brief=1 || status=1
exit $status
