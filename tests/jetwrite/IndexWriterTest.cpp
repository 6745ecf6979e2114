// Index maintenance through the Recordset interface, as the program writes: an indexed column's
// value changes, the index follows; what cannot be done is refused with the file unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "Command.h"
#include "Connections.h"
#include "EngineRows.h"
#include "Files.h"
#include "IndexPatch.h"
#include "MdbTools.h"
#include "PlatformFiles.h"
#include "Presets.h"
#include "Recordsets.h"
#include "ScopedDrive.h"
#include "SharedData.h"
#include "jet/IndexCheck.h"
#include "jet/IndexKey.h"
#include "jet/IndexPages.h"
#include "jet/IndexWriter.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::test {
namespace {

using jet::ColumnType;
using jet::JetVersion;

// Opens Sys_Reg (or another table) of C:\<name> through the provider, sets the values, updates.
void WriteThroughRecordset(const std::string& name, const std::string& password,
                           const std::string& table,
                           const std::vector<std::pair<std::string, db::FieldValue>>& values) {
  auto provider = jet::MakeProvider(test::PlatformFiles());
  WriteFirstRow(*provider, JetConnection("C:\\" + name, password), table, values);
}

// One change of indexed values through the Recordset interface, on a file made here (the
// Trellan preset with a primary key) or a copy of an Access sample, and what must come of it:
// written, with every index of the table checked and the row's entries holding the new keys,
// or refused with its reason and the file unchanged.
struct WriteCase {
  std::string name;
  JetVersion version;
  std::string sample;  // a jet-samples file; empty: the preset with primaryKey on `key`
  std::string table;   // the sample's table (Sys_Reg for the preset)
  std::string key;     // the preset's primary key column
  std::optional<std::string> first;  // the key column's value to begin with, else the preset's
  std::vector<std::pair<std::string, db::FieldValue>> values;  // set on the first row
  std::string refused;  // empty: written; else part of the refusal's description
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kMemo(3000, 'n');  // moves the row's memo out of line at the same time

std::vector<WriteCase> WriteCases() {
  const auto J4 = JetVersion::Jet4, J3 = JetVersion::Jet3;
  std::vector<WriteCase> c;
  // Keys that grow, shrink, and take every kind of text character, and the other key types.
  for (JetVersion v : {J4, J3}) {
    const std::string tag = FormatName(v);
    auto add = [&](const std::string& name, const std::string& key,
                   std::optional<std::string> first, const std::string& value) {
      c.push_back({tag + name, v, "", "Sys_Reg", key, first, {{key, value}}, ""});
    };
    add("TextGrows", "CompanyName", "B", "Main 7 North Wing Reception");
    c.back().values.push_back({"Notes", kMemo});
    add("TextShrinks", "CompanyName", {}, "B");
    add("Hyphen", "LicenceKey", "DEFAULT", "KOELN-07");
    add("LicenceKey", "LicenceKey", "TRL 5310", v == J4 ? "TRL 0000 AAAA 9999" : "DEMO");
    add("Integer", "StationNo", {}, v == J4 ? "-7" : "12");
    add("Number", "SeatCount", {}, "-90000");
    add("Date", "InstallDate", {}, v == J4 ? "1999-12-31 23:59:59" : "2024-02-29 13:45:00");
    add("Currency", "MonthlyFee", {}, "0.0001");
  }
  c.push_back({"Jet4Accents",
               J4,
               "",
               "Sys_Reg",
               "CompanyName",
               {},
               {{"CompanyName",
                 "\xC3\x89"
                 "cole d'\xC3\xA9t\xC3\xA9 no 5"}},
               ""});
  c.push_back({"Jet4Scripts",
               J4,
               "",
               "Sys_Reg",
               "CompanyName",
               {},
               {{"CompanyName",
                 "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xCE\x91\xCE\xB8"
                 "\xCE\xAE\xCE\xBD\xCE\xB1 \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x82\xAC 5"}},
               ""});
  c.push_back({"Jet4SpacesOnly", J4, "", "Sys_Reg", "LicenceKey", {}, {{"LicenceKey", "   "}}, ""});
  c.push_back({"Jet4DateBefore1899",
               J4,
               "",
               "Sys_Reg",
               "InstallDate",
               {},
               {{"InstallDate", "1899-12-29 06:00:00"}},
               ""});
  c.push_back({"Jet3Punctuation",
               J3,
               "",
               "Sys_Reg",
               "LicenceKey",
               "DEMO",
               {{"LicenceKey", "O'Brien & Co. KOELN-07 \xE2\x82\xAC"}},
               ""});
  c.push_back({"Jet3Accents",
               J3,
               "",
               "Sys_Reg",
               "CompanyName",
               {},
               {{"CompanyName", "H\xC3\xB4tel-Dieu Z\xC3\xBCrich"}},
               ""});
  // The row's entries move to another place in leaves of many entries (ascending and
  // descending ones in the Jet 3 table).
  c.push_back({"Jet4EntryMovesFirst",
               J4,
               "jet4/testIndexPropertiesV2000.mdb",
               "TableIgnoreNulls1",
               "",
               {},
               {{"data", "Aardvark-\xC3\xA9t\xC3\xA9"}, {"row", "zzz row"}},
               ""});
  c.push_back({"Jet3EntryMovesLast",
               J3,
               "jet3/testIndexCodesV1997.mdb",
               "Table11",
               "",
               {},
               {{"data", "zz top"}},
               ""});
  // Refused: what this engine does not encode or rewrite.
  c.push_back({"Jet3AccentAfterDigit",
               J3,
               "",
               "Sys_Reg",
               "LicenceKey",
               {},
               {{"LicenceKey", "TRL 9\xC3\xA9"}},
               "after '9' has no place"});
  c.push_back({"Jet4OtherSortOrder",
               J4,
               "",
               "Sys_Reg",
               "LicenceKey",
               {},
               {{"LicenceKey", "KOELN-07"}},
               "sort order 1034"});
  c.push_back({"Jet4TakenKey",
               J4,
               "jet4/testIndexPropertiesV2000.mdb",
               "TableIgnoreNulls1",
               "",
               {},
               {{"row", "row1"}},
               "another row already has that key"});
  c.push_back({"IndexOfManyPages",
               J4,
               "jet4/compIndexTestV2000.mdb",
               "Table1",
               "",
               {},
               {{"CD_AGENTE", "424242"}},
               "more than one page"});
  c.push_back({"Jet3IndexOfManyPages",
               J3,
               "jet3/testIndexCodesV1997.mdb",
               "Table1",
               "",
               {},
               {{"name", "zzz"}},
               "more than one page"});
  return c;
}

// A writable copy of a shared sample.
void CopySample(const std::filesystem::path& source, const std::filesystem::path& to) {
  std::filesystem::copy_file(source, to);
  std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

jet::create::FrontEndRequest PresetWithKey(const WriteCase& c) {
  auto request = jet::create::TrellanInstalled(c.version);
  request.password = "7391";
  request.primaryKey = c.key;
  for (std::size_t i = 0; i < request.columns.size(); ++i) {
    if (request.columns[i].name != c.key) continue;
    if (c.first) (*request.row)[i] = *c.first;
  }
  return request;
}

// Each entry's row, in the index's order.
std::vector<std::uint32_t> EntryOrder(const jet::Database& db, const jet::IndexDef& index) {
  std::vector<std::uint32_t> rows;
  for (const auto& e : jet::ReadIndexEntries(db.File(), db.Version(), index.firstPage))
    rows.push_back(e.page << 8 | e.row);
  return rows;
}

class IndexedWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IndexedWrites, WrittenAndCheckedOrRefusedWithNothingWritten) {
  const WriteCase& c = GetParam();
  const TempDir folder;
  const std::filesystem::path file = folder.Path() / "front.mdb";
  std::string password;
  if (c.sample.empty()) {
    jet::create::WriteFrontEnd(PresetWithKey(c), file.string());
    password = "7391";
    if (c.refused.find("sort order") != std::string::npos)
      SetSortOrder(file, password, "Sys_Reg", c.key, 1034);
  } else {
    const auto source = std::filesystem::path(SharedDir()) / "jet-samples" / c.sample;
    TN_NEED_SHARED(SharedDir(), source);
    CopySample(source, file);
  }
  const auto before = ReadBytes(file);
  std::map<std::string, std::vector<std::uint32_t>> orderBefore;
  {
    auto db = OpenDatabase(file, password);
    for (const auto& index : db->OpenTable(c.table).indexes)
      orderBefore[index.name] = EntryOrder(*db, index);
  }
  {
    ScopedDrive drive(file.parent_path());
    try {
      WriteThroughRecordset("front.mdb", password, c.table, c.values);
      EXPECT_TRUE(c.refused.empty()) << "not refused";
    } catch (const Failure& f) {
      EXPECT_FALSE(c.refused.empty()) << f.Description();
      EXPECT_NE(f.Description().find(c.refused), std::string::npos) << f.Description();
      EXPECT_EQ(f.Number(), jet::IndexRefused);
    }
  }
  if (!c.refused.empty()) {
    EXPECT_EQ(ReadBytes(file), before);
    return;
  }
  auto db = OpenDatabase(file, password);
  const jet::TableDef def = db->OpenTable(c.table);
  const auto reports = jet::CheckIndexes(*db, def);
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) {
    EXPECT_TRUE(r.checked) << r.index << ": " << r.notChecked;
    for (const auto& problem : r.problems) ADD_FAILURE() << r.index << ": " << problem;
  }
  // The values read back, here and in mdbtools (which prints days before 1900 wrongly).
  const auto engine = EngineRows(*db, c.table);
  const bool mdb = HaveMdbTools();
  const auto exported = mdb ? MdbExport(file, c.table).rows : decltype(engine){};
  for (const auto& [column, value] : c.values) {
    const jet::Column* col = def.FindColumn(column);
    ASSERT_NE(col, nullptr) << column;
    EXPECT_EQ(engine.at(0).at(col->number), value) << column;
    if (mdb && !c.name.ends_with("DateBefore1899")) {
      EXPECT_EQ(exported.at(0).at(col->number), value) << column;
    }
  }
  // Every index whose key changed holds the row's entry at its new place.
  for (const auto& index : def.indexes) {
    bool changed = false;
    for (const auto& ic : index.columns)
      for (const auto& [column, value] : c.values)
        changed = changed || def.FindColumn(column)->number == ic.columnNumber;
    if (changed && !c.sample.empty()) {
      EXPECT_NE(EntryOrder(*db, index), orderBefore[index.name]) << index.name << " kept its order";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexedWrites, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return info.param.name; });

// The update's carry-over through one provider: the installed front-end's Sys_Reg row read, then
// written into the release's. The installed file's index may hold a key of a value or sort order
// this engine cannot encode; those bytes go into the release's index where that index is defined
// alike and takes the installed values. A carried key of a shape the engine encodes must be the
// engine's own key (another one is damaged: refused). Any other index is encoded here, or the
// write is refused with the reason and nothing written.
struct Side {
  JetVersion version = JetVersion::Jet4;
  std::string key = "LicenceKey";               // the primary key's column
  std::optional<std::string> value = {};        // its value, else the preset's
  std::optional<std::uint16_t> sortOrder = {};  // the key column's, where not General
  bool descending = false;
  bool foreignKey = false;       // the row's entry holds key bytes this engine never writes
  bool pointsElsewhere = false;  // the row's entry points at another row
  std::optional<std::pair<std::string, std::string>> replace = {};  // stored bytes changed in place
};

enum class Outcome { Carried, Encoded, Refused };

struct CarryCase {
  std::string name;
  Side installed, release;
  Outcome outcome;
  std::vector<std::string> reasons;    // parts of the refusal's description
  std::optional<std::string> written;  // the key column's value written in place of the read one
  friend void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kKana =
    "\xE3\x82\xAC\xE3\x82\xAE\xE3\x82\xB0-\xE3\x82\xAB\xE3\x82\x99-07";  // ガギグ-カ+U+3099-07

std::vector<CarryCase> CarryCases() {
  const auto J3 = JetVersion::Jet3;
  const auto Carried = Outcome::Carried, Encoded = Outcome::Encoded, Refused = Outcome::Refused;
  Side foreign4{.foreignKey = true}, foreign3{.version = J3, .foreignKey = true};
  Side sorted{.sortOrder = 1034};
  std::vector<CarryCase> c = {
      // An installed key of a shape the engine encodes that is not the engine's key of its
      // values is damaged: refused, not carried.
      {"Jet4ForeignKeyRefused", foreign4, {}, Refused, {"that index is damaged"}, {}},
      {"Jet3ForeignKeyRefused", foreign3, {.version = J3}, Refused, {"that index is damaged"}, {}},
      {"Jet4KanaWithVoicedMarksForeignKeyRefused",
       {.value = kKana, .foreignKey = true},
       {},
       Refused,
       {"that index is damaged"},
       {}},
      {"Jet4KanaWithVoicedMarksCarried", {.value = kKana}, {}, Carried, {}, {}},
      {"Jet3Carried", {.version = J3}, {.version = J3}, Carried, {}, {}},
      {"Jet4UnknownSortOrderCarried", sorted, sorted, Carried, {}, {}},
      {"Jet3AccentAfterDigitCarried",
       {.version = J3, .value = "TRL 9e", .replace = {{"TRL 9e", "TRL 9\xE9"}}},
       {.version = J3},
       Carried,
       {},
       {}},
      // The release's own entry holds another writer's key: found by the row it points to.
      {"Jet4ReleaseEntryOfAnotherWriterReplaced", {}, {.foreignKey = true}, Carried, {}, {}},
      {"Jet3ReleaseEntryOfAnotherWriterReplaced",
       {.version = J3},
       {.version = J3, .foreignKey = true},
       Carried,
       {},
       {}},
      {"Jet4ReleaseEntryPointsElsewhere",
       {},
       {.pointsElsewhere = true},
       Refused,
       {"no entry for the row"},
       {}},
      // Indexes the release defines otherwise take the engine's key, or are refused.
      {"Jet4ReleaseKeyOnAnotherColumn", foreign4, {.key = "CompanyName"}, Encoded, {}, {}},
      {"Jet3ReleaseKeyOnAnotherColumn",
       foreign3,
       {.version = J3, .key = "CompanyName"},
       Encoded,
       {},
       {}},
      {"Jet4ReleaseKeyDescending", foreign4, {.descending = true}, Encoded, {}, {}},
      {"Jet3ReleaseKeyDescending", foreign3, {.version = J3, .descending = true}, Encoded, {}, {}},
      {"Jet4ReleaseOtherSortOrder",
       foreign4,
       sorted,
       Refused,
       {"sort order 1034", "is in the sort order 1033 version 0 there"},
       {}},
      {"Jet4ReleaseKeyDescendingUnknownSortOrder",
       sorted,
       {.sortOrder = 1034, .descending = true},
       Refused,
       {"sort order 1034", "is ascending there"},
       {}},
      {"Jet4ReleaseKeyOnAnotherColumnUnknownSortOrder",
       sorted,
       {.key = "CompanyName", .sortOrder = 1034},
       Refused,
       {"sort order 1034", "has no index on the same columns"},
       {}},
      {"Jet4AnotherValueUnknownSortOrder",
       sorted,
       sorted,
       Refused,
       {"sort order 1034", "does not take the value read there"},
       "KOELN-07"},
      {"InstalledInTheOtherFormat",
       foreign3,
       sorted,
       Refused,
       {"sort order 1034", "in the other format"},
       {}},
  };
  return c;
}

std::filesystem::path MakeSide(const std::filesystem::path& file, const Side& side,
                               bool installed) {
  auto request = installed ? jet::create::TrellanInstalled(side.version)
                           : jet::create::TrellanRelease(side.version);
  request.password = "7391";
  request.primaryKey = side.key;
  for (std::size_t i = 0; i < request.columns.size(); ++i)
    if (request.columns[i].name == side.key && side.value) (*request.row)[i] = *side.value;
  jet::create::WriteFrontEnd(request, file.string());
  if (side.sortOrder) SetSortOrder(file, "7391", "Sys_Reg", side.key, *side.sortOrder);
  if (side.descending) SetFirstKeyDescending(file, "7391", "Sys_Reg");
  if (side.foreignKey || side.pointsElsewhere)
    ChangeRowEntries(file, "7391", "Sys_Reg", [&](jet::Bytes& entry) {
      if (side.foreignKey) entry.insert(entry.end() - 4, {0x11, 0x22});
      if (side.pointsElsewhere) entry.back() ^= 1;
    });
  if (side.replace) ReplaceBytes(file, side.replace->first, side.replace->second);
  return file;
}

class KeyCarryOver : public ::testing::TestWithParam<CarryCase> {};

TEST_P(KeyCarryOver, InstalledKeysCarriedWhereTheIndexIsAlikeElseEncodedOrRefused) {
  const CarryCase& c = GetParam();
  const TempDir folder;
  const auto installed = MakeSide(folder.Path() / "installed.mdb", c.installed, true);
  const auto release = MakeSide(folder.Path() / "release.mdb", c.release, false);
  const auto installedKeys = RowEntryKeys(installed, "7391", "Sys_Reg");
  ASSERT_EQ(installedKeys.size(), 1u);
  ASSERT_EQ(installedKeys[0].size(), 1u);
  const auto before = ReadBytes(release);

  ScopedDrive drive(folder.Path());
  auto provider = jet::MakeProvider(test::PlatformFiles());
  auto fields = ReadFirstRow(*provider, JetConnection("C:\\installed.mdb", "7391"), "Sys_Reg");
  ASSERT_TRUE(fields);
  std::optional<std::string> keyValue;
  for (auto& [name, value] : *fields)
    if (name == c.release.key) {
      if (c.written) value = *c.written;
      keyValue = value;
    }
  ASSERT_TRUE(keyValue);
  try {
    WriteFirstRow(*provider, JetConnection("C:\\release.mdb", "7391"), "Sys_Reg", *fields);
    EXPECT_NE(c.outcome, Outcome::Refused) << "not refused";
  } catch (const Failure& f) {
    EXPECT_EQ(c.outcome, Outcome::Refused) << f.Description();
    for (const auto& reason : c.reasons)
      EXPECT_NE(f.Description().find(reason), std::string::npos) << f.Description();
    EXPECT_EQ(f.Number(), jet::IndexRefused);
    EXPECT_EQ(ReadBytes(release), before) << "the release's file changed";
    return;
  }
  // One entry, the row's own: nothing stale of the release's value is left.
  auto db = OpenDatabase(release, "7391");
  const jet::TableDef def = db->OpenTable("Sys_Reg");
  ASSERT_EQ(def.indexes.size(), 1u);
  EXPECT_EQ(jet::ReadIndexEntries(db->File(), db->Version(), def.indexes[0].firstPage).size(), 1u);
  const auto keys = RowEntryKeys(release, "7391", "Sys_Reg");
  ASSERT_EQ(keys.at(0).size(), 1u);
  if (c.outcome == Outcome::Carried) {
    EXPECT_EQ(keys[0][0], installedKeys[0][0]) << "not the installed file's key";
  } else {
    EXPECT_NE(keys[0][0], installedKeys[0][0]);
    for (const auto& r : jet::CheckIndexes(*db, def)) {
      EXPECT_TRUE(r.checked) << r.index << ": " << r.notChecked;
      for (const auto& problem : r.problems) ADD_FAILURE() << r.index << ": " << problem;
    }
  }
  const jet::Column* key = def.FindColumn(c.release.key);
  EXPECT_EQ(EngineRows(*db, "Sys_Reg").at(0).at(key->number), *keyValue);
  if (HaveMdbTools()) {
    EXPECT_EQ(MdbExport(release, "Sys_Reg").Column(c.release.key).at(0), *keyValue);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyCarryOver, ::testing::ValuesIn(CarryCases()),
                         [](const auto& info) { return info.param.name; });

// A leaf that cannot take another entry is reported, not overfilled.
TEST(LeafLayout, RefusesEntriesBeyondOnePage) {
  for (JetVersion v : {JetVersion::Jet4, JetVersion::Jet3}) {
    jet::Bytes page(jet::PageSize(v), 0);
    page[0] = jet::PageType::IndexLeaf;
    const std::size_t room = page.size() - jet::FormatOf(v).indexPage.entriesOffset;
    std::vector<jet::Bytes> entries(room / 9, jet::Bytes(9, 0x7F));
    ASSERT_TRUE(jet::LayOutEntries(page, v, entries));
    EXPECT_EQ(jet::PageEntries(*jet::LayOutEntries(page, v, entries), v), entries);
    entries.push_back(jet::Bytes(9, 0x7F));
    EXPECT_FALSE(jet::LayOutEntries(page, v, entries));
  }
}

}  // namespace
}  // namespace tn::test
