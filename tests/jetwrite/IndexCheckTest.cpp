// The index check, and through it the key encoding, against indexes Access itself wrote.
#include <gtest/gtest.h>

#include "Command.h"
#include "EngineRows.h"
#include "Files.h"
#include "IndexPatch.h"
#include "Presets.h"
#include "ReferenceText.h"
#include "SharedData.h"
#include "base/Failure.h"
#include "jet/IndexCheck.h"
#include "jet/IndexPages.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::test {
namespace {

using jet::JetVersion;

// Real Access files, the fixtures of an independent Jet writer (password 7391, one without) and
// the reference files of text keys (each a table of thousands of keys over many pages).
struct Sample {
  std::filesystem::path file;
  std::string password;
};

std::vector<Sample> SampleFiles() {
  std::vector<Sample> files;
  for (const auto& [sub, password] : {std::pair<std::string, std::string>{"jet-samples/jet3", ""},
                                      {"jet-samples/jet4", ""},
                                      {"fixtures", "7391"},
                                      {"index-keys", ""},
                                      {"index-keys-targeted", ""},
                                      {"index-keys-shapes", ""}}) {
    for (const auto& file : SharedFiles({sub}, ".mdb"))
      files.push_back({file, file.filename() == "nopassword.mdb" ? "" : password});
  }
  std::sort(files.begin(), files.end(),
            [](const Sample& a, const Sample& b) { return a.file < b.file; });
  return files;
}

std::string Some(const std::vector<std::string>& problems) {
  std::string out;
  for (std::size_t i = 0; i < problems.size() && i < 3; ++i) out += "\n  " + problems[i];
  for (std::size_t i = std::max<std::size_t>(3, problems.size() - 3); i < problems.size(); ++i)
    out += "\n  " + problems[i];
  return out;
}

TEST(IndexCheckOnAccessFiles, TakesEveryReferenceFolder) {
  // The memo index is checked too (EveryIndexReadsAndAgrees), not passed over.
  const auto files = SampleFiles();
  for (const auto& f : files) TN_NEED_SHARED(SharedDir(), f.file);
  std::size_t targeted = 0;
  bool memo = false;
  for (const auto& f : files) {
    targeted += f.file.parent_path().filename() == "index-keys-targeted";
    memo = memo || f.file.filename() == "targeted-long-memo.mdb";
  }
  EXPECT_EQ(targeted, 15u);
  EXPECT_TRUE(memo);
}

// Every index of every table reads, and its entries are exactly the keys the engine gives the
// table's rows, in key order.
TEST(IndexCheckOnAccessFiles, EveryIndexReadsAndAgrees) {
  const auto files = SampleFiles();
  for (const auto& f : files) TN_NEED_SHARED(SharedDir(), f.file);
  std::size_t checked = 0, entries = 0;
  for (const auto& [file, password] : files) {
    auto db = OpenDatabase(file, password);
    for (const jet::CatalogEntry& t : db->Tables()) {
      std::vector<jet::IndexReport> reports;
      try {
        reports = jet::CheckIndexes(*db, db->OpenTable(t.name));
      } catch (const tn::Failure& f) {
        ADD_FAILURE() << file.filename() << " " << t.name << " not read: " << f.Description();
      }
      for (const jet::IndexReport& r : reports) {
        EXPECT_TRUE(r.checked) << file.filename() << " " << t.name << "." << r.index
                               << " not checked: " << r.notChecked;
        EXPECT_TRUE(r.problems.empty())
            << file.filename() << " " << t.name << "." << r.index << ": " << r.problems.size()
            << " problems: " << Some(r.problems);
        checked += r.checked;
        entries += r.entries;
      }
    }
  }
  std::cout << "indexes checked: " << checked << " with " << entries << " entries in "
            << files.size() << " files\n";
}

// What the update asks of a release front-end before it installs it, held against files Access
// wrote: the catalog and every table agree with their indexes, and every user table's definition
// counts the rows its pages hold (deleted ones not counted). A system table may count fewer
// (Access leaves some behind), and is not asked to.
TEST(IndexCheckOnAccessFiles, EveryFilePassesTheReleaseCheck) {
  const auto files = SampleFiles();
  for (const auto& f : files) TN_NEED_SHARED(SharedDir(), f.file);
  std::size_t userTables = 0, systemCountsBehind = 0;
  for (const auto& [file, password] : files) {
    SCOPED_TRACE(file.filename().string());
    auto db = OpenDatabase(file, password);
    try {
      jet::RequireIndexesAgree(*db, jet::ReadTableDef(db->File(), db->Version(), jet::CatalogPage));
      for (const jet::CatalogEntry& t : db->Tables()) {
        const jet::TableDef def = db->OpenTable(t.name);
        jet::RequireIndexesAgree(*db, def);
        jet::TableScan scan(*db, def);
        std::uint64_t rows = 0;
        while (scan.Next()) ++rows;
        jet::CheckRowCount(def, rows);
        if (def.tableType == jet::UserTable) {
          ++userTables;
          EXPECT_EQ(rows, def.rowCount) << t.name;
        } else {
          systemCountsBehind += rows != def.rowCount;
        }
      }
    } catch (const tn::Failure& f) {
      ADD_FAILURE() << f.Description();
    }
  }
  EXPECT_GT(userTables, 50u);
  // MSysACEs of two files and MSysQueries of one: why system tables are not held to it.
  EXPECT_GE(systemCountsBehind, 3u);
}

// A reference file whose text index has the keys of some rows changed in place (in one leaf,
// the page laid out again): the check names each of those rows with the engine's key and the
// key now stored, and no other; jetdump prints every one of them.
TEST(IndexCheckNamesEntries, EveryDamagedEntry) {
  const auto source = SharedDir() / "index-keys-targeted" / "targeted-thai.mdb";
  TN_NEED_SHARED(SharedDir(), source);
  constexpr std::size_t kPage = 4096;
  std::string bytes = ReadFile(source);
  std::uint32_t leaf = 0;
  {
    auto db = OpenDatabase(source);
    const jet::TableDef def = db->OpenTable("Keys");
    const auto index = std::find_if(def.indexes.begin(), def.indexes.end(),
                                    [](const jet::IndexDef& i) { return i.name == "TxtIdx"; });
    ASSERT_NE(index, def.indexes.end());
    leaf = jet::ReadIndexEntries(db->File(), JetVersion::Jet4, index->firstPage).at(0).leaf;
  }
  jet::Bytes page(bytes.begin() + leaf * kPage, bytes.begin() + (leaf + 1) * kPage);
  std::vector<jet::Bytes> entries = jet::PageEntries(page, JetVersion::Jet4);
  ASSERT_GE(entries.size(), 8u);
  std::vector<std::string> expected;  // the lines the check must give, one a damaged entry
  for (std::size_t i : {1u, 4u, 7u}) {
    jet::Bytes& e = entries[i];
    const jet::Bytes key(e.begin(), e.end() - 4);
    const std::uint32_t rowPage = std::uint32_t{e[e.size() - 4]} << 16 |
                                  std::uint32_t{e[e.size() - 3]} << 8 | e[e.size() - 2];
    e.insert(e.end() - 5, 0x0E);  // one accent byte more before the key's end
    const jet::Bytes damaged(e.begin(), e.end() - 4);
    expected.push_back("row at page " + std::to_string(rowPage) + " row " +
                       std::to_string(e.back()) + ": engine key " + Hex(key) + ", stored key " +
                       Hex(damaged));
  }
  const auto laidOut = jet::LayOutEntries(page, JetVersion::Jet4, entries);
  ASSERT_TRUE(laidOut);
  bytes.replace(leaf * kPage, kPage, std::string(laidOut->begin(), laidOut->end()));
  TempDir dir;
  const auto file = dir.File("damaged.mdb", bytes);

  auto db = OpenDatabase(file);
  std::vector<std::string> named;
  for (const jet::IndexReport& r : jet::CheckIndexes(*db, db->OpenTable("Keys"))) {
    EXPECT_TRUE(r.checked) << r.index;
    if (r.index == "TxtIdx")
      named = r.problems;
    else
      EXPECT_TRUE(r.problems.empty()) << r.index << Some(r.problems);
  }
  std::vector<std::string> rows = named;
  std::erase(rows, std::string("the leaf entries are not in key order"));
  EXPECT_EQ(rows, expected) << Some(named);

#ifdef TN_JETDUMP
  int status = 0;
  const std::string out =
      RunCommand(std::string(TN_JETDUMP) + " --check-indexes " + QuoteArg(file.string()), &status);
  EXPECT_NE(status, 0);
  for (const std::string& line : expected)
    EXPECT_NE(out.find("\n  " + line), std::string::npos) << line << "\nin\n" << out;
#endif
}

// A Sys_Reg primary key in a sort order the engine has no codes for: its keys are not compared,
// but its entries still must point to each live row once; and an entry holding a key the row took
// from another file (the installed front-end's, as the update writes it) stands for its row.
class IndexCheckOfOneRow : public ::testing::TestWithParam<JetVersion> {
 protected:
  std::filesystem::path Make(bool unknownSortOrder) {
    auto request = jet::create::TrellanRelease(GetParam());
    request.password = "7391";
    request.primaryKey = "LicenceKey";
    const auto file = folder.Path() / "release.mdb";
    jet::create::WriteFrontEnd(request, file.string());
    if (unknownSortOrder) SetSortOrder(file, "7391", "Sys_Reg", "LicenceKey", 1034);
    return file;
  }
  jet::IndexReport PrimaryKey(const std::filesystem::path& file,
                              const std::vector<jet::Bytes>& carried = {}) {
    auto db = OpenDatabase(file, "7391");
    for (const auto& r : jet::CheckIndexes(*db, db->OpenTable("Sys_Reg"), carried))
      if (r.index == "PrimaryKey") return r;
    ADD_FAILURE() << "no primary key";
    return {};
  }
  TempDir folder;
};

TEST_P(IndexCheckOfOneRow, KeysNotComparedStillPointToTheRow) {
  const auto file = Make(true);
  const jet::IndexReport whole = PrimaryKey(file);
  EXPECT_FALSE(whole.checked);
  EXPECT_TRUE(whole.problems.empty()) << whole.problems.front();
  ChangeRowEntries(file, "7391", "Sys_Reg", [](jet::Bytes& entry) { entry.back() ^= 1; });
  const jet::IndexReport moved = PrimaryKey(file);
  EXPECT_FALSE(moved.checked);
  ASSERT_EQ(moved.problems.size(), 2u);
  EXPECT_TRUE(moved.problems[0].ends_with(" row 0: no stored entry")) << moved.problems[0];
  EXPECT_TRUE(moved.problems[1].ends_with(" row 1 matches no row")) << moved.problems[1];
  auto db = OpenDatabase(file, "7391");
  try {
    jet::RequireIndexesAgree(*db, db->OpenTable("Sys_Reg"));
    ADD_FAILURE() << "an entry pointing past the row was taken";
  } catch (const tn::Failure& f) {
    EXPECT_TRUE(f.Description().starts_with(
        "The database file is damaged: the index 'PrimaryKey' of table 'Sys_Reg' disagrees with "
        "its rows: row at page "))
        << f.Description();
  }
}

TEST_P(IndexCheckOfOneRow, AnotherFilesKeyStandsForItsRowOnly) {
  const auto file = Make(false);
  ChangeRowEntries(file, "7391", "Sys_Reg", [](jet::Bytes& entry) {
    entry.insert(entry.end() - 4, {0x21, 0x12});
  });
  const jet::Bytes stored = RowEntryKeys(file, "7391", "Sys_Reg").at(0).at(0);
  EXPECT_EQ(PrimaryKey(file).problems.size(), 1u);
  EXPECT_TRUE(PrimaryKey(file, {stored}).problems.empty());
  EXPECT_EQ(PrimaryKey(file, {jet::Bytes{0x7F, 0x01}}).problems.size(), 1u);
  // Pointing elsewhere, it stands for no row.
  ChangeRowEntries(file, "7391", "Sys_Reg", [](jet::Bytes& entry) { entry.back() ^= 1; });
  EXPECT_EQ(PrimaryKey(file, {stored}).problems.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, IndexCheckOfOneRow,
                         ::testing::Values(JetVersion::Jet4, JetVersion::Jet3), FormatCaseName());

}  // namespace
}  // namespace tn::test
