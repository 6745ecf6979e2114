// The Sys_Reg rows of the front-end fixtures (../shared/fixtures), written out as their README
// gives them and as the engine reads them: installed.mdb's, release.mdb's, and installed.mdb's
// carried into release.mdb (the release's column order, its own ReleaseChannel kept); and the
// small edits a test's case makes to one of them. Header-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "Recordsets.h"

namespace tn::test {

// Inline, so that a test file's own case tables may start from them while static objects are
// initialised.
inline const Fields kInstalledFixtureRow = {
    {"CompanyName", "Harbour View Dental Clinic"},
    {"LicenceKey", "TRL-4821-99XQ-0007"},
    {"StationNo", "3"},
    {"SeatCount", "12"},
    {"Registered", "True"},
    {"InstallDate", "2019-03-14 09:30:15"},
    {"MonthlyFee", "149.95"},
    {"TaxRate", "0.15"},
    {"DataPath", "\\\\SERVER01\\TrellanData\\TrellanBE.mdb"},
    {"Notes", "Installed by the practice manager.\r\nSecond workstation at reception."},
};

inline const Fields kReleaseFixtureRow = {
    {"ReleaseChannel", "stable"},
    {"Notes", ""},
    {"DataPath", "C:\\Trellan\\TrellanBE.mdb"},
    {"TaxRate", "0.1"},
    {"MonthlyFee", "0"},
    {"InstallDate", "2017-10-04 00:00:00"},
    {"Registered", "False"},
    {"SeatCount", "1"},
    {"StationNo", "1"},
    {"LicenceKey", "DEMO"},
    {"CompanyName", "Demo Company"},
};

inline const Fields kCarriedFixtureRow = {
    {"ReleaseChannel", "stable"},
    {"Notes", "Installed by the practice manager.\r\nSecond workstation at reception."},
    {"DataPath", "\\\\SERVER01\\TrellanData\\TrellanBE.mdb"},
    {"TaxRate", "0.15"},
    {"MonthlyFee", "149.95"},
    {"InstallDate", "2019-03-14 09:30:15"},
    {"Registered", "True"},
    {"SeatCount", "12"},
    {"StationNo", "3"},
    {"LicenceKey", "TRL-4821-99XQ-0007"},
    {"CompanyName", "Harbour View Dental Clinic"},
};

namespace rows_detail {
inline Fields::iterator Find(Fields& row, const std::string& name) {
  const auto at =
      std::find_if(row.begin(), row.end(), [&](const auto& field) { return field.first == name; });
  if (at == row.end()) throw std::invalid_argument("no column " + name + " in the expected row");
  return at;
}
}  // namespace rows_detail

// row with the named columns' values replaced; a name the row lacks is a mistake of the test.
inline Fields Changed(Fields row, const Fields& changes) {
  for (const auto& [name, value] : changes) rows_detail::Find(row, name)->second = value;
  return row;
}

// row without the named columns.
inline Fields Without(Fields row, std::initializer_list<std::string> names) {
  for (const auto& name : names) row.erase(rows_detail::Find(row, name));
  return row;
}

// row with field inserted before the column at position at.
inline Fields Inserted(Fields row, std::size_t at, Fields::value_type field) {
  row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), std::move(field));
  return row;
}

}  // namespace tn::test
