// The main update where the release's Sys_Reg has an index the installed one lacks, for each key
// shape: the installed values (taken from ../shared/index-keys-shapes) go into the new front-end,
// whose entry for the row is the one the reference data gives for them, and mdb-export reads the
// row. A shape the engine does not encode, and an installed key that is not the key of its own
// row (one byte changed), are refused with nothing changed and a text an administrator can act
// on.
#include <gtest/gtest.h>

#include <functional>

#include "Command.h"
#include "EngineRows.h"
#include "IndexPatch.h"
#include "MdbTools.h"
#include "Presets.h"
#include "ReferenceText.h"
#include "Scenario.h"
#include "ShapeRows.h"
#include "SharedData.h"
#include "jet/IndexCheck.h"
#include "jet/IndexKey.h"
#include "jet/create/FrontEndWriter.h"
#include "startup/state/Layout.h"

namespace tn::test {
namespace {

using jet::ColumnType;
using jet::JetVersion;
using jet::create::ColumnRequest;

struct ShapeCase {
  const char* csv;                     // under index-keys-shapes, without .csv
  const char* entry;                   // the CSV's key field
  std::vector<ColumnRequest> columns;  // added to both files' Sys_Reg
  const char* key;                     // the release's index on them (FrontEndRequest's form)
  bool primary;                        // a primary key, else a plain index
};

ColumnRequest V(ColumnType t) {
  ColumnRequest c{"V", t};
  if (t == ColumnType::Text) c.length = 255;
  if (t == ColumnType::Numeric) {
    c.precision = 28;
    c.scale = 6;
  }
  return c;
}

std::vector<ShapeCase> ShapeCases() {
  using T = ColumnType;
  std::vector<ShapeCase> cases;
  const std::pair<T, const char*> single[] = {
      {T::Text, "single-text"},         {T::Memo, "single-memo"},
      {T::Byte, "single-byte"},         {T::Integer, "single-integer"},
      {T::Long, "single-long"},         {T::Currency, "single-currency"},
      {T::Single, "single-single"},     {T::Double, "single-double"},
      {T::DateTime, "single-datetime"}, {T::Boolean, "single-yesno"},
      {T::Guid, "single-guid"},         {T::Numeric, "single-decimal-28-6"}};
  for (const auto& [type, csv] : single) {
    // A primary key cannot be on a Memo or Yes/No column: those take a plain index.
    const bool primary = type != T::Memo && type != T::Boolean;
    cases.push_back({csv, "key_VAsc", {V(type)}, "V", primary});
    cases.push_back({csv, "key_VDesc", {V(type)}, "V:desc", primary});
  }
  const ColumnRequest a{"A", T::Text, 255}, b{"B", T::Text, 255}, bLong{"B", T::Long},
      c{"C", T::DateTime}, bDate{"B", T::DateTime};
  cases.push_back({"pk-textdesc-textasc", "key_PrimaryKey", {a, b}, "A:desc,B", true});
  cases.push_back({"pk-textasc-datedesc", "key_PrimaryKey", {a, bDate}, "A,B:desc", true});
  cases.push_back({"compound-three-mixed", "key_Cmp", {a, bLong, c}, "A,B:desc,C", false});
  return cases;
}

std::string CaseName(const ShapeCase& c) {
  std::string name;
  for (const char ch : std::string(c.csv) + "_" + c.entry)
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  return name;
}

// The engine's column of a request, as the values' text forms need it.
jet::Column ColumnOf(const ColumnRequest& r) {
  jet::Column c;
  c.name = r.name;
  c.type = r.type;
  c.precision = r.precision;
  c.scale = r.scale;
  return c;
}

// A row whose values in the columns are all there and read back the same through their text
// forms (no NaN, infinity or negative zero; no text of trailing spaces the capture keeps as is).
bool Usable(const std::vector<ColumnRequest>& columns, const ShapeRow& row) {
  for (const ColumnRequest& r : columns) {
    const jet::Column c = ColumnOf(r);
    const auto v = CsvValue(c, row);
    if (!v) return false;
    if (r.type == ColumnType::Single || r.type == ColumnType::Double) {
      const std::string& shown = row.at(r.name);
      if (shown == "NaN" || shown.find("Infinity") != std::string::npos || shown == "-0.0")
        return false;
    }
    if (IsTextual(r.type) && (v->empty() || TextOfCodePoints(row.at(r.name)).second.ends_with(" ")))
      return false;
    if (jet::TextToValue(c, JetVersion::Jet4, jet::ValueToText(c, JetVersion::Jet4, *v)) != *v)
      return false;
  }
  return true;
}

std::string TextOf(const ColumnRequest& r, const ShapeRow& row) {
  const jet::Column c = ColumnOf(r);
  if (IsTextual(r.type)) return TextOfCodePoints(row.at(r.name)).second;
  return jet::ValueToText(c, JetVersion::Jet4, *CsvValue(c, row));
}

jet::create::FrontEndRequest WithColumns(jet::create::FrontEndRequest request,
                                         const std::vector<ColumnRequest>& columns,
                                         const ShapeRow& row) {
  for (const ColumnRequest& c : columns) {
    request.columns.push_back(c);
    request.row->push_back(TextOf(c, row));
  }
  return request;
}

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class KeyShapeUpdate : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(KeyShapeUpdate, NewFrontEndHoldsTheReferenceEntry) {
  const ShapeCase& c = GetParam();
  const auto csv = SharedDir() / "index-keys-shapes" / (std::string(c.csv) + ".csv");
  TN_NEED_SHARED(SharedDir(), csv);
  std::vector<ShapeRow> rows;
  for (const ShapeRow& r : ReadShapeRows(csv))
    if (Usable(c.columns, r)) rows.push_back(r);
  ASSERT_GE(rows.size(), 2u);
  const ShapeRow& installedRow = rows[0];
  const ShapeRow& releaseRow = rows[1];

  auto backend = MakeJetBackend();
  Harness h(*backend);
  auto write = [&](jet::create::FrontEndRequest request, const std::string& windowsPath) {
    request.password = h.password;
    jet::create::WriteFrontEnd(request, h.ws.HostPath(windowsPath).string());
  };
  write(WithColumns(jet::create::TrellanInstalled(JetVersion::Jet4), c.columns, installedRow),
        paths::Main);
  auto release = WithColumns(jet::create::TrellanRelease(JetVersion::Jet4), c.columns, releaseRow);
  (c.primary ? release.primaryKey : release.index) = c.key;
  write(release, paths::Release(h.ws, "Trellan.mde"));
  write(release, paths::Release(h.ws, "TrellanNWClient.mde"));
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
  h.ws.Put(paths::Opt, kOldOpt);

  const auto ended = h.Click(true);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;
  const auto file = h.ws.HostPath(paths::Main);
  const auto keys = RowEntryKeys(file, h.password, "Sys_Reg");
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_EQ(keys[0].size(), 1u);
  EXPECT_EQ(Hex(keys[0][0]), installedRow.at(c.entry)) << "id " << installedRow.at("id");
  {
    auto db = OpenDatabase(file, h.password);
    for (const jet::IndexReport& r : jet::CheckIndexes(*db, db->OpenTable("Sys_Reg"))) {
      EXPECT_TRUE(r.checked) << r.index << ": " << r.notChecked;
      EXPECT_TRUE(r.problems.empty()) << r.index << ": " << r.problems.at(0);
    }
  }
  const Row row = h.RowOf(paths::Main);
  for (const ColumnRequest& col : c.columns) {
    bool found = false;
    for (const auto& [name, value] : row.fields)
      if (name == col.name) {
        found = true;
        EXPECT_EQ(value, TextOf(col, installedRow)) << col.name;
      }
    EXPECT_TRUE(found) << col.name;
  }
  if (HaveMdbTools()) {
    const MdbRows exported = MdbExport(file, "Sys_Reg");
    ASSERT_EQ(exported.rows.size(), 1u);
    for (const ColumnRequest& col : c.columns) {
      // mdbtools shows a character past U+FFFF as "??".
      const std::string text = TextOf(col, installedRow);
      const bool beyondBmp = std::any_of(text.begin(), text.end(), [](char ch) {
        return (static_cast<unsigned char>(ch) & 0xF8) == 0xF0;
      });
      if (col.type == ColumnType::Long || col.type == ColumnType::Integer ||
          col.type == ColumnType::Byte || (IsTextual(col.type) && !beyondBmp)) {
        EXPECT_EQ(exported.Column(col.name).at(0), TextOf(col, installedRow)) << col.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, KeyShapeUpdate, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& info) { return CaseName(info.param); });

const char* const kShapeRemedy =
    "Have the release built with that index ascending and in the General sort order, or "
    "without it, and run the update again.";

// Puts the support databases in place beside the front-ends written and clicks Update: refused
// with the number a Jet error reports and the text made from the release's file as the update
// names it (shown, the path it copies from), with nothing changed.
void ExpectShapeRefused(Harness& h, const std::function<std::string(const std::string&)>& text) {
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
  h.ws.Put(paths::Opt, kOldOpt);
  h.ws.Put(paths::Temp, kOldTemp);
  const std::string before = h.ws.Fingerprint(paths::Main);

  const auto ended = h.Click(true);
  ASSERT_TRUE(ended) << "not refused";
  EXPECT_EQ(ended->number, -2147467259);
  const std::string shown = layout::UpdateFolderCopied(h.ws.AppPath()) + "Trellan.mde";
  EXPECT_EQ(ended->description, text(shown));
  ExpectMainLeftAsItWas(h, before);
}

// A release whose Sys_Reg index is on a text in another sort order, which the engine does not
// encode, and an installed file without that index: refused with nothing changed, and the text
// says which file, table, index and column, what cannot be done and what to do.
TEST(KeyShapeRefused, UnlistedShapeChangesNothing) {
  for (const auto& [jet3, descending] :
       {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
    SCOPED_TRACE(std::string(jet3 ? "Jet 3 " : "Jet 4 ") +
                 (descending ? "descending" : "ascending"));
    const JetVersion v = jet3 ? JetVersion::Jet3 : JetVersion::Jet4;
    auto backend = MakeJetBackend(jet3);
    Harness h(*backend);
    ColumnRequest site{"SiteCode", ColumnType::Text, 20};
    site.sortOrder = 1034;
    auto write = [&](jet::create::FrontEndRequest request, const std::string& windowsPath,
                     const std::optional<std::string>& value, bool indexed) {
      request.password = h.password;
      request.columns.push_back(site);
      request.row->push_back(value);
      if (indexed) request.index = descending ? "SiteCode:desc" : "SiteCode";
      jet::create::WriteFrontEnd(request, h.ws.HostPath(windowsPath).string());
    };
    write(jet::create::TrellanInstalled(v), paths::Main, "Praxis12", false);
    const std::string release = paths::Release(h.ws, "Trellan.mde");
    // Its row's value is Null, whose key is the same in every sort order.
    write(jet::create::TrellanRelease(v), release, std::nullopt, true);
    write(jet::create::TrellanRelease(v), paths::Release(h.ws, "TrellanNWClient.mde"), std::nullopt,
          true);
    ASSERT_NO_FATAL_FAILURE(ExpectShapeRefused(h, [&](const std::string& shown) {
      return "The release's front-end " + shown +
             " cannot take this installation's settings: in its table 'Sys_Reg', the index "
             "'SettingsIndex' on the column 'SiteCode' cannot be brought up to date: this "
             "engine cannot write its key for the installation's values (the column "
             "'SiteCode' is sorted in the sort order 1034" +
             (jet3 ? "" : " version 0") +
             ", and this engine encodes "
             "text keys in the General sort order (1033) only), and the installed "
             "front-end's own key cannot stand in for it (that file's table has no index on "
             "the same columns). Nothing was changed: the installed front-end " +
             std::string(paths::Main) + " is as it was. " + kShapeRemedy;
    }));
  }
}

// An installed front-end whose Sys_Reg primary-key entry had one byte changed, in a shape the
// engine encodes: its key is not carried into the new front-end; the update is refused with
// nothing changed, naming the installed file as the one at fault.
TEST(KeyShapeRefused, DamagedInstalledKeyChangesNothing) {
  for (const bool jet3 : {false, true}) {
    SCOPED_TRACE(jet3 ? "Jet 3" : "Jet 4");
    const JetVersion v = jet3 ? JetVersion::Jet3 : JetVersion::Jet4;
    auto backend = MakeJetBackend(jet3);
    Harness h(*backend);
    auto write = [&](jet::create::FrontEndRequest request, const std::string& windowsPath) {
      request.password = h.password;
      request.primaryKey = "LicenceKey";
      jet::create::WriteFrontEnd(request, h.ws.HostPath(windowsPath).string());
    };
    write(jet::create::TrellanInstalled(v), paths::Main);
    const auto installed = h.ws.HostPath(paths::Main);
    const jet::Bytes good = RowEntryKeys(installed, h.password, "Sys_Reg").at(0).at(0);
    ChangeRowEntries(installed, h.password, "Sys_Reg", [](jet::Bytes& e) { e[2] ^= 0x01; });
    const jet::Bytes damaged = RowEntryKeys(installed, h.password, "Sys_Reg").at(0).at(0);
    ASSERT_NE(damaged, good);
    const std::string release = paths::Release(h.ws, "Trellan.mde");
    write(jet::create::TrellanRelease(v), release);
    write(jet::create::TrellanRelease(v), paths::Release(h.ws, "TrellanNWClient.mde"));
    ASSERT_NO_FATAL_FAILURE(ExpectShapeRefused(h, [&](const std::string& shown) {
      return "The installed front-end " + std::string(paths::Main) +
             " cannot be updated: in its table 'Sys_Reg', the entry of the index "
             "'PrimaryKey' on the column 'LicenceKey' for the settings row holds the key " +
             Hex(damaged) + ", which is not the key of the row's values (" + Hex(good) +
             "): that index is damaged, and its key is not carried into the new front-end. "
             "Nothing was changed: the installed front-end is as it was, and the release's "
             "front-end " +
             shown +
             " was not installed. Have the installed front-end repaired (in Access: Compact "
             "and Repair Database), then run the update again.";
    }));
    // The engine's own check finds the same stored key in the installed file.
    auto db = OpenDatabase(installed, h.password);
    const auto reports = jet::CheckIndexes(*db, db->OpenTable("Sys_Reg"));
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].problems.size(), 1u);
    EXPECT_NE(
        reports[0].problems[0].find("engine key " + Hex(good) + ", stored key " + Hex(damaged)),
        std::string::npos)
        << reports[0].problems[0];
  }
}

// Jet 3 keys of every type the engine encodes there, ascending and descending, as a release's
// primary key the installed file lacks: the new front-end's index agrees with its row by the
// engine's check, which Access 97's own file of these shapes holds (ListedShapes), and
// mdb-export reads the row.
TEST(KeyShapeUpdateJet3, NewFrontEndIndexAgrees) {
  using T = ColumnType;
  struct Values {
    T type;
    std::string installed, release;
  };
  const Values values[] = {{T::Text, "Praxis-M\xC3\xBCller 12", "DEFAULT"},
                           {T::Byte, "200", "1"},
                           {T::Integer, "-1234", "7"},
                           {T::Long, "-70000", "1"},
                           {T::Currency, "149.95", "0"},
                           {T::Single, "-0.5", "1"},
                           {T::Double, "3.25", "-1"},
                           {T::DateTime, "1899-12-29 06:00:00", "2020-01-01 00:00:00"},
                           {T::Guid, "{01234567-89AB-CDEF-0123-456789ABCDEF}",
                            "{FEDCBA98-7654-3210-FEDC-BA9876543210}"}};
  for (const auto& [type, installedValue, releaseValue] : values) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(jet::TypeName(type) + (descending ? " descending" : " ascending"));
      auto backend = MakeJetBackend(true);
      Harness h(*backend);
      ColumnRequest column = V(type);
      auto write = [&](jet::create::FrontEndRequest request, const std::string& windowsPath,
                       bool keyed) {
        request.password = h.password;
        request.columns.push_back(column);
        request.row->push_back(keyed ? releaseValue : installedValue);
        if (keyed) request.primaryKey = descending ? "V:desc" : "V";
        jet::create::WriteFrontEnd(request, h.ws.HostPath(windowsPath).string());
      };
      write(jet::create::TrellanInstalled(JetVersion::Jet3), paths::Main, false);
      write(jet::create::TrellanRelease(JetVersion::Jet3), paths::Release(h.ws, "Trellan.mde"),
            true);
      write(jet::create::TrellanRelease(JetVersion::Jet3),
            paths::Release(h.ws, "TrellanNWClient.mde"), true);
      h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
      h.ws.Put(paths::Opt, kOldOpt);

      const auto ended = h.Click(true);
      ASSERT_FALSE(ended) << ended->number << " " << ended->description;
      const auto file = h.ws.HostPath(paths::Main);
      auto db = OpenDatabase(file, h.password);
      const jet::TableDef def = db->OpenTable("Sys_Reg");
      ASSERT_EQ(def.indexes.size(), 1u);
      EXPECT_EQ(def.indexes[0].columns.at(0).ascending, !descending);
      for (const jet::IndexReport& r : jet::CheckIndexes(*db, def)) {
        EXPECT_TRUE(r.checked) << r.index << ": " << r.notChecked;
        EXPECT_TRUE(r.problems.empty()) << r.index;
        EXPECT_EQ(r.entries, 1u);
      }
      // The row holds the installed value, and the entry is no longer the release's.
      bool read = false;
      for (const auto& [name, v] : h.RowOf(paths::Main).fields) {
        if (name != "V") continue;
        read = true;
        EXPECT_EQ(v, installedValue);
      }
      EXPECT_TRUE(read);
      EXPECT_NE(
          RowEntryKeys(file, h.password, "Sys_Reg"),
          RowEntryKeys(h.ws.HostPath(paths::Release(h.ws, "Trellan.mde")), h.password, "Sys_Reg"));
      if (HaveMdbTools()) {
        EXPECT_EQ(MdbExport(file, "Sys_Reg").rows.size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace tn::test
