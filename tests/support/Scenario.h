// The usual workstation for update tests, built on a Harness: both front-ends installed, the
// supplier and temporary databases in place, and a release with both front-ends, OPT.MDB and
// TNTMP.MDB, each part switchable. The checks compare what the update left with what was there.
#pragma once

#include <string>

#include "Backends.h"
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

// What the new front-end's row must hold: the release's row with every column the capture
// named set to the captured value; nothing when the release has no row.
Row Carried(const Row& release, const Row& captured);

// What a main update that failed before its replace must leave: the installed front-end as it
// was (oldBytes), no staging file, nothing in the backup folder (the backup takes its name just
// before the replace), the support databases untouched, no message.
void ExpectMainLeftAsItWas(Harness& h, const std::string& oldBytes);

// Makes the main front-end's replace fail as a file system that does it in two steps and breaks
// off between them: the installed name holds the release's file as it came (hidden and
// read-only, as from read-only media) or nothing.
void TearReplace(Harness& h, bool leaveReleaseFile);

}  // namespace tn::test
