// The main update on a workstation whose installed front-end's Sys_Reg key is carried over: kana
// (checked against the engine's own key first), a sort order it has no codes for, an accent
// Jet 3 keys it has no place for (both carried as they are). The new front-end's index holds the
// installed entry's key byte for byte, its row the installed values, and mdb-export reads it.
#include <gtest/gtest.h>

#include "Command.h"
#include "IndexPatch.h"
#include "MdbTools.h"
#include "Presets.h"
#include "Scenario.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::test {
namespace {

using jet::JetVersion;

struct KeyCase {
  const char* name;
  JetVersion version;
  const char* key;                         // the primary key's column in both files
  const char* value;                       // its installed value as written
  const char* read;                        // as it reads back once changed in place (or value)
  bool foreignKey;                         // the installed entry holds another writer's bytes
  std::optional<std::uint16_t> sortOrder;  // of the key column in both files
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// ガギグ, precomposed; and カ with the combining voiced mark U+3099.
const KeyCase kKeyCases[] = {
    {"KanaCheckedAndCarried",
     JetVersion::Jet4,
     "LicenceKey",
     "\xE3\x82\xAC\xE3\x82\xAE\xE3\x82\xB0 07",
     nullptr,
     false,
     {}},
    {"DecomposedKanaUnknownSortOrder", JetVersion::Jet4, "CompanyName",
     "\xE3\x82\xAB\xE3\x82\x99\xE3\x82\xAD\xE3\x82\x99 K\xC3\xB6ln", nullptr, false, 1034},
    {"Jet3AccentAfterDigit", JetVersion::Jet3, "LicenceKey", "TRL 9e", "TRL 9\xC3\xA9", false, {}},
};

// mkfrontend's installed row (Presets.cpp) carried into its release's table, the key column aside.
const Fields kPresetCarried = {
    {"ReleaseChannel", "stable"},
    {"CompanyName", "Riverside Family Practice"},
    {"LicenceKey", "TRL-5310-22KD-0014"},
    {"StationNo", "2"},
    {"SeatCount", "8"},
    {"Registered", "True"},
    {"InstallDate", "2020-06-01 08:15:00"},
    {"MonthlyFee", "89.5"},
    {"TaxRate", "0.125"},
    {"DataPath", "\\\\FILESRV\\Trellan\\TrellanBE.mdb"},
    {"Notes", "Installed by the office manager.\r\nSecond seat at the front desk."},
};

class KeyCarryTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCarryTest, MainUpdateCarriesTheInstalledKey) {
  const KeyCase& c = GetParam();
  auto backend = MakeJetBackend(c.version == JetVersion::Jet3);
  Harness h(*backend);
  auto make = [&](jet::create::FrontEndRequest request, const std::string& windowsPath) {
    request.password = h.password;
    request.primaryKey = c.key;
    const auto file = h.ws.HostPath(windowsPath);
    jet::create::WriteFrontEnd(request, file.string());
    if (c.sortOrder) SetSortOrder(file, h.password, "Sys_Reg", c.key, *c.sortOrder);
    return file;
  };
  auto installedRequest = jet::create::TrellanInstalled(c.version);
  for (std::size_t i = 0; i < installedRequest.columns.size(); ++i)
    if (installedRequest.columns[i].name == c.key) (*installedRequest.row)[i] = c.value;
  const auto installed = make(installedRequest, paths::Main);
  if (c.foreignKey)
    ChangeRowEntries(installed, h.password, "Sys_Reg", [](jet::Bytes& entry) {
      entry.insert(entry.end() - 4, {0x21, 0x12});
    });
  if (c.read) ReplaceBytes(installed, "TRL 9e", "TRL 9\xE9");
  const std::string release = paths::Release(h.ws, "Trellan.mde");
  make(jet::create::TrellanRelease(c.version), release);
  make(jet::create::TrellanRelease(c.version), paths::Release(h.ws, "TrellanNWClient.mde"));
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
  h.ws.Put(paths::Opt, kOldOpt);
  const auto installedKeys = RowEntryKeys(installed, h.password, "Sys_Reg");

  const auto ended = h.Click(true);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;
  EXPECT_EQ(RowEntryKeys(installed, h.password, "Sys_Reg"), installedKeys);
  const std::string expected = c.read ? c.read : c.value;
  EXPECT_EQ(h.RowOf(paths::Main).fields, Changed(kPresetCarried, {{c.key, expected}}));
  if (HaveMdbTools()) {
    EXPECT_EQ(MdbExport(installed, "Sys_Reg").Column(c.key).at(0), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyCarryTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tn::test
