// The calendar of the values (tn_values): Jet's day numbers (days since 1899-12-30, the fraction
// the time of day; before that day the sign is on the whole number only, so -1.25 is 1899-12-29
// 06:00) to calendar text and back, on the proleptic Gregorian calendar. Values.h includes it
// for its callers; jetdump shows its dates to the millisecond with CalendarText.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tn::jet {

// A day number as calendar text rounded to the millisecond ("YYYY-MM-DD HH:MM:SS[.mmm]"), for
// display: unlike ValueToText it may not read back to the same bits. Nothing for a day number
// outside the years 100..9999.
std::optional<std::string> CalendarText(double dayNumber);

// The day number of "YYYY-MM-DD", optionally followed by " HH:MM", ":SS" and ".mmm" (or 'T'
// for the space), computed the way Jet computes it; nothing when the text is not such a date
// of the years 100..9999.
std::optional<double> ParseDateText(std::string_view text);

}  // namespace tn::jet
