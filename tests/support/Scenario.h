// The usual workstation for update tests, built on a Harness: both front-ends installed, the
// supplier and temporary databases in place, and a release with both front-ends, OPT.MDB and
// TNTMP.MDB, each part switchable. The checks compare what the update left with what was there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "Backends.h"
#include "FixtureRows.h"
#include "Harness.h"

namespace tn::test {

struct Scenario {
  bool installedRow = true;  // the installed Sys_Reg has its row
  bool releaseRow = true;    // the release's Sys_Reg has its row
  bool oldOpt = true;        // C:\Trellan\Supplier\OPT.MDB in place
  bool oldTemp = true;       // C:\Trellan\TNTMP.MDB in place
  bool releaseTemp = true;   // the release carries TNTMP.MDB
  Table installed = InstalledTable();
  Table release = ReleaseTable();
};

// Support database contents, told apart by their bytes.
inline constexpr const char* kOldOpt = "old supplier database";
inline constexpr const char* kNewOpt = "new supplier database from the release";
inline constexpr const char* kOldTemp = "old temporary database";
inline constexpr const char* kNewTemp = "new temporary database from the release";

void Build(Harness& h, const Scenario& s);

// The rows of the usual tables (InstalledTable, ReleaseTable), as every backend reads them back:
// the fixtures' rows (FixtureRows.h) with ProxyHost, the tables' one Null where installed, after
// the release's ReleaseChannel. The release's row as it ships, and the new front-end's row once
// the installed one was carried into it.
inline const Fields kReleaseRow = Inserted(kReleaseFixtureRow, 1, {"ProxyHost", "proxy.local"});
inline const Fields kCarriedRow = Inserted(kCarriedFixtureRow, 1, {"ProxyHost", std::nullopt});

// Text1 after the capture of the usual installed row: a column a line, Null listed empty.
inline constexpr const char* kInstalledListing =
    "CompanyName   Harbour View Dental Clinic\r\n"
    "LicenceKey   TRL-4821-99XQ-0007\r\n"
    "StationNo   3\r\n"
    "SeatCount   12\r\n"
    "Registered   True\r\n"
    "InstallDate   2019-03-14 09:30:15\r\n"
    "MonthlyFee   149.95\r\n"
    "TaxRate   0.15\r\n"
    "DataPath   \\\\SERVER01\\TrellanData\\TrellanBE.mdb\r\n"
    "Notes   Installed by the practice manager.\r\nSecond workstation at reception.\r\n"
    "ProxyHost   \r\n";

// The name of a case of a table run on each backend (a (backend, case) parameter): BACKEND_CASE.
struct BackendCaseName {
  template <class Case>
  std::string operator()(
      const ::testing::TestParamInfo<std::tuple<std::string, Case>>& info) const {
    return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
  }
};

// The support database at windowsPath holds bytes, or is not there (nullptr).
void ExpectSupport(Harness& h, const char* windowsPath, const char* bytes);

// What a main update that failed before its replace must leave: the installed front-end as it
// was (oldBytes), no staging file, nothing in the backup folder (the backup takes its name just
// before the replace), the support databases untouched, no message.
void ExpectMainLeftAsItWas(Harness& h, const std::string& oldBytes);

// Makes the main front-end's replace fail as a file system that does it in two steps and breaks
// off between them: the installed name holds the release's file as it came (hidden and
// read-only, as from read-only media) or nothing.
void TearReplace(Harness& h, bool leaveReleaseFile);

}  // namespace tn::test
