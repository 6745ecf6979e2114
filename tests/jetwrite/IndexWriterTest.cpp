// Index maintenance through the Recordset interface, as the program writes: an indexed column's
// value changes, the index follows; what cannot be done is refused with the file unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../jet/TestPlatform.h"
#include "JetWriteSupport.h"
#include "SharedData.h"
#include "db/jet/IndexCheck.h"
#include "db/jet/IndexKey.h"
#include "db/jet/IndexPages.h"
#include "db/jet/JetProvider.h"
#include "db/jet/create/FrontEndWriter.h"

namespace tn::jetwrite_test {
namespace {

using jet::ColumnType;
using jet::JetVersion;

std::vector<std::uint8_t> Contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens Sys_Reg (or another table) of C:\<name> through the provider, sets the values, updates.
void WriteThroughRecordset(const std::string& name, const std::string& password,
                           const std::string& table,
                           const std::vector<std::pair<std::string, db::FieldValue>>& values) {
  auto provider = jet::MakeProvider();
  auto cn = provider->CreateConnection();
  cn->SetMode(3);
  cn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\" + name +
               ";Jet OLEDB:Database Password=" + password,
           "", "", -1);
  auto rs = provider->CreateRecordset();
  rs->Open("SELECT * FROM " + table + " ", *cn, 2, 2, -1);
  for (const auto& [column, value] : values) rs->SetValue(column, value);
  rs->Update();
  rs->Close();
  cn->Close();
}

struct KeyChange {
  std::string name;
  JetVersion version;
  std::string key;       // the primary key column
  db::FieldValue value;  // its new value
  std::string mdb;       // mdb-export's text of it; empty: compare the engine's reading
  friend void PrintTo(const KeyChange& c, std::ostream* os) { *os << c.name; }
};

jet::create::FrontEndSpec KeyedSpec(JetVersion v, const std::string& key) {
  jet::create::FrontEndSpec s;
  s.version = v;
  s.password = "7391";
  s.columns = {{"Code", ColumnType::Text, 40},
               {"Seats", ColumnType::Long},
               {"Installed", ColumnType::DateTime},
               {"Fee", ColumnType::Currency},
               {"Notes", ColumnType::Memo}};
  s.row =
      std::vector<db::FieldValue>{"Station 12 West", "4", "2019-03-14 09:30:15", "149.95", "short"};
  s.primaryKey = key;
  return s;
}

std::vector<KeyChange> KeyChanges() {
  std::vector<KeyChange> c;
  for (JetVersion v : {JetVersion::Jet4, JetVersion::Jet3}) {
    const std::string tag = v == JetVersion::Jet4 ? "Jet4" : "Jet3";
    c.push_back({tag + "TextGrows", v, "Code", "Main 7 North Wing Reception",
                 "Main 7 North Wing Reception"});
    c.push_back({tag + "TextShrinks", v, "Code", "B", "B"});
    c.push_back({tag + "Number", v, "Seats", "-90000", "-90000"});
    c.push_back({tag + "Date", v, "Installed", "2024-02-29 13:45:00", "2024-02-29 13:45:00"});
    // mdbtools prints days before 1900 wrongly; the engine's reading is compared instead.
    c.push_back({tag + "DateBefore1899", v, "Installed", "1899-12-29 06:00:00", ""});
    c.push_back({tag + "CurrencyKey", v, "Fee", "0.0001", "0.0001"});
  }
  return c;
}

class IndexedColumnChanges : public ::testing::TestWithParam<KeyChange> {};

TEST_P(IndexedColumnChanges, TheIndexFollowsTheRow) {
  const KeyChange& kc = GetParam();
  TempFile file("front.mdb");
  jet::create::WriteFrontEnd(KeyedSpec(kc.version, kc.key), file.Path().string());
  {
    jet::testing::ScopedPlatform platform(file.Path().parent_path());
    WriteThroughRecordset("front.mdb", "7391", "Sys_Reg",
                          {{kc.key, kc.value}, {"Notes", db::FieldValue{std::string(3000, 'n')}}});
  }
  auto db = OpenDatabase(file.Path(), "7391");
  const jet::TableDef def = db->OpenTable("Sys_Reg");
  const auto reports = jet::CheckIndexes(*db, def);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].checked);
  EXPECT_TRUE(reports[0].problems.empty()) << reports[0].problems.front();
  EXPECT_EQ(reports[0].entries, 1u);
  // The one entry holds the new value's key.
  const jet::Column* col = def.FindColumn(kc.key);
  const auto entries = jet::ReadIndexEntries(db->File(), db->Version(), def.indexes[0].firstPage);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, jet::EncodeKeyColumn(*col, db->Version(),
                                                 jet::TextToValue(*col, db->Version(), *kc.value)));
  if (kc.mdb.empty()) {
    EXPECT_EQ(EngineRows(*db, "Sys_Reg").at(0).at(col->number), kc.value);
    return;
  }
  if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools is not installed: mdb-export not compared";
  const auto rows = MdbExport(file.Path(), "Sys_Reg");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][col->number], kc.mdb);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexedColumnChanges, ::testing::ValuesIn(KeyChanges()),
                         [](const auto& info) { return info.param.name; });

struct Refused {
  std::string name;
  std::string sample;  // a jet-samples file, or empty for a mkfrontend file
  std::string table;
  std::vector<std::pair<std::string, db::FieldValue>> values;
  std::string why;  // part of the refusal's description
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
};

std::vector<Refused> Refusals() {
  return {
      {"AccentedKeyJet4", "", "Sys_Reg", {{"Fee", "1"}, {"Code", "Café"}}, "cannot be encoded"},
      {"HyphenKeyJet4", "", "Sys_Reg", {{"Code", "TRL-4821"}}, "cannot be encoded"},
      {"IndexOfManyPages",
       "jet4/compIndexTestV2000.mdb",
       "Table1",
       {{"CD_AGENTE", "424242"}},
       "more than one page"},
      {"Jet3IndexOfManyPages",
       "jet3/testIndexCodesV1997.mdb",
       "Table1",
       {{"name", "zzz"}},
       "more than one page"},
  };
}

class RefusedKeyChange : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedKeyChange, WritesNothing) {
  const Refused& r = GetParam();
  TempFile file("front.mdb");
  std::string password;
  if (r.sample.empty()) {
    jet::create::WriteFrontEnd(KeyedSpec(JetVersion::Jet4, "Code"), file.Path().string());
    password = "7391";
  } else {
    const auto source = std::filesystem::path(SharedDir()) / "jet-samples" / r.sample;
    TN_NEED_SHARED(SharedDir(), source);
    std::filesystem::copy_file(source, file.Path());
    std::filesystem::permissions(file.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  const auto before = Contents(file.Path());
  {
    jet::testing::ScopedPlatform platform(file.Path().parent_path());
    try {
      WriteThroughRecordset("front.mdb", password, r.table, r.values);
      ADD_FAILURE() << "the update was not refused";
    } catch (const Failure& f) {
      EXPECT_NE(f.Description().find(r.why), std::string::npos) << f.Description();
    }
  }
  EXPECT_EQ(Contents(file.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedKeyChange, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return info.param.name; });

// A leaf that cannot take another entry is reported, not overfilled.
TEST(LeafLayout, RefusesEntriesBeyondOnePage) {
  for (JetVersion v : {JetVersion::Jet4, JetVersion::Jet3}) {
    jet::Bytes page(jet::PageSize(v), 0);
    page[0] = jet::PageType::IndexLeaf;
    const std::size_t room = page.size() - jet::IndexEntriesStart(v);
    std::vector<jet::Bytes> entries(room / 9, jet::Bytes(9, 0x7F));
    ASSERT_TRUE(jet::LayOutEntries(page, v, entries));
    EXPECT_EQ(jet::PageEntries(*jet::LayOutEntries(page, v, entries), v), entries);
    entries.push_back(jet::Bytes(9, 0x7F));
    EXPECT_FALSE(jet::LayOutEntries(page, v, entries));
  }
}

}  // namespace
}  // namespace tn::jetwrite_test
