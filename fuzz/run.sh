#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each
# for its share of a bounded time, from a seeded corpus:
#   fuzz/run.sh [SECONDS [TARGET...]]    SECONDS in all (default 150), every target by default
#
# Seeds: front-ends mkfrontend makes (both formats, every column type, with and without a
# password, long memos, bulk tables before Sys_Reg, keys, no row), the Jet samples and
# fixtures in ../shared where it is there, and for the text targets a few texts of each kind.
# fuzz/regressions holds inputs that once found a fault, run first every time. The corpus each
# target grows is kept in build/fuzz/corpus/TARGET; a crash, leak or timeout
# leaves its input in build/fuzz/artifacts/TARGET/, and the run fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-150}
shift $(($# > 0 ? 1 : 0))
# Each target and its share of the time, in percent.
all=(jet_fuzzer:35 sysreg_fuzzer:35 textkey_fuzzer:10 settings_fuzzer:10 connstr_fuzzer:10)
wanted=("$@")

build=$root/build/fuzz
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j"${TN_JOBS:-$(nproc)}" --target mkfrontend \
  $(for t in "${all[@]}"; do echo "${t%%:*}"; done) || exit 1

seeds=$build/seeds
mk=$build/tools/mkfrontend/mkfrontend
# The files' password: the fixtures' own, which the targets try.
pw=7391

make_front_ends() {
  local out=$seeds/jet
  rm -rf "$out"
  mkdir -p "$out"
  local every=(--column Flag:bool=True --column Small:byte=200 --column Station:int=-5
    --column Seats:long=-123456 --column Fee:currency=-12.3456 --column Ratio:single=1.5
    --column Rate:double=0.125 --column "Installed:datetime=2001-02-03 04:05:06"
    --column "Company:text:40=Zoë's Café" --column "Plain:text:40:u=Ünïcode"
    --column "Notes:memo=line one" --column Picture:ole=deadbeef
    --column "Replica:guid={01234567-89AB-CDEF-0123-456789ABCDEF}" --column Missing:text)
  local memo ole
  memo=$(head -c 9000 /dev/zero | tr '\0' 'm')
  ole=$(head -c 6000 /dev/zero | tr '\0' 'a')
  local v
  for v in jet3 jet4; do
    local decimal=()
    [ $v = jet4 ] && decimal=(--column Amount:decimal:10.3=-1234.567)
    "$mk" --$v "${every[@]}" "${decimal[@]}" "$out/$v-every-type.mdb"
    "$mk" --$v --password $pw "${every[@]}" "${decimal[@]}" "$out/$v-every-type-password.mdb"
    "$mk" --$v --password $pw --column Id:long=7 --column "Notes:memo=$memo" \
      --column "Blob:ole=$ole" --column Tail:text:10=end "$out/$v-long-memo.mdb"
    "$mk" --$v --password $pw --preset trellan-release "$out/$v-release.mdb"
    "$mk" --$v --password $pw --preset trellan-installed "$out/$v-installed.mdb"
    "$mk" --$v --password $pw --preset trellan-release --primary-key StationNo \
      "$out/$v-release-key-number.mdb"
    "$mk" --$v --column "Code:text:20=Station 12 West" --column Seats:long=4 \
      --primary-key Code "$out/$v-key-text.mdb"
    "$mk" --$v --password $pw --preset trellan-release --no-row "$out/$v-no-row.mdb"
  done
  for v in jet3 jet4; do
    "$mk" --$v --password $pw --preset trellan-release --bulk-kb 96 "$out/$v-bulk-first.mdb"
  done
}

make_texts() {
  local out=$seeds/textkey i=0 t
  rm -rf "$out"
  mkdir -p "$out"
  for t in "Harbour View 12" "Riverside Family Practice" "Café" "AAÀAA" "Zoë's Café" \
    "TRL-5310-22KD-0014" "line one"$'\r\n'"line two" "_x_" "日本" "9é" "€" "Æble Ø"; do
    printf '%s' "$t" >"$out/$((i += 1))"
  done

  out=$seeds/settings
  rm -rf "$out"
  mkdir -p "$out"
  cp packaging/TnUpdater.ini "$out/release-template.ini"
  printf '\xEF\xBB\xBF[Database]\r\nPassword=7391\r\nEngine=Builtin\r\n\r\n[Drives]\r\nC=/srv/c\r\nd = /mnt/d \r\n' \
    >"$out/bom-crlf.ini"
  printf '; comment\n# other\n[DATABASE]\nPASSWORD = two words \n[drives]\nCD=/x\n1=/y\n' \
    >"$out/case-and-odd-keys.ini"
  # As Notepad saves it in "Unicode" (UTF-16 with its byte order mark), in "Unicode big endian",
  # and in ANSI with a password outside ASCII.
  printf '[Database]\r\nPassword=K\xC3\xA4se\r\nEngine=builtin\r\n[Drives]\r\nC=/srv/c\r\n' |
    iconv -f UTF-8 -t UTF-16 >"$out/utf16.ini"
  printf '\xFE\xFF' >"$out/utf16be.ini"
  printf '[Database]\r\nPassword=K\xC3\xA4se\r\n' | iconv -f UTF-8 -t UTF-16BE >>"$out/utf16be.ini"
  printf '[Database]\r\nPassword=K\xE4se\x80\r\n' >"$out/ansi.ini"

  out=$seeds/connstr
  rm -rf "$out"
  mkdir -p "$out"
  printf '%s' 'Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\Trellan\Trellan.mde;Jet OLEDB:Database Password=7391;Persist Security Info=False' \
    >"$out/program.txt"
  printf '%s' "provider = 'Microsoft.Jet.OLEDB.4.0' ; Data Source=\"C:\\a;b=\"\"c\"\".mdb\";;Jet OLEDB:Database Password='p''w'" \
    >"$out/quoted.txt"
}

echo "--- seeds"
make_front_ends || { echo "FAILED: mkfrontend could not make the seed front-ends"; exit 1; }
make_texts
shared=()
for d in ../shared/jet-samples/jet3 ../shared/jet-samples/jet4 ../shared/fixtures; do
  [ -d "$d" ] && shared+=("$d")
done
if [ ${#shared[@]} -gt 0 ]; then
  echo "seeds: $(ls "$seeds/jet" | wc -l) front-ends from mkfrontend, and ${shared[*]}"
else
  echo "seeds: $(ls "$seeds/jet" | wc -l) front-ends from mkfrontend (no ../shared here)"
fi

status=0
summary=()
for entry in "${all[@]}"; do
  target=${entry%%:*}
  share=${entry##*:}
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$target"; then
    continue
  fi
  time=$((seconds * share / 100))
  [ "$time" -ge 1 ] || time=1
  case $target in
    jet_fuzzer | sysreg_fuzzer) inputs=("$seeds/jet" fuzz/regressions "${shared[@]}") max_len=300000 ;;
    textkey_fuzzer) inputs=("$seeds/textkey") max_len=1024 ;;
    settings_fuzzer) inputs=("$seeds/settings") max_len=4096 ;;
    connstr_fuzzer) inputs=("$seeds/connstr") max_len=4096 ;;
  esac
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  echo "--- $target for ${time}s"
  log=$build/$target.log
  # New inputs go into the target's own corpus; the seeds are only read.
  "$build/fuzz/$target" -max_total_time="$time" -max_len=$max_len -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "${inputs[@]}" >"$log" 2>&1
  rc=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log"
  figures=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9/]+[a-zA-Z]*')
  if [ $rc -ne 0 ]; then
    status=1
    tail -60 "$log"
    echo "FAILED: $target (its input: $(ls -t "$artifacts" | head -1 | sed "s|^|$artifacts/|"))"
    summary+=("$target FAILED")
  else
    summary+=("$target ${time}s ${figures:-(no figures)}")
  fi
done

echo "--- fuzzing"
printf '  %s\n' "${summary[@]}"
exit $status
