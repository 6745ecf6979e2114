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
#
# With a display the window opens there for you to click. Without one the demo runs by
# itself on a virtual display: it clicks "Update Trellan" as a person would, saves a picture
# of the window (demo/window.png) and of the message box (demo/message.png), dismisses the
# box and clicks Exit. Either way it then prints the installed front-end's Sys_Reg row before
# and after, the backup folder's listing, and the commands that show them.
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

jetdump=$bin/tools/jetdump/jetdump
installed=$demo/c/Trellan/Trellan.mde
# The commands a person would type to look, run by the demo afterwards; relative to the project.
rel() { realpath --relative-to="$root" "$1"; }
row_command="$(rel "$jetdump") --password $password $(rel "$installed") Sys_Reg"
list_command="ls -lR $(rel "$demo/release")/Back*"
before=$("$jetdump" --password "$password" "$installed" Sys_Reg)
release_row=$("$jetdump" --password "$password" "$demo/release/Update/Trellan.mde" Sys_Reg)

inspect() {
  echo
  echo "Sys_Reg of the installed main front-end before the update:"
  echo "  $before"
  echo "the release's new front-end, as shipped:"
  echo "  $release_row"
  echo "after (the installation's values carried over into the new file):"
  echo "  $("$jetdump" --password "$password" "$installed" Sys_Reg)"
  echo
  echo "backup folder:"
  (cd "$root" && eval "$list_command") | sed 's/^/  /'
  echo
  echo "Look again yourself with:"
  echo "  $row_command"
  echo "  $list_command"
}

echo "Demo workstation in $demo; starting the updater."
if [ -n "${DISPLAY:-}" ]; then
  # A person at the screen clicks; the look at the files follows when the window is closed.
  status=0
  "$demo/release/TnUpdater" || status=$?
  inspect
  exit $status
fi

# No display: a virtual one, and the clicks a person would make.
. "$root/tests/startup/xsession.sh"
need_tools Xvfb xdotool import
start_x
echo "No DISPLAY set: running on a virtual X display and clicking by itself."
"$demo/release/TnUpdater" >"$demo/program.log" 2>&1 &
pid=$!
PIDS+=("$pid")
win=$(wait_window "Trellan Updater" "$pid") || fail "the window did not open: $(cat "$demo/program.log")"
sleep 1  # let it paint
import -window "$win" "$demo/window.png" && echo "picture of the window: demo/window.png"

# "Update Trellan" at the middle of its 110,135 223x68 pixels (96 dpi). A click that comes
# before the window takes input is lost, so it is given again while no box shows; the window
# ignores clicks while an update runs and the box is modal, so no second update can start.
box=
for _ in $(seq 20); do
  click "$win" 221 169
  for _ in $(seq 10); do
    box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^TnUpdater$' 2>/dev/null | head -1)
    [ -n "$box" ] && break 2
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || fail "the program ended before any message: $(cat "$demo/program.log")"
done
[ -n "$box" ] || fail "no message box after clicking Update Trellan"
sleep 0.5  # let it paint
import -window "$box" "$demo/message.png" && echo "picture of the message box: demo/message.png"
if command -v xclip >/dev/null; then
  # The box's text is selectable: select it all and copy it, as a person might.
  xdotool mousemove --window "$box" 150 20 click 1 key --clearmodifiers ctrl+a ctrl+c
  sleep 0.2
  echo "the message box says: $(xclip -o -selection clipboard 2>/dev/null || echo '(could not copy its text)')"
fi
xdotool windowfocus --sync "$box"
xdotool key Return
wait_gone "$pid" "$box" || fail "the message box did not go"
# Exit, at the middle of its 371,312 68x29 pixels.
click "$win" 405 326
status=0
wait_exit "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$demo/program.log")"
echo "the program ended with status 0"
inspect
