// The catalog's rows as the writer of new files builds them, read back by the reader the engine
// lists a file's tables with: only tables are listed, with their definition page and flags.
#include <gtest/gtest.h>

#include "base/Failure.h"
#include "jet/Catalog.h"
#include "jet/Row.h"
#include "jet/create/Columns.h"
#include "values/Bytes.h"

namespace tn::jet {
namespace {

TableDef CatalogDef(JetVersion v, std::optional<std::uint16_t> without = std::nullopt) {
  std::vector<create::ColumnRequest> requests;
  for (std::size_t i = 0; i < kCatalogColumns.size(); ++i) {
    const CatalogColumnDef& c = kCatalogColumns[i];
    if (i != without) requests.push_back({std::string(c.name), c.type, c.length});
  }
  return create::NewTableDef("MSysObjects", SystemTable, create::LayOutColumns(v, requests));
}

TEST(CatalogRows, ReadBackAsTheTablesTheyName) {
  struct Case {
    const char* what;
    CatalogObject object;
    std::optional<std::uint32_t> page;  // listed as a table at this page, or not at all
    bool system = false;
  };
  const Case cases[] = {
      {"a user's table", {77, ObjectId::Tables, "Sys_Reg", 1, 0}, 77},
      {"a system table", {2, ObjectId::Tables, "MSysObjects", 1, 0x80000000}, 2, true},
      {"a hidden system table", {9, ObjectId::Tables, "MSysACEs", 1, 0x00000002}, 9, true},
      // The id's top byte is no part of the page.
      {"a table with a high id byte", {0x01000123, ObjectId::Tables, "T", 1, 0}, 0x123},
      {"a container", {ObjectId::Tables, ObjectId::Root, "Tables", 3, 0x80000000}, std::nullopt},
      {"a query", {0x01000200, ObjectId::Tables, "qry", 5, 0}, std::nullopt},
      {"a form", {0x01000300, 0x0F000004, "frmMain", 0x8000, 0}, std::nullopt},
      {"a report", {0x01000301, 0x0F000005, "rptMain", 0x8004, 0}, std::nullopt},
  };
  for (JetVersion v : {JetVersion::Jet4, JetVersion::Jet3}) {
    const TableDef def = CatalogDef(v);
    const CatalogReader reader(def, v);
    for (const Case& c : cases) {
      const auto table = reader.Table(BuildCatalogRow(v, def.columns, c.object, 45276.5));
      ASSERT_EQ(table.has_value(), c.page.has_value()) << c.what;
      if (!table) continue;
      EXPECT_EQ(table->name, c.object.name) << c.what;
      EXPECT_EQ(table->page, *c.page) << c.what;
      EXPECT_EQ(table->System(), c.system) << c.what;
    }
  }
}

TEST(CatalogRows, ACatalogWithoutItsIdNameOrTypeIsDamaged) {
  for (std::uint16_t lacking : {CatalogColumn::Id, CatalogColumn::Name, CatalogColumn::Type}) {
    const TableDef def = CatalogDef(JetVersion::Jet4, lacking);
    try {
      CatalogReader reader(def, JetVersion::Jet4);
      ADD_FAILURE() << kCatalogColumns[lacking].name << ": read without complaint";
    } catch (const Failure& f) {
      EXPECT_NE(f.Description().find("the catalog lacks its columns"), std::string::npos)
          << f.Description();
    }
  }
  // Without Flags every table is the user's.
  const TableDef def = CatalogDef(JetVersion::Jet4, CatalogColumn::Flags);
  std::vector<RowValue> values(def.columns.size());
  values[CatalogColumn::Id] = LittleEndian(2, 4);
  values[CatalogColumn::Name] = EncodeText(JetVersion::Jet4, "MSysObjects", true);
  values[CatalogColumn::Type] = LittleEndian(1, 2);
  const auto table =
      CatalogReader(def, JetVersion::Jet4).Table(EncodeRow(def.columns, JetVersion::Jet4, values));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->page, 2u);
  EXPECT_FALSE(table->System());
}

}  // namespace
}  // namespace tn::jet
