#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds the Linux program, makes a demo
# workstation under demo/ with the project's own tools and runs the updater on it.
#
#   demo/c/                   the workstation's C: drive
#     Trellan/Trellan.mde           installed main front-end (with its Sys_Reg row)
#     Trellan/TrellanNWClient.mde   installed network client front-end
#     Trellan/Supplier/OPT.MDB      the old supplier database
#   demo/release/             the release folder the program is started from
#     TnUpdater, TnUpdater.ini      the program and its settings (password, drive C:)
#     Update/                       the new front-ends, OPT.MDB and TNTMP.MDB
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$(nproc)" --target TnUpdater mkfrontend jetdump

bin=$root/build/linux
mk=$bin/tools/mkfrontend/mkfrontend
demo=$root/demo
# A demo password; real releases ship theirs in TnUpdater.ini beside the program.
password=2468

rm -rf "$demo"
mkdir -p "$demo/c/Trellan/Supplier" "$demo/release/Update"

"$mk" --jet4 --password "$password" --preset trellan-installed "$demo/c/Trellan/Trellan.mde"
"$mk" --jet4 --password "$password" --preset trellan-installed "$demo/c/Trellan/TrellanNWClient.mde"
"$mk" --jet4 --column "Supplier:text:50=Old supplier list" "$demo/c/Trellan/Supplier/OPT.MDB"

"$mk" --jet4 --password "$password" --preset trellan-release "$demo/release/Update/Trellan.mde"
"$mk" --jet4 --password "$password" --preset trellan-release "$demo/release/Update/TrellanNWClient.mde"
"$mk" --jet4 --column "Supplier:text:50=New supplier list" "$demo/release/Update/OPT.MDB"
"$mk" --jet4 --column "Scratch:text:50=empty" "$demo/release/Update/TNTMP.MDB"

cp "$bin/src/startup/linux/TnUpdater" "$demo/release/"
cat > "$demo/release/TnUpdater.ini" <<INI
[Database]
Password=$password

[Drives]
C=$demo/c
INI

echo "Demo workstation in $demo; starting the updater."
if [ -z "${DISPLAY:-}" ]; then
  # No display on this machine: run on a virtual one, and leave a picture of the window.
  echo "No DISPLAY set: running on a virtual X display; a screenshot goes to demo/window.png."
  exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$1" & pid=$!
    sleep 3; import -window root "$2" && echo "Screenshot: $2"
    wait $pid' sh "$demo/release/TnUpdater" "$demo/window.png"
fi
exec "$demo/release/TnUpdater"
