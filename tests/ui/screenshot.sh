#!/usr/bin/env bash
# The real program's window on a virtual X server, photographed for a person to look at.
# Usage: screenshot.sh PROGRAM OUTPUT.png
# A demo workstation with both front-ends installed; the program starts, shows its window, the
# shot is taken (with a window manager's frame when IceWM is there: it draws only the buttons
# a window asks for), then Exit ends it.
set -uo pipefail
. "$(dirname "$0")/../startup/xsession.sh"
need_tools Xvfb xdotool xwininfo import
program=$1
out=$2
start_x
if command -v icewm >/dev/null 2>&1; then
  start_wm || fail "the window manager did not start"
fi

make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB TNTMP.MDB
start_program shot
pid=$LAST_PID
win=$(wait_window "Trellan Updater  Ver 2.3" "$pid") || fail "no window: $(cat "$WORK/program-shot.log")"
sleep 1  # let it paint
mkdir -p "$(dirname "$out")"
# The frame is the window manager's: the window's topmost ancestor below the root.
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
shot=$win
for _ in 1 2 3 4 5; do
  parent=$(xwininfo -id "$shot" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -z "$parent" ] || [ "$parent" = "$root" ] && break
  shot=$parent
done
import -window "$shot" "$out" || fail "the screenshot failed"
echo "screenshot: $out"

# Exit, at the middle of its 371,312 68x29 pixels (96 dpi).
click "$win" 405 326
wait_exit "$pid"
status=$?
[ "$status" -eq 0 ] || fail "Exit ended the program with status $status"
ls -d "$REL"/Back[0-9]* >/dev/null 2>&1 || fail "no backup folder for the run"
echo "PASS"
