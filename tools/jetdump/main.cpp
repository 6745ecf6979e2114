// jetdump [--password P] FILE          the file's user tables, one name a line
// jetdump [--password P] FILE TABLE    the table's rows, one JSON object a line, keys in column
//                                      order
// jetdump [--password P] --check-indexes FILE
//                                      the engine's check of every index of every table, one
//                                      line an index and under it one line a problem (each row
//                                      whose entry disagrees: the engine's and the stored key in
//                                      hex); status 1 when one disagrees or cannot be checked
// On failure the error's number and description go to stderr and the exit status is 1 (2 for
// wrong usage).
#include <bit>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "values/Errors.h"
#include "values/Values.h"

namespace {

using namespace tn::jet;

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The JSON form of one stored value: numbers for the integer and floating types, true/false
// for Yes/No, strings for the rest, dates with a 'T' between day and time.
void AppendJsonValue(std::string& out, const Column& c, JetVersion v,
                     const std::optional<Bytes>& value) {
  if (!value) {
    out += "null";
    return;
  }
  std::string text = ValueToText(c, v, *value);
  switch (c.type) {
    case ColumnType::Boolean:
      out += text == "True" ? "true" : "false";
      return;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
      out += text;
      return;
    case ColumnType::Single:
    case ColumnType::Double:
      // JSON has no infinities or NaN: those travel as strings.
      if (text.find_first_of("ni") != std::string::npos) break;
      out += text;
      return;
    case ColumnType::DateTime: {
      // Shown to the millisecond, even where the stored day number is finer than that.
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= std::uint64_t{(*value)[i]} << (8 * i);
      if (auto calendar = CalendarText(std::bit_cast<double>(bits))) text = *calendar;
      if (text.size() >= 19 && text[10] == ' ') text[10] = 'T';
      break;
    }
    default:
      break;
  }
  AppendJsonString(out, text);
}

int Usage() {
  std::cerr << "usage: jetdump [--password P] FILE [TABLE]\n"
               "       jetdump [--password P] --check-indexes FILE\n";
  return 2;
}

int CheckIndexes(const Database& db) {
  bool agree = true;
  for (const auto& t : db.Tables()) {
    for (const IndexReport& r : CheckIndexes(db, db.OpenTable(t.name))) {
      std::cout << t.name << '.' << r.index << ": " << r.entries << " entries, ";
      if (!r.checked)
        std::cout << "not checked (" << r.notChecked << ")\n";
      else if (r.problems.empty())
        std::cout << "agrees\n";
      else
        std::cout << r.problems.size() << " problems:\n";
      for (const std::string& p : r.problems) std::cout << "  " << p << '\n';
      agree = agree && r.checked && r.problems.empty();
    }
  }
  return agree ? 0 : 1;
}

// Lists the tables, prints one table's rows or checks the indexes; a failure is left to main.
int Dump(const std::vector<std::string>& args, const std::string& password, bool check);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string password;
  if (args.size() >= 2 && args[0] == "--password") {
    password = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  const bool check = !args.empty() && args[0] == "--check-indexes";
  if (check) args.erase(args.begin());
  if (args.empty() || args.size() > 2 || (check && args.size() != 1)) return Usage();
  try {
    return NamingFile(args[0], [&] { return Dump(args, password, check); });
  } catch (const tn::Failure& f) {
    std::cerr << f.Number() << ' ' << f.Description() << '\n';
    return 1;
  }
}

namespace {

int Dump(const std::vector<std::string>& args, const std::string& password, bool check) {
  {
    Database db(OpenFileStore(args[0], false, args[0]), args[0], password);
    if (check) return CheckIndexes(db);
    if (args.size() == 1) {
      for (const auto& t : db.Tables())
        if (!t.System()) std::cout << t.name << '\n';
      return 0;
    }
    const TableDef def = db.OpenTable(args[1]);
    TableScan scan(db, def);
    std::string line;
    while (auto row = scan.Next()) {
      const auto values = ReadValues(db, def, DecodeRow(def, db.Version(), row->bytes));
      line.assign(1, '{');
      for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (i) line += ',';
        AppendJsonString(line, def.columns[i].name);
        line += ':';
        AppendJsonValue(line, def.columns[i], db.Version(), values[i]);
      }
      line += "}\n";
      std::cout << line;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
}

}  // namespace
