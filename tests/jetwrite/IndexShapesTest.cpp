// Index entries of every shape a settings index can take (each type ascending and descending,
// compound, unique and primary keys, Nulls) against ../shared/index-keys-shapes: for every row
// of every CSV and every index of its file, the engine's entry is the reference entry byte for
// byte; and the engine's list of the shapes it encodes names only shapes its reference files
// show.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Command.h"
#include "EngineRows.h"
#include "ReferenceText.h"
#include "ShapeRows.h"
#include "SharedData.h"
#include "jet/IndexCheck.h"
#include "jet/IndexKey.h"

namespace tn::test {
namespace {

using jet::Column;
using jet::ColumnType;
using jet::JetVersion;

std::vector<std::filesystem::path> ShapeFiles() {
  return SharedFiles({"index-keys-shapes"}, ".mdb");
}

TEST(IndexKeyShapes, EveryRowGetsItsEntry) {
  const auto files = ShapeFiles();
  for (const auto& f : files) TN_NEED_SHARED(SharedDir(), f);
  std::size_t rows = 0, entries = 0;
  std::set<std::pair<ColumnType, bool>> shapes;  // the single-column shapes compared
  // The General order's features in descending text keys: kana, marks and end characters.
  std::set<std::string> descendingFeatures;
  for (const auto& file : files) {
    auto db = OpenDatabase(file);
    const jet::TableDef def = db->OpenTable("Keys");
    std::ifstream in(std::filesystem::path(file).replace_extension(".csv"));
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << file;
    const std::vector<std::string> header = CsvFields(line);
    std::size_t wrong = 0;
    while (std::getline(in, line)) {
      const std::vector<std::string> f = CsvFields(line);
      ASSERT_EQ(f.size(), header.size()) << file << ": " << line;
      std::map<std::string, std::string> row;
      for (std::size_t i = 0; i < f.size(); ++i) row[header[i]] = f[i];
      ++rows;
      for (const jet::IndexDef& index : def.indexes) {
        std::vector<const Column*> columns;
        std::vector<bool> ascending;
        std::vector<std::optional<jet::Bytes>> values;
        for (const jet::IndexColumn& ic : index.columns) {
          const Column* c = nullptr;
          for (const Column& col : def.columns)
            if (col.number == ic.columnNumber) c = &col;
          ASSERT_TRUE(c) << file << " " << index.name;
          columns.push_back(c);
          ascending.push_back(ic.ascending);
          values.push_back(CsvValue(*c, row));
        }
        if (columns.size() == 1) shapes.insert({columns[0]->type, ascending[0]});
        if (columns.size() == 1 && columns[0]->type == ColumnType::Text && !ascending[0]) {
          std::istringstream points(row.at(columns[0]->name));
          for (std::string hex; points >> hex;) {
            if (hex == "NULL") break;
            const unsigned long u = std::stoul(hex, nullptr, 16);
            if ((u >= 0x3041 && u <= 0x30FF) || (u >= 0xFF66 && u <= 0xFF9F))
              descendingFeatures.insert("kana");
            if ((u >= 0x0300 && u <= 0x036F) || u == 0x3099 || u == 0x309A)
              descendingFeatures.insert("marks");
            if (u == '-' || u == '\'' || u == 0x2019 || u == 0x00AD)
              descendingFeatures.insert("end characters");
          }
        }
        const auto expected = FromHex(row.at("key_" + index.name));
        std::string why;
        const auto key = jet::EncodeKey(columns, ascending, JetVersion::Jet4, values, &why);
        ++entries;
        if (key != expected && ++wrong <= 5)
          ADD_FAILURE() << file.filename().string() << " id " << row.at("id") << " " << index.name
                        << "\n  engine   " << Hex(key) << " " << why << "\n  expected "
                        << Hex(expected);
      }
    }
    EXPECT_EQ(wrong, 0u) << file.filename().string();
  }
  EXPECT_EQ(rows, 9150u);  // as the folder's README counts them
  // Each of the twelve types, both directions, alone in an index.
  EXPECT_EQ(shapes.size(), 24u);
  EXPECT_EQ(descendingFeatures, (std::set<std::string>{"end characters", "kana", "marks"}));
  std::cout << "entries compared: " << entries << " of " << rows << " rows\n";
}

// jetdump's check agrees with every index of every file there.
TEST(IndexKeyShapes, JetdumpChecksEveryFile) {
#ifndef TN_JETDUMP
  GTEST_SKIP() << "no jetdump";
#else
  const auto files = ShapeFiles();
  for (const auto& f : files) TN_NEED_SHARED(SharedDir(), f);
  for (const auto& file : files) {
    int status = 0;
    const std::string out = RunCommand(
        std::string(TN_JETDUMP) + " --check-indexes " + QuoteArg(file.string()), &status);
    EXPECT_EQ(status, 0) << file << "\n" << out;
    EXPECT_NE(out.find("Keys."), std::string::npos) << out;
    EXPECT_EQ(out.find("not checked"), std::string::npos) << out;
  }
#endif
}

// Each shape the engine lists is shown by the reference file it names: an index there with a
// column of that shape, on rows, that the engine's check finds in agreement with its table.
TEST(ListedShapes, EachIsShownByItsReferenceFile) {
  std::map<std::string, std::vector<const jet::ListedShape*>> byFile;
  for (const jet::ListedShape& s : jet::ListedShapes()) byFile[s.file].push_back(&s);
  for (const auto& [name, shapes] : byFile) {
    const auto file = SharedDir() / name;
    TN_NEED_SHARED(SharedDir(), file);
    auto db = OpenDatabase(file);
    std::set<std::tuple<ColumnType, bool>> shown;
    for (const jet::CatalogEntry& t : db->Tables()) {
      const jet::TableDef def = db->OpenTable(t.name);
      if (def.rowCount == 0) continue;
      std::set<std::string> agreeing;
      for (const jet::IndexReport& r : jet::CheckIndexes(*db, def))
        if (r.checked && r.problems.empty() && r.entries > 0) agreeing.insert(r.index);
      for (const jet::IndexDef& index : def.indexes) {
        if (!agreeing.count(index.name)) continue;
        for (const jet::IndexColumn& ic : index.columns)
          for (const Column& c : def.columns)
            if (c.number == ic.columnNumber) shown.insert({c.type, ic.ascending});
      }
    }
    for (const jet::ListedShape* s : shapes) {
      EXPECT_TRUE(shown.count({s->shape.type, s->shape.ascending}))
          << name << " shows no " << (s->shape.ascending ? "ascending " : "descending ")
          << jet::TypeName(s->shape.type) << " key";
      EXPECT_TRUE(s->heldBy == "IndexKeyShapes.EveryRowGetsItsEntry" ||
                  s->heldBy == "IndexCheckOnAccessFiles.EveryIndexReadsAndAgrees")
          << s->heldBy;
    }
  }
}

// A shape no reference shows is refused, with its reason, in place of a guessed key.
TEST(ListedShapes, AnUnlistedShapeIsRefused) {
  struct Case {
    JetVersion version;
    ColumnType type;
    bool ascending;
    std::string value;  // text form
    std::string why;
  };
  const std::vector<Case> cases = {
      {JetVersion::Jet4, ColumnType::Binary, false, "0a0b",
       "no descending index key for the type Binary in an Access 2000 file"},
      {JetVersion::Jet3, ColumnType::Binary, false, "0a0b",
       "no descending index key for the type Binary in an Access 97 file"},
      {JetVersion::Jet3, ColumnType::Memo, true, "a",
       "no ascending index key for the type Memo in an Access 97 file"},
      {JetVersion::Jet4, ColumnType::OLE, true, "0a", "for the type OLE Object"},
  };
  for (const Case& c : cases) {
    Column col;
    col.name = "Code";
    col.type = c.type;
    std::string why;
    EXPECT_FALSE(jet::EncodeKeyColumn(col, c.version, jet::TextToValue(col, c.version, c.value),
                                      c.ascending, &why))
        << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_NE(why.find("'Code'"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace tn::test
