// libFuzzer target: the input as a (damaged) release front-end, held in memory, into which the
// installation's saved Sys_Reg values are written back through the engine's provider, with
// the calls the update makes: open the connection with the program's connection string, open
// the recordset on Sys_Reg, set every saved column by name, Update, close.
//
// A tn::Failure anywhere is the clear answer to bad input. When the write reports success the
// file must be one the engine accepts: it opens again, its Sys_Reg row holds the saved values
// as the engine stores them, and the engine's index check finds nothing wrong with an index it
// found nothing wrong with before. Anything else, or a crash or a sanitizer report, is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Presets.h"
#include "Stores.h"
#include "base/Failure.h"
#include "db/Connection.h"
#include "db/SysReg.h"
#include "db/provider/JetProvider.h"
#include "db/provider/Provider.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "jet/LongValue.h"
#include "jet/create/FrontEndWriter.h"
#include "startup/state/State.h"
#include "values/Values.h"

namespace {

using namespace tn;
using namespace tn::jet;

constexpr const char* kPath = "C:\\Trellan\\Trellan.mde";
constexpr const char* kPassword = "7391";  // the seeds' and the fixtures' password
constexpr int kModeReadWrite = 3;
constexpr int kCursorDynamic = 2;
constexpr int kLockPessimistic = 2;
constexpr int kOptionsUnspecified = -1;

// What an installation saved before its front-end was replaced: Trellan's installed settings.
std::vector<SysRegField> Saved() {
  const create::FrontEndRequest request = create::TrellanInstalled(JetVersion::Jet4);
  std::vector<SysRegField> fields;
  for (std::size_t i = 0; i < request.columns.size(); ++i)
    fields.push_back({request.columns[i].name, request.row ? (*request.row)[i] : db::FieldValue{}});
  return fields;
}

// The rewritten file of the input at hand, kept for a look when TN_FUZZ_KEEP names a file.
const std::vector<std::uint8_t>* g_rewritten = nullptr;

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "row rewrite fault: %s\n", what.c_str());
  if (const char* keep = std::getenv("TN_FUZZ_KEEP"); keep && g_rewritten) {
    if (std::FILE* f = std::fopen(keep, "wb")) {
      std::fwrite(g_rewritten->data(), 1, g_rewritten->size(), f);
      std::fclose(f);
      std::fprintf(stderr, "the rewritten file: %s\n", keep);
    }
  }
  std::abort();
}

// The indexes of Sys_Reg in which the engine's check finds problems.
std::vector<std::string> IndexProblems(const std::vector<std::uint8_t>& bytes) {
  Database db(std::make_unique<MemoryStore>(bytes), kPath, kPassword);
  const TableDef def = db.OpenTable("Sys_Reg");
  std::vector<std::string> bad;
  for (const IndexReport& r : CheckIndexes(db, def))
    if (r.checked && !r.problems.empty()) bad.push_back(r.index);
  return bad;
}

// The saved values as the engine reads them back from the rewritten file.
void CheckWritten(const std::vector<std::uint8_t>& bytes, const std::vector<SysRegField>& saved) {
  Database db(std::make_unique<MemoryStore>(bytes), kPath, kPassword);
  const TableDef def = db.OpenTable("Sys_Reg");
  TableScan scan(db, def);
  const auto first = scan.Next();
  if (!first) Fault("the row is gone");
  const auto row = DecodeRow(def, db.Version(), first->bytes);
  for (const SysRegField& field : saved) {
    const Column* c = def.FindColumn(field.Name);
    if (!c) Fault("column " + field.Name + " is gone");
    const auto& stored = row[static_cast<std::size_t>(c - def.columns.data())];
    if (!field.Value) continue;  // Null, or No for a Yes/No column
    if (!stored) Fault(field.Name + " reads back as Null");
    const Bytes value =
        IsLongValue(c->type) ? ReadLongValue(db.File(), db.Version(), *stored) : *stored;
    const std::string expected =
        ValueToText(*c, db.Version(), TextToValue(*c, db.Version(), *field.Value));
    if (ValueToText(*c, db.Version(), value) != expected)
      Fault(field.Name + " reads back as another value");
  }
}

// The update's second half on the file in memory; false when it failed clearly.
bool WriteBack(MemoryStore& file, const std::vector<SysRegField>& saved) {
  auto provider = MakeProvider(
      // The connection's file is the one in memory, whose bytes outlive the connection.
      [&file](const std::string&, bool) { return std::make_unique<test::BorrowedStore>(file); });
  auto cn = provider->CreateConnection();
  auto rs = provider->CreateRecordset();
  try {
    cn->ErrorsClear();
    cn->SetMode(kModeReadWrite);
    cn->Open(db::ConnectionString(), "", "", kOptionsUnspecified);
    rs->Open(db::SysRegQuery, *cn, kCursorDynamic, kLockPessimistic, kOptionsUnspecified);
    if (rs->Eof()) return false;  // no row: nothing is written
    for (const SysRegField& field : saved) rs->SetValue(field.Name, field.Value);
    rs->Update();
    rs->Close();
    cn->Close();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<SysRegField> saved = Saved();
  sDBPath = kPath;
  DBPassword = kPassword;

  const std::vector<std::uint8_t> original(data, data + size);
  std::vector<std::string> before;
  bool checkable = true;
  try {
    before = IndexProblems(original);
  } catch (const Failure&) {
    checkable = false;  // the engine cannot read it: only a clear failure is asked for
  }

  MemoryStore file(original);
  if (!WriteBack(file, saved)) return 0;
  g_rewritten = &file.Bytes();
  try {
    CheckWritten(file.Bytes(), saved);
    if (checkable)
      for (const std::string& index : IndexProblems(file.Bytes()))
        if (std::find(before.begin(), before.end(), index) == before.end())
          Fault("the index check finds index " + index + " wrong after the write");
  } catch (const Failure& f) {
    Fault("the rewritten file does not read: " + f.Description());
  }
  return 0;
}
