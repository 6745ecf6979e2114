#!/usr/bin/env bash
# The real program started as a person starts it, in separate processes on a virtual X
# server. Usage: real-start.sh PROGRAM CASE PROBE_PLUGINS, CASE one of
#   second-instance  a second start while the first runs says so and ends without a window;
#                    the first one runs on and Exit ends it
#   missing-opt      a release without OPT.MDB says so with the critical icon's box and ends
set -uo pipefail
. "$(dirname "$0")/xsession.sh"
need_tools Xvfb xdotool
program=$1
case_name=$2
PROBE_PLUGINS=$3
[ -f "$PROBE_PLUGINS/styles/libtn_message_probe.so" ] || fail "no message probe in $PROBE_PLUGINS"
start_x

case $case_name in
second-instance)
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  start_program first
  first=$LAST_PID
  main=$(wait_window "Trellan Updater  Ver 2.3" "$first") || fail "the first instance showed no window"

  start_program second
  second=$LAST_PID
  box=$(wait_window "^TnUpdater$" "$second") || fail "the second instance showed no message"
  said=$(message_of second)
  [ "$said" = "icon=0 title=[TnUpdater] text=[TnUpdater is already running.]" ] ||
    fail "the second instance said: $said"
  if xdotool search --all --pid "$second" --name "Trellan Updater" >/dev/null 2>&1; then
    fail "the second instance opened the main window"
  fi
  # Dismissed as a person does, with the key of its one button.
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_exit "$second"
  status=$?
  [ "$status" -eq 0 ] || fail "the second instance ended with status $status"
  kill -0 "$first" 2>/dev/null || fail "the first instance ended too"

  # Exit: 371,312 68x29 pixels at 96 dpi; its middle.
  click "$main" 405 326
  wait_exit "$first"
  status=$?
  [ "$status" -eq 0 ] || fail "Exit ended the first instance with status $status"
  ;;
missing-opt)
  make_workstation "$program" Trellan.mde TrellanNWClient.mde TNTMP.MDB
  start_program only
  pid=$LAST_PID
  box=$(wait_window "^TnUpdater$" "$pid") || fail "no message was shown"
  said=$(message_of only)
  [ "$said" = "icon=3 title=[TnUpdater] text=[Missing update file OPT.MDB.]" ] ||
    fail "the program said: $said"
  if xdotool search --all --pid "$pid" --name "Trellan Updater" >/dev/null 2>&1; then
    fail "the main window opened on an incomplete release"
  fi
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_exit "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
  ls -d "$REL"/Back[0-9]* >/dev/null 2>&1 || fail "no backup folder was made before the release test"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
