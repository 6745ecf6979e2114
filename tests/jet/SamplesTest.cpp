// Every table of every real Access file in the samples (and the fixtures), as jetdump prints
// it, against mdbtools reading the same file: the same tables, the same rows, value for value
// once both sides' formats are brought to one form.
//
// Rows are compared as a multiset: mdbtools returns a moved row where its bytes now are, Jet
// (and jetdump) where the row was first stored, so the two orders differ for such tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "CaseNames.h"
#include "Command.h"
#include "MdbTools.h"
#include "SharedData.h"
#include "base/Failure.h"
#include "jet/Database.h"

namespace tn::jet {
namespace {

using test::HaveMdbTools;
using test::QuoteArg;
using test::RunCommand;

// ---- jetdump's JSON lines: flat objects of strings, numbers, true, false, null ----

struct JsonValue {
  enum Kind { Null, Bool, Number, String } kind = Null;
  std::string text;  // the number's text, the string, "true"/"false"
};

std::vector<std::vector<JsonValue>> ParseJsonLines(const std::string& out) {
  std::vector<std::vector<JsonValue>> rows;
  std::size_t i = 0;
  auto fail = [&] { throw std::runtime_error("bad JSON at " + std::to_string(i)); };
  auto readString = [&] {
    std::string s;
    if (out[i] != '"') fail();
    ++i;
    while (i < out.size() && out[i] != '"') {
      if (out[i] == '\\') {
        const char e = out[++i];
        switch (e) {
          case 'n':
            s += '\n';
            break;
          case 'r':
            s += '\r';
            break;
          case 't':
            s += '\t';
            break;
          case 'u':
            s += static_cast<char>(std::stoi(out.substr(i + 1, 4), nullptr, 16));
            i += 4;
            break;
          default:
            s += e;
        }
        ++i;
      } else {
        s += out[i++];
      }
    }
    ++i;
    return s;
  };
  while (i < out.size()) {
    if (out[i] != '{') fail();
    ++i;
    std::vector<JsonValue> row;
    while (out[i] != '}') {
      readString();  // the key: column order is checked through the definition
      if (out[i++] != ':') fail();
      JsonValue v;
      if (out[i] == '"') {
        v.kind = JsonValue::String;
        v.text = readString();
      } else {
        const std::size_t end = out.find_first_of(",}", i);
        v.text = out.substr(i, end - i);
        v.kind = v.text == "null"                        ? JsonValue::Null
                 : v.text == "true" || v.text == "false" ? JsonValue::Bool
                                                         : JsonValue::Number;
        i = end;
      }
      row.push_back(v);
      if (out[i] == ',') ++i;
    }
    i += 2;  // "}\n"
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- one form for both sides ----

std::string TrimDecimal(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string Significant(const std::string& s, int digits) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string WithoutDashes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// What both sides show alike, in the one form they are compared in: floating point to the
// digits mdbtools prints, exact decimals without trailing zeros, date and time to the second,
// binary in lower-case hex.
std::string Compared(ColumnType type, const std::string& text) {
  switch (type) {
    case ColumnType::Single:
      return Significant(text, 6);
    case ColumnType::Double:
      return Significant(text, 13);
    case ColumnType::Currency:
    case ColumnType::Numeric:
      return TrimDecimal(text);
    case ColumnType::DateTime:
      return text.substr(0, 19);
    case ColumnType::Binary:
    case ColumnType::OLE:
      return Lower(text);
    default:
      return text;
  }
}

// jetdump's text of a value in the compared form, or nothing when mdbtools is known not to show
// the value faithfully (dates before 1900, which it prints as day 0 of 1900).
std::optional<std::string> Ours(const Column& c, JetVersion v, const JsonValue& value) {
  if (value.kind == JsonValue::Null) return "NULL";
  std::string a = value.text;
  switch (c.type) {
    case ColumnType::Boolean:
      return value.text == "true" ? "1" : "0";
    case ColumnType::DateTime:
      if (a < "1900-01-01") return std::nullopt;
      break;
    case ColumnType::Guid:
      return WithoutDashes(a);
    case ColumnType::Memo:
      if (a.empty()) return "NULL";  // mdbtools shows an empty memo as Null
      [[fallthrough]];
    case ColumnType::Text:
      if (v == JetVersion::Jet3) {
        // The five bytes Windows-1252 leaves undefined: mdbtools shows '?'.
        for (const char* c1 : {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D"})
          for (std::size_t at; (at = a.find(c1)) != std::string::npos;) a.replace(at, 2, 1, '?');
      }
      return a;
    default:
      break;
  }
  return Compared(c.type, a);
}

// mdb-export's text of a value in the compared form.
std::string Theirs(const Column& c, const std::optional<std::string>& field) {
  if (!field) return "NULL";
  const std::string& value = *field;
  switch (c.type) {
    case ColumnType::Guid: {
      // Jet 3 files: mdbtools gives the hex of its braced text, which lacks one of the dashes.
      std::string text = value;
      if (!value.empty() && value[0] != '{') {
        text.clear();
        for (std::size_t i = 0; i + 1 < value.size(); i += 2)
          text += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
      }
      return WithoutDashes(text);
    }
    case ColumnType::Memo:
      return value.empty() ? "NULL" : value;
    default:
      return Compared(c.type, value);
  }
}

// A folder without its files is one case that says so (skips, or fails where the shared data is
// expected).
std::vector<std::filesystem::path> Files() {
  return test::SharedFiles({"jet-samples/jet3", "jet-samples/jet4", "fixtures"}, ".mdb");
}

class Samples : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(Samples, JetdumpReadsEveryTableAsMdbtoolsDoes) {
#ifndef TN_JETDUMP
  GTEST_SKIP() << "jetdump is not part of this build";
#else
  TN_NEED_SHARED(test::SharedDir(), GetParam());
  if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools absent (mdb-export, mdb-tables)";
  const auto& file = GetParam();
  const bool fixture = file.parent_path().filename() == "fixtures";
  const std::string password = fixture && file.filename() != "nopassword.mdb" ? "7391" : "";
  const std::string dump = std::string(TN_JETDUMP) +
                           (password.empty() ? "" : " --password " + password) + " " +
                           QuoteArg(file.string());

  int status = 0;
  const std::string listed = RunCommand(dump, &status);
  ASSERT_EQ(status, 0) << listed;
  std::set<std::string> ours, theirs;
  for (std::size_t s = 0, e; (e = listed.find('\n', s)) != std::string::npos; s = e + 1)
    ours.insert(listed.substr(s, e - s));
  for (const auto& table : test::MdbTables(file)) theirs.insert(table);
  EXPECT_EQ(ours, theirs);

  Database db(OpenFileStore(file, false, file.string()), file.string(), password);
  for (const auto& table : theirs) {
    SCOPED_TRACE(file.filename().string() + " " + table);
    const TableDef def = db.OpenTable(table);
    const auto rows = ParseJsonLines(RunCommand(dump + " " + QuoteArg(table), &status));
    ASSERT_EQ(status, 0);
    const test::MdbRows exported = test::MdbExport(file, table, "%Y-%m-%dT%H:%M:%S");
    const std::vector<std::string>& header = exported.header;
    const std::vector<test::MdbRow>& csv = exported.rows;
    ASSERT_EQ(header.size(), def.columns.size());
    for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], def.columns[i].name);
    ASSERT_EQ(rows.size(), csv.size());

    std::vector<std::string> a, b;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), def.columns.size());
      ASSERT_EQ(csv[r].size(), def.columns.size());
    }
    // Each row in one form per side; a column mdbtools cannot show is left out of both.
    std::vector<std::vector<std::optional<std::string>>> mine(rows.size());
    std::vector<bool> skip(def.columns.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t i = 0; i < def.columns.size(); ++i) {
        mine[r].push_back(Ours(def.columns[i], db.Version(), rows[r][i]));
        if (!mine[r][i]) skip[i] = true;
      }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::string x, y;
      for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (skip[i]) continue;
        x += *mine[r][i] + '\x1F';
        y += Theirs(def.columns[i], csv[r][i]) + '\x1F';
      }
      a.push_back(x);
      b.push_back(y);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::size_t differing = 0;
    for (std::size_t r = 0; r < a.size(); ++r)
      if (a[r] != b[r] && ++differing <= 3)
        ADD_FAILURE() << "jetdump: " << a[r] << "\nmdbtools: " << b[r];
    EXPECT_EQ(differing, 0u);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(EveryFile, Samples, ::testing::ValuesIn(Files()), [](const auto& info) {
  return test::TestName(info.param.parent_path().filename().string() + "_" +
                        info.param.stem().string());
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Samples);

// A page a table's usage map names that is not one of its data pages is damage: no file Access
// or another writer made, in any folder of the shared data, has one in any table, the catalog
// and the system tables included.
TEST(EverySharedFile, EveryTableScansToItsEnd) {
  std::size_t files = 0, tables = 0, rows = 0;
  for (const char* folder :
       {"jet-samples/jet3", "jet-samples/jet4", "fixtures", "index-keys", "index-keys-targeted"}) {
    for (const auto& file : test::SharedFiles({folder}, ".mdb")) {
      TN_NEED_SHARED(test::SharedDir(), file);
      SCOPED_TRACE(file.string());
      const bool fixture = std::string_view(folder) == "fixtures";
      const std::string password = fixture && file.filename() != "nopassword.mdb" ? "7391" : "";
      try {
        Database db(OpenFileStore(file, false, file.string()), file.string(), password);
        const TableDef catalog = ReadTableDef(db.File(), db.Version(), CatalogPage);
        for (TableScan scan(db, catalog); scan.Next();) ++rows;
        for (const auto& entry : db.Tables()) {
          const TableDef def = db.OpenTable(entry.name);
          for (TableScan scan(db, def); scan.Next();) ++rows;
          ++tables;
        }
      } catch (const Failure& f) {
        ADD_FAILURE() << f.Description();
      }
      ++files;
    }
  }
  std::cout << "scanned " << tables << " tables of " << files << " files, " << rows << " rows\n";
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace tn::jet
