#include "jet/GeneralCodes.h"

#include <algorithm>
#include <vector>

namespace tn::jet::general {

namespace {

struct Run {
  char32_t first = 0;  // the run's first code unit
  std::size_t at = 0;  // its header's offset in kRuns
};

// Where each run starts, found once: the table is read in place, without a copy of its codes.
std::vector<Run> IndexRuns() {
  std::vector<Run> runs;
  char32_t next = 0;
  for (std::size_t at = 0; at < kRunsSize;) {
    runs.push_back({next, at});
    const std::uint8_t h = kRuns[at++];
    std::size_t count = kRuns[at++];
    if (count & 0x80) count = (count & 0x7F) << 8 | kRuns[at++];
    const auto kind = static_cast<Kind>(h & 7);
    const bool hasPrimary = kind == Kind::Letter || kind == Kind::Kana || kind == Kind::SmallKana;
    at += (hasPrimary ? (h >> 6) + 1 : 0) + (h >> 4 & 3);
    next += static_cast<char32_t>(count);
  }
  return runs;
}

}  // namespace

Code CodeOf(char16_t unit) {
  static const std::vector<Run> runs = IndexRuns();
  const auto it = std::upper_bound(runs.begin(), runs.end(), static_cast<char32_t>(unit),
                                   [](char32_t u, const Run& r) { return u < r.first; });
  if (it == runs.begin() || (unit >= 0xD800 && unit <= 0xDFFF)) return {};
  const Run& run = *(it - 1);
  std::size_t at = run.at;
  const std::uint8_t h = kRuns[at++];
  if (kRuns[at++] & 0x80) ++at;
  Code c;
  c.kind = static_cast<Kind>(h & 7);
  if (c.kind == Kind::Letter || c.kind == Kind::Kana || c.kind == Kind::SmallKana)
    c.primaryLength = static_cast<std::uint8_t>((h >> 6) + 1);
  c.accentLength = h >> 4 & 3;
  std::copy_n(kRuns + at, c.primaryLength, c.primary.begin());
  std::copy_n(kRuns + at + c.primaryLength, c.accentLength, c.accent.begin());
  // A run that counts up: the last two primary bytes are a number whose low byte runs 02..ff.
  const unsigned step = unit - run.first;
  if ((h & 8) && step) {
    if (c.primaryLength == 1) {
      c.primary[0] = static_cast<std::uint8_t>(c.primary[0] + step);
    } else {
      std::uint8_t& hi = c.primary[c.primaryLength - 2];
      std::uint8_t& lo = c.primary[c.primaryLength - 1];
      const unsigned v = hi * 254u + (lo - 2u) + step;
      hi = static_cast<std::uint8_t>(v / 254);
      lo = static_cast<std::uint8_t>(v % 254 + 2);
    }
  }
  return c;
}

}  // namespace tn::jet::general
