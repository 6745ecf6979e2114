#!/usr/bin/env bash
# The Windows build and its tests: configures and builds the windows preset (warnings are
# errors), runs every test program it built as a 32-bit Windows program under Wine, then the
# end-to-end run of TnUpdater.exe under Wine and Xvfb. One Wine prefix and one X display serve
# the whole run, because every Wine start costs seconds.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
# TN_WIN_BUILD puts the build elsewhere (a developer's own folder); the preset's by default.
build=${TN_WIN_BUILD:-$root/build/windows}
jobs=${TN_JOBS:-$(nproc)}  # TN_JOBS: fewer on a shared machine, as for the test command
[ "$jobs" -gt 8 ] && jobs=8
status=0
say() { echo "--- $*"; }

for tool in i686-w64-mingw32-g++-posix wine Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh"; exit 1; }
done
sqlite_odbc=/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so
[ -f "$sqlite_odbc" ] || { echo "missing $sqlite_odbc: run scripts/install-deps.sh"; exit 1; }

work=$(mktemp -d /tmp/tn-wine-XXXXXX)
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

say "Windows build"
cmake --preset windows -B "$build" >/dev/null || exit 1
# The program first: without it nothing else here means anything.
cmake --build "$build" -j"$jobs" --target TnUpdater boxtext win_tests || exit 1
if ! cmake --build "$build" -j"$jobs" -- -k 0; then
  echo "FAILED: some targets of the Windows build do not compile (see above)"
  status=1
fi

say "Release archive"
if cmake --build "$build" --target release >/dev/null; then
  zip=$(ls "$build"/TnUpdater-*-win32.zip)
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  for entry in TnUpdater.exe TnUpdater.ini README-release.md Update/; do
    grep -q "/$entry\$" <<<"$listing" || { echo "FAILED: $entry missing from $zip"; status=1; }
  done
  # The template must not carry a password.
  if python3 -c 'import sys, zipfile, re; z = zipfile.ZipFile(sys.argv[1]); ini = [n for n in z.namelist() if n.endswith("/TnUpdater.ini")][0]; sys.exit(0 if re.search(rb"(?m)^Password=\r?$", z.read(ini)) else 1)' "$zip"; then
    echo "release archive: $zip"
  else
    echo "FAILED: the settings template in $zip has a password"; status=1
  fi
else
  echo "FAILED: release archive"; status=1
fi

say "Reproducible exe"
# The program once more, in a fresh folder and from the sources reached by another path: the
# bytes must be the same, or the exe carries the time or the place of its build.
again=$work/again
mkdir "$again" && ln -s "$root" "$again/sources"
if cmake -S "$again/sources" --preset windows -B "$again/build" >/dev/null &&
  cmake --build "$again/build" -j"$jobs" --target TnUpdater >"$again/build.log" 2>&1; then
  if cmp "$build/src/startup/win32/TnUpdater.exe" "$again/build/src/startup/win32/TnUpdater.exe"; then
    echo "two builds of TnUpdater.exe: byte for byte the same"
  else
    echo "FAILED: two builds of TnUpdater.exe differ"
    status=1
  fi
else
  cat "$again/build.log"
  echo "FAILED: the second build of TnUpdater.exe"
  status=1
fi
rm -rf "$again"  # a whole build: not kept to the end

# The end-to-end run makes its front-ends with a Linux mkfrontend and checks the new front-end's
# indexes with a Linux jetdump: the Linux build's, brought up to date, where there is one, else
# both built here for the purpose.
linux=$root/build/linux
[ -f "$linux/build.ninja" ] || linux=$root/build/windows-host
say "Linux mkfrontend and jetdump for the end-to-end run ($linux)"
if [ ! -f "$linux/build.ninja" ]; then
  cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BUILD_TESTS=OFF \
    >/dev/null || exit 1
fi
cmake --build "$linux" -j"$jobs" --target mkfrontend jetdump >"$work/linux-tools.log" 2>&1 ||
  { cat "$work/linux-tools.log"; exit 1; }
mkfrontend=$linux/tools/mkfrontend/mkfrontend

export WINEARCH=win32 WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs them.
# No debugger either: a test program that crashes must end, failed, rather than wait in winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

say "Wine prefix (32-bit) in $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || { echo "FAILED: wineboot"; exit 1; }
wineserver -p  # stays up between the starts below
# Wine draws the windows' frames itself: there is no window manager on this display, and the
# screenshot should show the caption and the close box.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

# The ADO binding's success path reaches a SQLite file through Wine's OLE DB provider for ODBC,
# by a DSN of this run's own rather than the system's ODBC files. Wine's MSDASQL takes the DSN's
# name from "Data Source".
odbc=$work/odbc
mkdir -p "$odbc"
printf '[TnSysReg]\nDriver=%s\nDatabase=%s\n' "$sqlite_odbc" "$odbc/sysreg.sqlite" >"$odbc/odbc.ini"
: >"$odbc/odbcinst.ini"
export ODBCINI=$odbc/odbc.ini ODBCSYSINI=$odbc TN_ODBC_DSN=TnSysReg

say "Test programs under Wine"
# These must be there: a program that failed to build must not pass by being left out. The
# update's tests run here as Windows programs, over the Win32 file services.
for expected in win/win_tests update/update_tests; do
  [ -f "$build/tests/$expected.exe" ] || { echo "FAILED: $expected.exe was not built"; status=1; }
done
while IFS= read -r exe; do
  name=$(basename "$exe")
  # TN_TEST_REPORTS (set by the test command): a folder for each program's results, from which
  # the skipped tests are listed; given on Wine's Z: drive, or a Windows program takes the path
  # as relative.
  report=()
  [ -n "${TN_TEST_REPORTS:-}" ] && mkdir -p "$TN_TEST_REPORTS" &&
    report=("--gtest_output=xml:Z:$TN_TEST_REPORTS/${name%.exe}.xml")
  # From the program's own folder on Wine's Z: drive, so the shared test data's Unix path
  # reads as a path on the current drive; with a bound, so that a program that hangs fails
  # here instead of holding up the test command.
  run() { (cd "$(dirname "$exe")" && timeout 900 wine "./$name" --gtest_brief=1 "${report[@]}") \
    >"$work/$name.log" 2>&1; }
  ok=0
  run && ok=1
  # Wine's server now and then dies under a program (its clients then say "wine client error"):
  # that is Wine's failure, not the program's, and one more run on a fresh server tells them apart.
  if [ $ok -eq 0 ] && grep -q '^wine client error' "$work/$name.log"; then
    echo "note: Wine's server died under $name ($(grep -m1 '^wine client error' "$work/$name.log")); running it once more"
    wineserver -k 2>/dev/null; wineserver -w; wineserver -p
    run && ok=1
  fi
  if [ $ok -eq 1 ]; then
    echo "$name: passed"
    grep '^note:' "$work/$name.log"  # where a test stopped at a limit of Wine's
  else
    echo "$name: FAILED"
    cat "$work/$name.log"
    status=1
  fi
done < <(find "$build/tests" -name '*_tests.exe' | sort)

say "ADO values under a German and an English locale"
# Wine takes the user's locale from the host's: the binding must write the same values in both.
for locale in de_DE.UTF-8=, en_US.UTF-8=.; do
  name=${locale%=*}
  if (cd "$build/tests/win" && LC_ALL=$name TN_EXPECT_DECIMAL=${locale#*=} \
    wine ./win_tests.exe --gtest_filter='AdoTypedWrite.*' --gtest_brief=1) >"$work/ado-$name.log" 2>&1; then
    echo "win_tests.exe AdoTypedWrite under $name: passed"
  else
    echo "win_tests.exe AdoTypedWrite under $name: FAILED"
    cat "$work/ado-$name.log"
    status=1
  fi
done

say "The window at 144 DPI"
# The window's geometry and fonts once more at another DPI, which Wine takes from the registry
# when its server starts.
dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k; wineserver -w; wineserver -p
}
dpi 144
if (cd "$build/tests/win" && wine ./win_tests.exe --gtest_filter='Form1Window.*' --gtest_brief=1) \
  >"$work/dpi144.log" 2>&1; then
  echo "win_tests.exe Form1Window at 144 DPI: passed"
else
  echo "win_tests.exe Form1Window at 144 DPI: FAILED"
  cat "$work/dpi144.log"
  status=1
fi
dpi 96  # the end-to-end run clicks at 96 DPI positions

# Once as the host is set, once under a German locale, whose decimal comma Wine hands on to the
# program's number parsing (its screenshots beside the others, in artifacts/de_DE).
e2e() {  # artifacts folder, then an env's settings
  local artifacts=$1
  shift
  # tests/support: the end-to-end drivers' helpers.
  env "$@" PYTHONPATH="$root/tests/support" PYTHONDONTWRITEBYTECODE=1 \
    python3 "$root/tests/win/e2e_wine.py" \
    --program "$build/src/startup/win32/TnUpdater.exe" \
    --boxtext "$build/tests/win/boxtext.exe" \
    --mkfrontend "$mkfrontend" \
    --shared "$root/../shared" \
    --artifacts "$artifacts"
  case $? in
    0) ;;
    77) echo "end-to-end skipped" ;;
    *) status=1 ;;
  esac
}
say "End-to-end under Wine and Xvfb"
e2e "$build/artifacts"
say "End-to-end under Wine and Xvfb, German locale"
# Without the locale the C library (and Wine with it) would quietly run English.
if locale -a 2>/dev/null | grep -qix 'de_DE.utf-\{0,1\}8'; then
  e2e "$build/artifacts/de_DE" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
else
  echo "FAILED: no de_DE.UTF-8 locale: run scripts/install-deps.sh"
  status=1
fi
[ -f "$build/artifacts/windows-window.png" ] && echo "screenshot: $build/artifacts/windows-window.png"

exit $status
