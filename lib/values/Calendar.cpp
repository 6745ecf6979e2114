#include "values/Calendar.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace tn::jet {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (era-based arithmetic).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

const long kJetEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(long y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(long y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Jet's day number of a calendar date and time, computed the way Jet computes it.
double DateValue(long year, unsigned month, unsigned day, unsigned h, unsigned mi, unsigned s,
                 unsigned ms) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day) - kJetEpoch);
  const unsigned secs = h * 3600 + mi * 60 + s;
  const double t = ms == 0 ? secs / 86400.0 : (secs * 1000.0 + ms) / 86400000.0;
  return days >= 0 ? days + t : days - t;
}

}  // namespace

std::optional<double> ParseDateText(std::string_view s) {
  unsigned mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  long y = 0;
  auto num = [&](std::size_t& i, std::size_t width, auto& out) {
    if (i + width > s.size()) return false;
    unsigned v = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = static_cast<std::remove_reference_t<decltype(out)>>(v);
    i += width;
    return true;
  };
  auto lit = [&](std::size_t& i, char c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  };
  std::size_t i = 0;
  if (!num(i, 4, y) || !lit(i, '-') || !num(i, 2, mo) || !lit(i, '-') || !num(i, 2, d))
    return std::nullopt;
  if (i < s.size()) {
    if (!(lit(i, ' ') || lit(i, 'T'))) return std::nullopt;
    if (!num(i, 2, h) || !lit(i, ':') || !num(i, 2, mi)) return std::nullopt;
    if (lit(i, ':') && !num(i, 2, sec)) return std::nullopt;
    if (lit(i, '.') && !num(i, 3, ms)) return std::nullopt;
    if (i != s.size()) return std::nullopt;
  }
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
      sec > 59)
    return std::nullopt;
  return DateValue(y, mo, d, h, mi, sec, ms);
}

std::optional<std::string> CalendarText(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 3e6) return std::nullopt;
  double whole = std::trunc(v);
  long long ms = std::llround(std::fabs(v - whole) * 86400000.0);
  if (ms >= 86400000) ms -= 86400000, whole += (v < 0 ? -1 : 1);
  long y;
  unsigned m, d;
  CivilFromDays(static_cast<long>(whole) + kJetEpoch, y, m, d);
  if (y < 100 || y > 9999) return std::nullopt;
  const long long secs = ms / 1000;
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u %02lld:%02lld:%02lld", y, m, d,
                        secs / 3600, secs / 60 % 60, secs % 60);
  if (ms % 1000) n += std::snprintf(buf + n, sizeof buf - n, ".%03lld", ms % 1000);
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace tn::jet
