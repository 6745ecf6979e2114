#!/usr/bin/env python3
"""Writes GeneralCodesData.cpp: the Jet 4 General sort order's code of every UTF-16 code unit.

    python3 lib/jet/make_general_codes.py ../shared/index-keys ../shared/index-keys-targeted \
        > lib/jet/GeneralCodesData.cpp
    python3 lib/jet/make_general_codes.py --check ../shared/index-keys \
        ../shared/index-keys-targeted lib/jet/GeneralCodesData.cpp

(--check compares the file with what the data gives: status 0 when the same, 1 when not, 77
when a folder is absent.)

The input is two folders of reference keys (`id,text_codepoints_hex,key_hex`). In the first,
gen-XXXX-YYYY.csv hold the key of every code point U+0001..U+FFFD on its own. A one-character
key is read as

    7f  PRIMARY  01  ACCENT  [01  CASE  01  KANA  [01  END]]  00

and the character's record taken from it:
  - ignored: the key is 7f 01 00 (nothing recorded);
  - end: no primary code, the character is recorded at the end (80 07 06 CODE);
  - mark: no primary code, only an accent weight (it adds to the preceding character's);
  - letter: primary code bytes and accent bytes (none when the accent is plain);
  - kana / small kana: a letter whose key carries the kana section (a0 for a small one).
U+0020 alone is stripped as a trailing space; its primary code is taken from the key of "a b"
in gen-multi-a.csv.

A mark of weight 1 or 2 looks ignored on its own (trailing accent bytes 00..02 are left out of
a key), so the multi-character strings settle those: the second folder's targeted-*.csv and
gen-multi-a.csv are encoded here as the engine encodes them (IndexTextJet4.cpp), and a
character ignored alone is taken for a mark of weight 1 or 2 when that weight, and not the
other or none, gives every string holding it its key. Every string must then get its key, or
the script fails.

Records follow each other in code-point order; runs of equal records, or of records whose last
two primary bytes count up by one (low byte 02..ff), are stored once. The output is a byte
array, run after run, that GeneralCodes.cpp reads:
  header  kind (bits 0-2) | counts-up (bit 3) | accent length (bits 4-5)
          | primary length - 1 (bits 6-7)
  count   one byte below 0x80, else two (high byte | 0x80, low byte)
  bytes   the primary bytes (letters and kana), then the accent bytes (letters, kana, marks) or
          the end code (end characters)
The runs cover U+0000..U+FFFF; the surrogates are ignored runs (they take their codes from a
formula in the encoder), U+0000 and U+FFFE/U+FFFF, which no reference key shows, unknown ones
(kind 6: the encoder refuses a text holding one).
"""
import csv
import glob
import os
import sys

IGNORED, END, MARK, LETTER, KANA, SMALL_KANA, UNKNOWN = range(7)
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
    # U+0000 and U+FFFE/U+FFFF have no reference key: the encoder refuses them. Surrogates
    # take their codes from a formula.
    return [codes.get(cp, (IGNORED if 0xD800 <= cp <= 0xDFFF else UNKNOWN, b"", b""))
            for cp in range(0x10000)]


def surrogate_code(u):
    if u < 0xDC00:
        v = 0xB002 + (u - 0xD800)
        return bytes([v >> 8, v & 0xFF])
    n = 1262 + (u - 0xDC00)
    return bytes([0xB0 + n // 254, 2 + n % 254])


def encode_key(records, units):
    """The key of a text as the engine gives it (the layout in IndexTextJet4.cpp)."""
    units = units[:255]
    while units and units[-1] == 0x20:
        units = units[:-1]
    key, accents, ends, kana = bytearray(b"\x7f"), bytearray(), bytearray(), []
    letters = filled = prefix = 0

    def fill():
        nonlocal filled
        if filled < letters:
            accents.extend(b"\x02" * (letters - filled))
            filled = letters

    for u in units:
        kind, primary, accent = ((LETTER, surrogate_code(u), b"\x3f") if 0xD800 <= u <= 0xDFFF
                                 else records[u])
        if kind == UNKNOWN:
            return None
        if kind == END:
            p = 0x8000 | (7 + 4 * (len(accents) + letters - filled - prefix))
            ends += bytes([p >> 8, p & 0xFF, 6]) + accent
        elif kind == MARK:
            fill()
            if accents:
                accents[-1] = (accents[-1] + accent[0]) & 0xFF
            else:
                accents.append(accent[0])
                prefix = 1
        elif kind != IGNORED:
            key += primary
            if accent:
                fill()
                accents += accent
                filled = letters + 1
            if kind != LETTER:
                kana.append(2 if kind == SMALL_KANA else 3)
            letters += 1
    key.append(1)
    while accents and accents[-1] <= 2:
        accents.pop()
    key += accents
    if kana or ends:
        key += b"\x01\x01"
        if kana:
            while kana and kana[-1] == 3:
                kana.pop()
            for at in range(0, len(kana), 3):
                b = 0x80
                for i, f in enumerate(kana[at:at + 3]):
                    b |= f << (4 - 2 * i)
                key.append(b)
            key += KANA_SUFFIX + (b"\xff" if ends else b"")
        if ends:
            key += b"\x01" + ends
    key.append(0)
    return bytes(key)


def units_of(cps):
    out = []
    for c in cps:
        out += [0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF)] if c > 0xFFFF else [c]
    return out


def strings(folder, targeted):
    paths = sorted(glob.glob(os.path.join(targeted, "targeted-*.csv")))
    paths.append(os.path.join(folder, "gen-multi-a.csv"))
    return [(units_of(cps), key) for path in paths for cps, key in read_csv(path)]


def find_marks(records, rows):
    """Gives the characters ignored alone that the strings show to be light marks their weight."""
    holding, marks = {}, {}
    for units, key in rows:
        for u in set(units):
            if u < 0xD800 or u > 0xDFFF:
                if records[u][0] == IGNORED:
                    holding.setdefault(u, []).append((units, key))
    # One character at a time, the weight under which most strings holding it get their key,
    # the others' as found so far; again until nothing changes (strings hold several).
    changed = True
    while changed:
        changed = False
        for u in sorted(holding):
            best, best_count = None, -1
            for weight in (None, 1, 2):
                records[u] = (MARK, b"", bytes([weight])) if weight else (IGNORED, b"", b"")
                count = sum(encode_key(records, units) == key for units, key in holding[u])
                if count > best_count:
                    best, best_count = weight, count
            records[u] = (MARK, b"", bytes([best])) if best else (IGNORED, b"", b"")
            changed = changed or best != marks.get(u)
            marks[u] = best
    wrong = [(units, key) for units, key in rows if encode_key(records, units) != key]
    if wrong:
        units, key = wrong[0]
        raise ValueError("%d strings do not get their key, the first: %s %s"
                         % (len(wrong), " ".join("%04X" % u for u in units), key.hex()))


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


def source(folder, targeted):
    records = table(folder)
    find_marks(records, strings(folder, targeted))
    run_list = runs(records)
    blob = encode(run_list)
    if decode(blob) != records:
        raise AssertionError("the blob does not give the records back")
    lines = [
        "// Generated by lib/jet/make_general_codes.py from the reference keys in",
        "// ../shared/index-keys (gen-XXXX-YYYY.csv, and gen-multi-a.csv for the space) and the",
        "// light marks the multi-character strings show (gen-multi-a.csv, targeted-*.csv):",
        "//   python3 lib/jet/make_general_codes.py ../shared/index-keys",
        "//       ../shared/index-keys-targeted >lib/jet/GeneralCodesData.cpp",
        "// Do not edit; the script's header describes the layout. %d runs, %d bytes."
        % (len(run_list), len(blob)),
        '#include "jet/GeneralCodes.h"',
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
    if len(argv) == 5 and argv[1] == "--check":
        if not os.path.isdir(argv[2]) or not os.path.isdir(argv[3]):
            # Missing data fails where the shared test data is expected, as the other tests do.
            required = os.environ.get("TN_SHARED_REQUIRED")
            shared = os.path.dirname(os.path.abspath(argv[2]))
            if (required != "0") if required else os.path.isdir(shared):
                print("test data missing: no reference keys at " + argv[2] + " or " + argv[3])
                return 1
            print("SKIPPED: no reference keys at " + argv[2] + " or " + argv[3])
            return 77
        with open(argv[4], encoding="utf-8") as f:
            same = f.read() == source(argv[2], argv[3])
        print("up to date" if same else argv[4] + " differs from what the reference data gives")
        return 0 if same else 1
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    sys.stdout.write(source(argv[1], argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
