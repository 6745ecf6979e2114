# Helpers for tests that run the real program on a virtual X server: a private Xvfb display,
# a demo workstation in a temporary folder, and a person's clicks and keys through xdotool.
# Sourced by the test scripts; each test gets its own display, lock and workstation, so tests
# may run side by side.

SKIP=77  # CTest's skip code for these tests

need_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || { echo "SKIP: $t is not installed"; exit $SKIP; }
  done
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tn-x-XXXXXX")
XVFB_PID=
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  local log
  for log in "$WORK"/program-*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; head -c 4000 "$log"; }
  done
  exit 1
}

# Starts Xvfb on the first free display and points DISPLAY at it. -noreset: a server that resets
# when its last client leaves can turn away a program started a moment later.
start_x() {
  local fdfile="$WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fdfile" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  [ -s "$fdfile" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$(head -1 "$fdfile")"
  # Nothing of the developer's own session may leak in: Wine prefix, runtime folder, clipboard.
  export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
  unset WINEPREFIX QT_QPA_PLATFORM
  # A sanitised program still checks every access here, but not leaks: at exit LeakSanitizer
  # trips over the threads Qt's X11 and D-Bus support leave running, and what it finds there
  # is those libraries' own. The in-process tests check the program's leaks.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# start_wm: IceWM, a window manager that draws only the buttons a window asks for.
start_wm() {
  icewm >"$WORK/wm.log" 2>&1 &
  PIDS+=($!)
  local i
  for i in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.05
  done
  return 1
}

# make_workstation PROGRAM [release files...]: C: drive with both front-ends installed, the
# supplier folder, and a release folder with the program, its settings and the Update folder.
make_workstation() {
  local program=$1
  shift
  C="$WORK/c"
  REL="$WORK/rel"
  mkdir -p "$C/Trellan/Supplier" "$REL/Update"
  printf 'installed main front-end\n' >"$C/Trellan/Trellan.mde"
  printf 'installed client front-end\n' >"$C/Trellan/TrellanNWClient.mde"
  printf 'old supplier database\n' >"$C/Trellan/Supplier/OPT.MDB"
  local f
  for f in "$@"; do printf 'release %s\n' "$f" >"$REL/Update/$f"; done
  # The program's folder is where its executable lies, so it lives in the release.
  cp "$program" "$REL/TnUpdater"
  printf '[Drives]\nC=%s\n' "$C" >"$REL/TnUpdater.ini"
}

# start_program NAME: runs the release's program in the background, its pid in LAST_PID and
# its output in $WORK/program-NAME.log. With PROBE_PLUGINS set, Qt loads the message probe.
start_program() {
  if [ -n "${PROBE_PLUGINS:-}" ]; then
    QT_PLUGIN_PATH="$PROBE_PLUGINS" QT_STYLE_OVERRIDE=tnprobe "$REL/TnUpdater" >"$WORK/program-$1.log" 2>&1 &
  else
    "$REL/TnUpdater" >"$WORK/program-$1.log" 2>&1 &
  fi
  LAST_PID=$!
  PIDS+=("$LAST_PID")
}

# wait_window NAME [PID]: the id of the first window whose name matches, waiting up to 10 s.
wait_window() {
  local name=$1 pid=${2:-} i id
  for i in $(seq 200); do
    if [ -n "$pid" ]; then
      id=$(xdotool search --all --onlyvisible --pid "$pid" --name "$name" 2>/dev/null | head -1)
    else
      id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    fi
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# wait_gone PID WINDOW: waits up to 5 s until that window of the process is no longer shown.
wait_gone() {
  local i
  for i in $(seq 100); do
    xdotool search --all --onlyvisible --pid "$1" --name "" 2>/dev/null | grep -qx "$2" || return 0
    sleep 0.05
  done
  return 1
}

# wait_exit PID: the process's exit status, waiting up to 10 s.
wait_exit() {
  local pid=$1 i
  for i in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      return $?
    fi
    sleep 0.05
  done
  echo "process $pid did not end" >&2
  return 124
}

# message_of NAME: "icon=N title=[..] text=[..]" of the message box program NAME showed, as
# the probe saw it (icons: 0 none, 1 information, 3 critical).
message_of() {
  sed -n 's/^message-box //p' "$WORK/program-$1.log" | head -1
}

# click WINDOW X Y: a left click at a point of the window's client area, in pixels.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
