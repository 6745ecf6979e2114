// Opens the input as a Jet file and reads every table, row and value, as jetdump does. A
// tn::Failure is the expected answer to bad input; anything else (a crash, a sanitizer report,
// a hang, another exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/AdoNumbers.h"
#include "base/Failure.h"
#include "jet/Database.h"
#include "values/Values.h"

namespace {

// Keeps one input's work bounded: a damaged file may claim a great many rows.
constexpr std::size_t kMaxRows = 20000;

void ReadAll(const std::uint8_t* data, std::size_t size, const char* password) {
  using namespace tn::jet;
  Database db(std::make_unique<MemoryStore>(std::vector<std::uint8_t>(data, data + size)),
              "C:\\fuzz.mdb", password);
  std::size_t rows = 0;
  for (const auto& entry : db.Tables()) {
    const TableDef def = db.OpenTable(entry.name);
    for (TableScan scan(db, def); auto row = scan.Next();) {
      if (++rows > kMaxRows) return;
      const auto values = ReadValues(db, def, DecodeRow(def, db.Version(), row->bytes));
      for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i]) ValueToText(def.columns[i], db.Version(), *values[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    ReadAll(data, size, "");
  } catch (const tn::Failure& f) {
    // The fixtures carry a password: read those too.
    if (f.Number() == tn::db::adoerr::NotValidPassword) {
      try {
        ReadAll(data, size, "7391");
      } catch (const tn::Failure&) {
      }
    }
  }
  return 0;
}
