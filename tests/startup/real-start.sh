#!/usr/bin/env bash
# The real program started as a person starts it, in separate processes on a virtual X
# server. Usage: real-start.sh PROGRAM CASE PROBE_PLUGINS, CASE one of
#   second-instance  a second start while the first runs says so and ends without a window;
#                    the first one runs on and Exit ends it
#   missing-opt      a release without OPT.MDB says so with the critical icon's box and ends
#   failed-update    "Update Trellan" on a front-end that is no database: the open's own message,
#                    then the report of the failure nobody caught, and the program ends with a
#                    failure status, the installed file untouched
#   failed-start     the backup folder cannot be made: the report, no window, failure status
#   close-box        the window manager's close box (Alt+F4) ends the program as Exit does
#   missing-drive    the settings map drive C: to a folder that is not there: a critical message
#                    naming the setting and the folder, no window, failure status
#   no-instance-lock (as root) another user has taken the lock's folder in /tmp and there is no
#                    runtime folder: a critical message naming both places and why, no window,
#                    failure status
set -uo pipefail
. "$(dirname "$0")/xsession.sh"
need_tools Xvfb xdotool
program=$1
case_name=$2
PROBE_PLUGINS=$3
[ -f "$PROBE_PLUGINS/styles/libtn_message_probe.so" ] || fail "no message probe in $PROBE_PLUGINS"
start_x

# The main window of PID never opened; WHAT says which case that would break.
expect_no_main_window() {
  if xdotool search --all --pid "$1" --name "Trellan Updater" >/dev/null 2>&1; then fail "$2"; fi
}
# A message box dismissed as a person does, with the key of its one button.
dismiss() {
  xdotool windowfocus --sync "$1"
  xdotool key Return
}
# PID ends with STATUS; WHAT names the run in the failure.
expect_exit() {
  wait_exit "$1"
  local status=$?
  [ "$status" -eq "$2" ] || fail "$3 ended with status $status"
}
# PID, started as NAME, shows a message box that says EXPECTED and never the main window, and
# ends with STATUS once the box is dismissed; WHAT names the run in a failure.
expect_only_message() {
  local box said
  box=$(wait_window "^TnUpdater$" "$1") || fail "$5 showed no message"
  said=$(message_of "$2")
  [ "$said" = "$3" ] || fail "$5 said: $said"
  expect_no_main_window "$1" "$5 opened the main window"
  dismiss "$box"
  expect_exit "$1" "$4" "$5"
}

case $case_name in
second-instance)
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  start_program first
  first=$LAST_PID
  main=$(wait_window "Trellan Updater  Ver 2.3" "$first") || fail "the first instance showed no window"

  start_program second
  expect_only_message "$LAST_PID" second \
    "icon=0 title=[TnUpdater] text=[TnUpdater is already running.]" 0 "the second instance"
  kill -0 "$first" 2>/dev/null || fail "the first instance ended too"

  # Exit: 371,312 68x29 pixels at 96 dpi; its middle.
  click "$main" 405 326
  expect_exit "$first" 0 "Exit: the first instance"
  ;;
missing-opt)
  make_workstation "$program" Trellan.mde TrellanNWClient.mde TNTMP.MDB
  start_program only
  expect_only_message "$LAST_PID" only \
    "icon=3 title=[TnUpdater] text=[Missing update file OPT.MDB.]" 0 "on an incomplete release the program"
  ls -d "$REL"/Back[0-9]* >/dev/null 2>&1 || fail "no backup folder was made before the release test"
  ;;
failed-update)
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  before=$(cat "$C/Trellan/Trellan.mde")
  start_program only
  pid=$LAST_PID
  main=$(wait_window "Trellan Updater  Ver 2.3" "$pid") || fail "no window"
  # "Update Trellan": 110,135 223x68 pixels; its middle.
  click "$main" 221 169
  # The open's message is the engine's number and its own words; the report's text is fixed.
  for expected in \
    "icon=3 title=\[TnUpdater\] text=\[-2147467259 *Trellan.mde*\]" \
    "icon=3 title=\[TnUpdater\] text=\[Run-time error '3709':\\\\n\\\\nThe connection cannot be used to perform this operation. It is either closed or invalid in this context.\]"; do
    box=$(wait_window "^TnUpdater$" "$pid") || fail "no message box; expected $expected"
    said=$(sed -n 's/^message-box //p' "$WORK/program-only.log" | tail -1)
    # shellcheck disable=SC2053 # a pattern on purpose
    [[ $said == $expected ]] || fail "the program said: $said"
    dismiss "$box"
    wait_gone "$pid" "$box" || fail "the message box stayed after OK"
  done
  expect_exit "$pid" 1 "after an uncaught failure the program"
  [ "$(cat "$C/Trellan/Trellan.mde")" = "$before" ] || fail "the installed front-end was changed"
  [ -z "$(ls -A "$REL"/Back[0-9]*)" ] || fail "a failure before the backup left files in the backup folder"
  ;;
failed-start)
  need_tools python3
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  # A hidden file holds the backup folder's name (for this minute and the next, should the
  # clock turn over meanwhile): the folder is not found, and making it fails.
  for offset in 0 60; do
    f="$REL/Back$(date -d "@$(($(date +%s) + offset))" +%Y%m%d%H%M)"
    : >"$f"
    python3 -c 'import os,sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' "$f" ||
      { echo "SKIP: no user extended attributes here"; exit $SKIP; }
  done
  start_program only
  pid=$LAST_PID
  box=$(wait_window "^TnUpdater$" "$pid") || fail "no report was shown"
  said=$(message_of only)
  case $said in
    "icon=3 title=[TnUpdater] text=[Run-time error '75':\\n\\nPath/File access error: Z:\\"*"\\Back"*"]") ;;
    *) fail "the report said: $said" ;;
  esac
  expect_no_main_window "$pid" "the main window opened after a failed start"
  dismiss "$box"
  expect_exit "$pid" 1 "after an uncaught failure the program"
  ;;
missing-drive)
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  printf '[Drives]\nC=%s\n' "$WORK/gone" >"$REL/TnUpdater.ini"
  start_program only
  expected="icon=3 title=[TnUpdater] text=[Drive C: stands for the folder $WORK/gone, from the setting C= in [Drives] of $REL/TnUpdater.ini, which does not exist.]"
  expect_only_message "$LAST_PID" only "$expected" 1 "without a drive C: the program"
  ;;
no-instance-lock)
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to stand in for another user's folder"; exit $SKIP; }
  need_tools unshare mount
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  uid=$(id -u)
  taken="$WORK/taken"
  mkdir "$taken" && chown 4242:4242 "$taken" && chmod 0777 "$taken" || fail "cannot make $taken"
  # The lock's places as another user (uid 4242) can leave them, in a mount namespace of this
  # run alone: their folder stands at /tmp/TnUpdater-<uid>, and /run/user holds no folder.
  QT_PLUGIN_PATH="$PROBE_PLUGINS" QT_STYLE_OVERRIDE=tnprobe \
    unshare -m --propagation private sh -c '
      mkdir -p -m 0700 "/tmp/TnUpdater-$1" && mount --bind "$2" "/tmp/TnUpdater-$1" || exit 2
      if [ -d /run/user ]; then mount -t tmpfs tmpfs /run/user || exit 2; fi
      exec "$3"' sh "$uid" "$taken" "$REL/TnUpdater" >"$WORK/program-only.log" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  # A system without /run/user at all says so of /run/user itself.
  runtime="/run/user/$uid: no such folder"
  [ -d /run/user ] || runtime="/run/user: No such file or directory"
  expected="icon=3 title=[TnUpdater] text=[TnUpdater cannot start: it cannot take the lock that keeps a second copy of it from running at the same time.\\n/tmp/TnUpdater-$uid: belongs to another user (uid 4242)\\n$runtime]"
  expect_only_message "$pid" only "$expected" 1 "without the instance lock the program"
  ls -d "$REL"/Back[0-9]* >/dev/null 2>&1 && fail "a backup folder was made without the lock"
  ;;
close-box)
  need_tools icewm xprop
  start_wm || fail "the window manager did not start"
  make_workstation "$program" Trellan.mde TrellanNWClient.mde OPT.MDB
  start_program only
  pid=$LAST_PID
  main=$(wait_window "Trellan Updater  Ver 2.3" "$pid") || fail "no window"
  xdotool windowactivate --sync "$main"
  xdotool key alt+F4
  expect_exit "$pid" 0 "the close box: the program"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
