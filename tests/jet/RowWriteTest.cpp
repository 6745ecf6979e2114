// Writing a row back: the settings carry-over into a copy of another writer's file, a table of
// write cases, and writes broken off part-way.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "Command.h"
#include "Connections.h"
#include "EngineRows.h"
#include "Files.h"
#include "MdbTools.h"
#include "PlatformFiles.h"
#include "Presets.h"
#include "Recordsets.h"
#include "ScopedDrive.h"
#include "SharedData.h"
#include "Stores.h"
#include "base/Failure.h"
#include "db/provider/Provider.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "jet/create/FrontEndWriter.h"
#include "values/Values.h"

namespace tn::jet {
namespace {

using test::Fixture;
using test::HaveMdbTools;
using test::JetConnection;
using test::MdbExport;
using test::ReadBytes;
using Row = test::Fields;

// Whether values holds value.
bool Holds(const std::vector<db::FieldValue>& values, const db::FieldValue& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Page numbers whose bytes differ between two versions of a file (pages only one has count).
std::set<std::uint32_t> ChangedPages(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b, std::size_t pageSize) {
  std::set<std::uint32_t> changed;
  const std::size_t pages = std::max(a.size(), b.size()) / pageSize;
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t at = p * pageSize;
    if (at + pageSize > a.size() || at + pageSize > b.size() ||
        !std::equal(a.begin() + at, a.begin() + at + pageSize, b.begin() + at))
      changed.insert(static_cast<std::uint32_t>(p));
  }
  return changed;
}

// A temporary folder as drive C: with the engine's provider over it, and a table's first row
// read and written through it with the fixtures' password (7391).
class Provided : public ::testing::Test {
 protected:
  static std::string Conn(const std::string& path) { return JetConnection(path, "7391"); }
  Row ReadRow(const std::string& windowsPath, const std::string& table = "Sys_Reg") {
    return test::ReadFirstRow(*provider_, Conn(windowsPath), table).value_or(Row{});
  }
  void WriteRow(const std::string& windowsPath, const Row& values,
                const std::string& table = "Sys_Reg") {
    test::WriteFirstRow(*provider_, Conn(windowsPath), table, values);
  }

  test::TempDir folder_;
  test::ScopedDrive drive_{folder_.Path()};
  std::unique_ptr<db::Provider> provider_ = MakeProvider(test::PlatformFiles());
};

// A row's values by column name.
std::map<std::string, db::FieldValue> ByName(const Row& row) {
  return {row.begin(), row.end()};
}

// Copies of the fixtures.
class Update : public Provided {
 protected:
  void SetUp() override { TN_NEED_SHARED(test::SharedDir(), Fixture("installed.mdb")); }
  std::filesystem::path Copy(const std::string& fixture, const std::string& as) {
    const auto to = folder_.Path() / as;
    std::filesystem::copy_file(Fixture(fixture), to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return to;
  }
};

TEST_F(Update, InstalledRowCarriedIntoAReleaseCopyByColumnName) {
  Copy("installed.mdb", "Trellan.mde");
  const auto release = Copy("release.mdb", "New.mde");
  const auto before = ReadBytes(release);

  const Row installed = ReadRow("C:\\Trellan.mde");
  WriteRow("C:\\New.mde", installed);

  // The same values, by name; the release's own column keeps its value.
  auto after = ByName(ReadRow("C:\\New.mde"));
  for (const auto& [name, value] : installed) EXPECT_EQ(after[name], value) << name;
  EXPECT_EQ(after["ReleaseChannel"], db::FieldValue("stable"));

  // The same stored bytes, column for column.
  Database a(OpenFileStore(Fixture("installed.mdb"), false, "a"), "a", "7391");
  Database b(OpenFileStore(release, false, "b"), "b", "7391");
  const TableDef da = a.OpenTable("Sys_Reg"), dbDef = b.OpenTable("Sys_Reg");
  const auto va = test::FirstRowValues(a, "Sys_Reg"), vb = test::FirstRowValues(b, "Sys_Reg");
  ASSERT_TRUE(va && vb);
  for (std::size_t i = 0; i < da.columns.size(); ++i) {
    const Column* c = dbDef.FindColumn(da.columns[i].name);
    ASSERT_TRUE(c);
    EXPECT_EQ(va->at(i), vb->at(static_cast<std::size_t>(c - dbDef.columns.data()))) << c->name;
  }

  // Only the row's page changed.
  const auto changed = ChangedPages(before, ReadBytes(release), 4096);
  EXPECT_EQ(changed, std::set<std::uint32_t>{test::FirstRowPlace(b, "Sys_Reg").dataPage});

  if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools absent: not compared with mdb-export";
  const test::MdbRows exported = MdbExport(release, "Sys_Reg");
  EXPECT_EQ(exported.Column("CompanyName"),
            std::vector<db::FieldValue>{"Harbour View Dental Clinic"});
  EXPECT_EQ(exported.Column("ReleaseChannel"), std::vector<db::FieldValue>{"stable"});
  EXPECT_EQ(exported.Column("InstallDate"), std::vector<db::FieldValue>{"2019-03-14 09:30:15"});
  EXPECT_EQ(MdbExport(release, "tblCustomers"), MdbExport(Fixture("release.mdb"), "tblCustomers"));
}

// Write cases on a copy of installed.mdb: the value written, and the text read back (the same
// unless given).
struct WriteCase {
  std::string name;
  std::string table;
  std::string column;
  db::FieldValue value;
  std::optional<db::FieldValue> readBack;
  std::string mdbForm = "=";  // mdb-export's text of the column in some row: "=" the value
                              // itself, "" not compared
};

class WriteCases : public Update, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteCases, ReadBackByTheEngineAndByMdbtools) {
  const auto& c = GetParam();
  const auto file = Copy("installed.mdb", "Trellan.mde");
  const auto before = ReadBytes(file);
  const Row original = ReadRow("C:\\Trellan.mde", c.table);
  WriteRow("C:\\Trellan.mde", {{c.column, c.value}}, c.table);

  const Row after = ReadRow("C:\\Trellan.mde", c.table);
  ASSERT_EQ(after.size(), original.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i].first == c.column)
      EXPECT_EQ(after[i].second, c.readBack.value_or(c.value)) << c.column;
    else
      EXPECT_EQ(after[i].second, original[i].second) << after[i].first;
  }
  // Every other row of the table is still there, unchanged.
  Database db(OpenFileStore(file, false, "x"), "x", "7391");
  const TableDef def = db.OpenTable(c.table);
  std::size_t rows = 0;
  for (TableScan scan(db, def); scan.Next();) ++rows;
  Database old(std::make_unique<MemoryStore>(before), "y", "7391");
  std::size_t oldRows = 0;
  const TableDef oldDef = old.OpenTable(c.table);
  for (TableScan scan(old, oldDef); scan.Next();) ++oldRows;
  EXPECT_EQ(rows, oldRows);
  // The table's indexes still agree with its rows (a moved row keeps its place).
  for (const auto& report : CheckIndexes(db, def))
    for (const auto& problem : report.problems) ADD_FAILURE() << report.index << ": " << problem;

  if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools absent: not compared with mdb-export";
  const test::MdbRows exported = MdbExport(file, c.table);
  const std::string shown = c.mdbForm == "=" ? c.value.value_or("") : c.mdbForm;
  if (!shown.empty()) {
    EXPECT_TRUE(Holds(exported.Column(c.column), shown)) << shown.substr(0, 200);
  }
  EXPECT_EQ(exported.rows.size(), oldRows);
}

std::string Long(std::size_t n, char first) {
  std::string s;
  const char base = first >= 'a' ? 'a' : 'A';
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(base + (first - base + i) % 26);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Installed, WriteCases,
    ::testing::Values(
        WriteCase{"TextShrinks", "Sys_Reg", "CompanyName", "A", {}},
        WriteCase{"TextGrowsToItsLength", "Sys_Reg", "CompanyName", Long(100, 'a'), {}},
        WriteCase{"TextOutsideOneByte",
                  "Sys_Reg",
                  "DataPath",
                  "C:\\Trellan\\\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                  {}},
        WriteCase{"IntegerFromLongText", "Sys_Reg", "StationNo", "-32768", {}},
        WriteCase{"LongFromInteger", "Sys_Reg", "SeatCount", "2147483647", {}},
        WriteCase{"YesNoSpelledNo", "Sys_Reg", "Registered", "no", "False", "0"},
        WriteCase{"DateBefore1899", "Sys_Reg", "InstallDate", "1850-06-30 18:00:00", {}, ""},
        WriteCase{"DateWithMilliseconds",
                  "Sys_Reg",
                  "InstallDate",
                  "2024-02-29 23:59:59.250",
                  {},
                  "2024-02-29 23:59:59"},
        WriteCase{"CurrencyNegative", "Sys_Reg", "MonthlyFee", "-922337203685477.5808", {}, ""},
        WriteCase{"DoubleTiny", "Sys_Reg", "TaxRate", "5e-324", {}, ""},
        WriteCase{"MemoEmpty", "Sys_Reg", "Notes", "", {}},
        WriteCase{"MemoInlineGrows", "Sys_Reg", "Notes", Long(900, 'a'), {}},
        WriteCase{"MemoOnOneLongValuePage", "Sys_Reg", "Notes", Long(1800, 'A'), {}},
        WriteCase{"MemoChainOfPages", "Sys_Reg", "Notes", Long(9000, 'a'), {}},
        WriteCase{"NullText", "Sys_Reg", "LicenceKey", std::nullopt, {}},
        WriteCase{"NullMemo", "Sys_Reg", "Notes", std::nullopt, {}},
        WriteCase{"NullDate", "Sys_Reg", "InstallDate", std::nullopt, {}},
        // tblCustomers' pages are nearly full: these rows no longer fit where they are.
        WriteCase{"RowMovesOffAFullPage",
                  "tblCustomers",
                  "CustomerName",
                  "\xE2\x82\xAC" + Long(49, 'a'),
                  {}},
        WriteCase{"MemoLeavesAFullPage", "tblCustomers", "Comment", Long(800, 'k'), {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Update, RefusedWritesLeaveTheFileAsItWas) {
  const auto file = Copy("installed.mdb", "Trellan.mde");
  const auto before = ReadBytes(file);
  test::OpenTable t = test::OpenForWriting(*provider_, Conn("C:\\Trellan.mde"), "Sys_Reg");
  EXPECT_THROW(t.rs->SetValue("SeatCount", "many"), Failure);
  EXPECT_THROW(t.rs->SetValue("NoSuchColumn", "1"), Failure);
  t.rs->Update();  // nothing pending
  t.Close();
  EXPECT_EQ(ReadBytes(file), before);
}

// A change to the primary key of tblCustomers' first row (CustomerID 1, "Customer 0") together
// with another column: a key no other row has is written whole, index and all; another row's key
// is refused with nothing written.
TEST_F(Update, APrimaryKeyChangeIsWrittenWholeOrRefusedWithTheFileKept) {
  struct Case {
    const char* name;
    db::FieldValue id;
    const char* refusal;  // nullptr: written
  };
  const Case cases[] = {
      {"NewKey", "9999", nullptr},
      {"NullKey", std::nullopt,
       "The index 'PrimaryKey' cannot be brought up to date: its column 'CustomerID' cannot be "
       "Null; nothing was written."},
      {"AnotherRowsKey", "2",
       "The index 'PrimaryKey' cannot be brought up to date: another row already has that key; "
       "nothing was written."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.Path() / "Trellan.mde");
    const auto file = Copy("installed.mdb", "Trellan.mde");
    const auto before = ReadBytes(file);
    test::OpenTable t = test::OpenForWriting(*provider_, Conn("C:\\Trellan.mde"), "tblCustomers");
    t.rs->SetValue("CustomerName", "Changed too");
    t.rs->SetValue("CustomerID", c.id);
    try {
      t.rs->Update();
      EXPECT_FALSE(c.refusal) << "written";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Number(), -2147467259);
      EXPECT_EQ(f.Description(), c.refusal ? c.refusal : "");
    }
    t.Close();
    if (c.refusal) {
      EXPECT_EQ(ReadBytes(file), before);
      continue;
    }
    EXPECT_EQ(ReadRow("C:\\Trellan.mde", "tblCustomers").at(0),
              (std::pair<std::string, db::FieldValue>{"CustomerID", "9999"}));
    Database db(OpenFileStore(file, false, "x"), "x", "7391");
    for (const auto& report : CheckIndexes(db, db.OpenTable("tblCustomers"))) {
      EXPECT_TRUE(report.checked) << report.index;
      EXPECT_TRUE(report.problems.empty()) << report.index;
    }
    if (!HaveMdbTools()) continue;
    // Another reader sees the one row changed and the other 299 as they were.
    test::MdbRows expected = MdbExport(Fixture("installed.mdb"), "tblCustomers");
    test::MdbRows exported = MdbExport(file, "tblCustomers");
    for (auto& row : expected.rows)
      if (row.at(0) == "1") {
        row.at(0) = "9999";
        row.at(1) = "Changed too";
      }
    std::sort(expected.rows.begin(), expected.rows.end());
    std::sort(exported.rows.begin(), exported.rows.end());
    EXPECT_EQ(exported, expected);
  }
}

// A write broken off at each of its page writes, the bytes of the failing write landing or
// not: the row reads either as it was or as it was to be, and the file stays readable.
TEST_F(Update, AWriteBrokenOffPartWayLeavesTheOldRowOrTheNewOne) {
  const auto original = ReadBytes(Fixture("installed.mdb"));
  const std::string memo = Long(9000, 'q');  // new long-value pages, maps and the row's page
  auto run = [&](std::unique_ptr<PageStore> store) {
    Database db(std::move(store), "x", "7391");
    test::SetFirstRowValue(db, "Sys_Reg", "Notes", memo);
  };
  auto notesOf = [](const std::vector<std::uint8_t>& bytes) {
    Database db(std::make_unique<MemoryStore>(bytes), "x", "7391");
    test::EngineRows(db, "tblCustomers");  // the rest of the file reads too
    const TableDef def = db.OpenTable("Sys_Reg");
    const auto notes = static_cast<std::size_t>(def.FindColumn("Notes") - def.columns.data());
    return DecodeText(db.Version(), *test::FirstRowValues(db, "Sys_Reg")->at(notes));
  };
  const std::string oldNotes = notesOf(original);

  test::CountingStore counting(std::make_unique<MemoryStore>(original));
  run(std::make_unique<test::BorrowedStore>(counting));
  const std::size_t writes = counting.Writes();
  ASSERT_GE(writes, 3u);

  for (std::size_t failAt = 0; failAt < writes; ++failAt) {
    for (bool landFirst : {false, true}) {
      MemoryStore memory(original);
      auto failing = std::make_unique<test::FailingStore>(
          std::make_unique<test::BorrowedStore>(memory), failAt, landFirst);
      EXPECT_THROW(run(std::move(failing)), Failure);
      const std::string notes = notesOf(memory.Bytes());
      EXPECT_TRUE(notes == oldNotes || notes == memo)
          << "write " << failAt << (landFirst ? " landed" : " lost") << ": " << notes.substr(0, 40);
    }
  }
}

// Files of both formats made by mkfrontend: the carry-over, then rows long enough that Jet 3
// needs its jump table (offsets past 255) and memo values in every storage form.
class MadeFiles : public Provided, public ::testing::WithParamInterface<JetVersion> {};

TEST_P(MadeFiles, CarryOverAndLongRowsReadBackHereAndInMdbtools) {
  auto installed = create::TrellanInstalled(GetParam());
  auto release = create::TrellanRelease(GetParam());
  installed.password = release.password = "7391";
  create::WriteFrontEnd(installed, (folder_.Path() / "Trellan.mde").string());
  create::WriteFrontEnd(release, (folder_.Path() / "New.mde").string());
  auto rows = [&](const std::string& name) { return ByName(ReadRow("C:\\" + name)); };
  auto write = [&](const std::string& name, const std::map<std::string, db::FieldValue>& values) {
    WriteRow("C:\\" + name, Row(values.begin(), values.end()));
  };

  const auto old = rows("Trellan.mde");
  write("New.mde", old);
  auto now = rows("New.mde");
  for (const auto& [column, value] : old) EXPECT_EQ(now[column], value) << column;
  EXPECT_EQ(now["ReleaseChannel"], db::FieldValue("stable"));

  const std::map<std::string, db::FieldValue> cases[] = {
      {{"DataPath", std::string(255, 'p')}, {"CompanyName", std::string(100, 'c')}},
      {{"Notes", std::string(1500, 'n')}},
      {{"Notes", std::string(7000, 'm')}, {"LicenceKey", std::nullopt}},
      {{"Notes", "short again"}, {"DataPath", "C:\\Trellan"}},
  };
  for (const auto& values : cases) {
    write("New.mde", values);
    now = rows("New.mde");
    for (const auto& [column, value] : values) EXPECT_EQ(now[column], value) << column;
    if (!HaveMdbTools()) continue;
    const test::MdbRows exported = MdbExport(folder_.Path() / "New.mde", "Sys_Reg");
    for (const auto& [column, value] : values)
      if (value) {
        EXPECT_EQ(exported.Column(column), std::vector<db::FieldValue>{value}) << column;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MadeFiles,
                         ::testing::Values(JetVersion::Jet4, JetVersion::Jet3),
                         test::FormatCaseName());

// The carry-over of a row whose primary key is a text column, from an installed front-end whose
// key holds the installation's own text into a release whose row holds "DEFAULT": the row is
// carried over, the release's index follows it (the engine's check agrees), and mdbtools reads
// the release's row as the installed one plus the release's own column.
struct KeyText {
  JetVersion version;
  std::string name;
  std::string value;
};

class IndexedCarryOver : public Provided, public ::testing::WithParamInterface<KeyText> {};

TEST_P(IndexedCarryOver, RowCarriedIndexCheckedRowsAsMdbtoolsReadsThem) {
  const KeyText& k = GetParam();
  auto installed = create::TrellanInstalled(k.version);
  auto release = create::TrellanRelease(k.version);
  installed.password = release.password = "7391";
  installed.primaryKey = release.primaryKey = "LicenceKey";
  installed.row->at(1) = k.value;
  release.row->at(2) = "DEFAULT";
  create::WriteFrontEnd(installed, (folder_.Path() / "Trellan.mde").string());
  create::WriteFrontEnd(release, (folder_.Path() / "New.mde").string());

  // The capture and the write back through the provider, column by column by name.
  const Row captured = ReadRow("C:\\Trellan.mde");
  ASSERT_EQ(captured.at(1), (std::pair<std::string, db::FieldValue>{"LicenceKey", k.value}));
  WriteRow("C:\\New.mde", captured);
  auto now = ByName(ReadRow("C:\\New.mde"));
  for (const auto& [name, value] : captured) EXPECT_EQ(now[name], value) << name;
  EXPECT_EQ(now["ReleaseChannel"], db::FieldValue("stable"));

  Database db(OpenFileStore(folder_.Path() / "New.mde", false, "x"), "x", "7391");
  const auto reports = CheckIndexes(db, db.OpenTable("Sys_Reg"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].checked) << reports[0].notChecked;
  EXPECT_EQ(reports[0].entries, 1u);
  for (const auto& problem : reports[0].problems) ADD_FAILURE() << problem;

  if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools is not installed: mdb-export not compared";
  auto rowsOf = [&](const std::string& name) {
    return MdbExport(folder_.Path() / name, "Sys_Reg").rows;
  };
  std::vector<test::MdbRow> expected = rowsOf("Trellan.mde");
  for (auto& row : expected) row.insert(row.begin(), "stable");
  EXPECT_EQ(rowsOf("New.mde"), expected);
  EXPECT_TRUE(
      Holds(MdbExport(folder_.Path() / "New.mde", "Sys_Reg").Column("LicenceKey"), k.value));
}

std::vector<KeyText> KeyTexts() {
  // Texts both formats store, then the scripts only Jet 4's Unicode holds.
  const std::pair<std::string, std::string> both[] = {
      {"Hyphen", "KOELN-07"},
      {"Apostrophe", "O'Brien 12"},
      {"XAndZ", "XZ-9 zeta x"},
      {"AccentedLatin",
       "Z\xC3\xBCrich-Nord \xC3\x89t\xC3\xA9 \xC3\xA7"
       "a"},
      {"CurrencyAndSpace", "\xE2\x82\xAC 12 50"}};
  std::vector<KeyText> out;
  for (JetVersion v : {JetVersion::Jet4, JetVersion::Jet3})
    for (const auto& [name, value] : both) out.push_back({v, name, value});
  out.push_back(
      {JetVersion::Jet4, "Cyrillic", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0-3"});
  out.push_back({JetVersion::Jet4, "Greek",
                 "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCE\xBA\xCE\xAD\xCE\xBD\xCF\x84\xCF\x81"
                 "\xCE\xBF"});
  out.push_back({JetVersion::Jet4, "CJK", "\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x94\xAF\xE5\xBA\x97 7"});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Keys, IndexedCarryOver, ::testing::ValuesIn(KeyTexts()),
                         [](const auto& info) {
                           return test::FormatName(info.param.version) + info.param.name;
                         });

}  // namespace
}  // namespace tn::jet
