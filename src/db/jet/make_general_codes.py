#!/usr/bin/env python3
"""Writes GeneralCodesData.cpp: the Jet 4 General sort order's code of every UTF-16 code unit.

    python3 src/db/jet/make_general_codes.py ../shared/index-keys > src/db/jet/GeneralCodesData.cpp
    python3 src/db/jet/make_general_codes.py --check ../shared/index-keys src/db/jet/GeneralCodesData.cpp

(--check compares the file with what the data gives: status 0 when the same, 1 when not, 77
when the folder is absent.)

The input is the folder of reference keys: gen-XXXX-YYYY.csv hold the key of every code point
U+0001..U+FFFD on its own (`id,text_codepoints_hex,key_hex`). A one-character key is read as

    7f  PRIMARY  01  ACCENT  [01  CASE  01  KANA  [01  END]]  00

and the character's record taken from it:
  - ignored: the key is 7f 01 00 (nothing recorded);
  - end: no primary code, the character is recorded at the end (80 07 06 CODE);
  - mark: no primary code, only an accent weight (it adds to the preceding character's);
  - letter: primary code bytes and accent bytes (none when the accent is plain);
  - kana / small kana: a letter whose key carries the kana section (a0 for a small one).
U+0020 alone is stripped as a trailing space; its primary code is taken from the key of "a b"
in gen-multi-a.csv.

Records follow each other in code-point order; runs of equal records, or of records whose last
two primary bytes count up by one (low byte 02..ff), are stored once. The output is a byte
array, run after run, that GeneralCodes.cpp reads:
  header  kind (bits 0-2) | counts-up (bit 3) | accent length (bits 4-5)
          | primary length - 1 (bits 6-7)
  count   one byte below 0x80, else two (high byte | 0x80, low byte)
  bytes   the primary bytes (letters and kana), then the accent bytes (letters, kana, marks) or
          the end code (end characters)
The runs cover U+0000..U+FFFF; U+0000, the surrogates and U+FFFE/U+FFFF are ignored runs
(surrogates take their codes from a formula in the encoder).
"""
import csv
import glob
import os
import sys

IGNORED, END, MARK, LETTER, KANA, SMALL_KANA = range(6)
KANA_SUFFIX = bytes.fromhex("ff0280ff80")


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        next(rows)
        for _, cps, key in rows:
            yield [int(c, 16) for c in cps.split()], bytes.fromhex(key)


def record(key):
    """(kind, primary, accent) of a one-character key."""
    if key[0] != 0x7F or key[-1] != 0:
        raise ValueError("key without its start flag or end: " + key.hex())
    parts = key[1:-1].split(b"\x01")
    primary, accent = parts[0], parts[1] if len(parts) > 1 else b""
    if len(parts) == 5:
        end = parts[4]
        if primary or accent or any(parts[2:4]) or end[:3] != b"\x80\x07\x06" or len(end) != 4:
            raise ValueError("unexpected end record: " + key.hex())
        return (END, b"", end[3:])
    if len(parts) == 4:
        if parts[2] or not parts[3].endswith(KANA_SUFFIX) or parts[3][:-5] not in (b"", b"\xa0"):
            raise ValueError("unexpected kana record: " + key.hex())
        return (SMALL_KANA if parts[3][:-5] else KANA, primary, accent)
    if len(parts) != 2 or len(primary) > 4 or len(accent) > 2:
        raise ValueError("unexpected key: " + key.hex())
    if not primary:
        if not accent:
            return (IGNORED, b"", b"")
        if len(accent) != 1:
            raise ValueError("unexpected mark: " + key.hex())
        return (MARK, b"", accent)
    return (LETTER, primary, accent)


def counts_up(a, b):
    """True when record b is record a with its primary code one higher."""
    if a[0] != b[0] or a[2] != b[2] or len(a[1]) != len(b[1]) or a[0] not in (LETTER, KANA, SMALL_KANA):
        return False
    if len(a[1]) == 1:
        return b[1][0] == a[1][0] + 1
    if a[1][:-2] != b[1][:-2]:
        return False
    hi, lo = a[1][-2], a[1][-1] + 1
    if lo > 0xFF:
        hi, lo = hi + 1, 2
    return (hi, lo) == (b[1][-2], b[1][-1])


def table(folder):
    codes = {}
    for path in sorted(glob.glob(os.path.join(folder, "gen-[0-9A-F]*-*.csv"))):
        for cps, key in read_csv(path):
            if len(cps) != 1:
                raise ValueError(path + ": a row of more than one character")
            codes[cps[0]] = record(key)
    for cps, key in read_csv(os.path.join(folder, "gen-multi-a.csv")):
        if cps == [0x61, 0x20, 0x62]:
            if key[:2] != b"\x7f\x4a" or key[3:] != b"\x4c\x01\x00":
                raise ValueError("unexpected key of 'a b': " + key.hex())
            codes[0x20] = (LETTER, key[2:3], b"")
    expected = set(range(1, 0xD800)) | set(range(0xE000, 0xFFFE))
    if set(codes) != expected:
        raise ValueError("the reference files do not hold every code point U+0001..U+FFFD")
    return [codes.get(cp, (IGNORED, b"", b"")) for cp in range(0x10000)]


def runs(records):
    out = []
    cp = 0
    while cp < len(records):
        n, up = 1, cp + 1 < len(records) and counts_up(records[cp], records[cp + 1])
        while cp + n < len(records) and n < 0x7FFF:
            prev, cur = records[cp + n - 1], records[cp + n]
            if not (counts_up(prev, cur) if up else cur == prev):
                break
            n += 1
        out.append((records[cp], up, n))
        cp += n
    return out


def encode(run_list):
    blob = bytearray()
    for (kind, primary, accent), up, n in run_list:
        length = len(primary) - 1 if primary else 0
        blob.append(kind | up << 3 | len(accent) << 4 | length << 6)
        blob += bytes([n]) if n < 0x80 else bytes([0x80 | n >> 8, n & 0xFF])
        blob += primary + accent
    return bytes(blob)


def decode(blob):
    """The records back from the blob, as the C++ reader takes them apart."""
    records, at = [], 0
    while at < len(blob):
        h = blob[at]
        kind, up, alen, plen = h & 7, h >> 3 & 1, h >> 4 & 3, (h >> 6) + 1
        at += 1
        n = blob[at]
        at += 1
        if n & 0x80:
            n = (n & 0x7F) << 8 | blob[at]
            at += 1
        if kind not in (LETTER, KANA, SMALL_KANA):
            plen = 0
        primary = blob[at:at + plen]
        at += plen
        accent = blob[at:at + alen]
        at += alen
        for k in range(n):
            p = bytearray(primary)
            if up and len(p) == 1:
                p[0] += k
            elif up:
                v = (p[-2] * 254 + p[-1] - 2) + k
                p[-2], p[-1] = v // 254, v % 254 + 2
            records.append((kind, bytes(p), accent))
    return records


def source(folder):
    records = table(folder)
    run_list = runs(records)
    blob = encode(run_list)
    if decode(blob) != records:
        raise AssertionError("the blob does not give the records back")
    lines = [
        "// Generated by src/db/jet/make_general_codes.py from the reference keys in",
        "// ../shared/index-keys (gen-XXXX-YYYY.csv, and gen-multi-a.csv for the space):",
        "//   python3 src/db/jet/make_general_codes.py ../shared/index-keys >src/db/jet/GeneralCodesData.cpp",
        "// Do not edit; the script's header describes the layout. %d runs, %d bytes."
        % (len(run_list), len(blob)),
        '#include "db/jet/GeneralCodes.h"',
        "",
        "namespace tn::jet::general {",
        "",
        "extern const std::uint8_t kRuns[] = {",
    ]
    for i in range(0, len(blob), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in blob[i:i + 16]) + ",")
    lines += ["};", "extern const std::size_t kRunsSize = sizeof(kRuns);", "",
              "}  // namespace tn::jet::general", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) == 4 and argv[1] == "--check":
        if not os.path.isdir(argv[2]):
            # Missing data fails where the shared test data is expected, as the other tests do.
            required = os.environ.get("TN_SHARED_REQUIRED")
            shared = os.path.dirname(os.path.abspath(argv[2]))
            if (required != "0") if required else os.path.isdir(shared):
                print("test data missing: no reference keys at " + argv[2])
                return 1
            print("SKIPPED: no reference keys at " + argv[2])
            return 77
        with open(argv[3], encoding="utf-8") as f:
            same = f.read() == source(argv[2])
        print("up to date" if same else argv[3] + " differs from what the reference data gives")
        return 0 if same else 1
    if len(argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    sys.stdout.write(source(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
