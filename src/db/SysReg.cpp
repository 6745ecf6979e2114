#include "db/SysReg.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "base/Failure.h"
#include "platform/Platform.h"
#include "startup/state/State.h"
#include "ui/Form1.h"

namespace tn::db {

namespace {

constexpr int kCursorDynamic = 2;
constexpr int kLockPessimistic = 2;
constexpr int kOptionsUnspecified = -1;

// Opens the window's recordset on the settings table and closes it again when the procedure
// leaves, also when a failure leaves it: the file must not stay held by a recordset, since an
// update may have to put the previous front-end back in its place.
class OpenSysReg {
 public:
  OpenSysReg() : rs_(ui::ActiveForm1()->rsSysReg()) {
    if (!cnDB) throw InvalidConnection();  // as ADO refuses a recordset without a connection
    rs_.Open(SysRegQuery, *cnDB, kCursorDynamic, kLockPessimistic, kOptionsUnspecified);
  }
  ~OpenSysReg() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
      try {
        rs_.Close();
      } catch (...) {  // the failure that is unwinding is the one to report
      }
      return;
    }
    rs_.Close();
  }
  OpenSysReg(const OpenSysReg&) = delete;
  OpenSysReg& operator=(const OpenSysReg&) = delete;

  Recordset& operator*() { return rs_; }
  Recordset* operator->() { return &rs_; }

 private:
  Recordset& rs_;
  int unwinding_ = std::uncaught_exceptions();
};

}  // namespace

void ReadSysReg() {
  platform::CurrentDialogs().PumpEvents();
  OpenSysReg rs;
  std::string listing;
  if (!rs->Eof()) {
    // Taken as a whole: the earlier capture goes only when this one has a row to replace it.
    const int count = rs->FieldCount();
    std::vector<SysRegField> fields(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      auto& field = fields[static_cast<std::size_t>(i)];
      field.Name = rs->FieldName(i);
      // A Null column travels as Null and is listed with an empty value.
      field.Value = rs->GetValue(i);
      listing += field.Name + "   " + field.Value.value_or("") + "\r\n";
    }
    aSysReg = std::move(fields);
  }
  ui::ActiveForm1()->View().SetText1(listing);
}

void WriteSysReg() {
  OpenSysReg rs;
  if (rs->Eof()) return;
  // By name, in the captured order; columns the capture does not name keep the release's values.
  for (const auto& field : aSysReg) {
    try {
      rs->SetValue(field.Name, field.Value);
    } catch (const Failure& f) {
      // The provider's text does not say which column refused the value.
      throw Failure(f.Number(), f.Description() + " (Sys_Reg column " + field.Name + ")");
    }
  }
  rs->Update();
}

void CheckNewFrontEnd(const std::string& releaseFile) {
  if (!cnDB || !bDBOpen) throw InvalidConnection();
  try {
    cnDB->CheckFile("Sys_Reg");
  } catch (const Failure& f) {
    // The provider names the copy it checked; the file to fix is the release's.
    const std::string damaged = "The database file '" + sDBPath + "' is damaged: ";
    std::string d = f.Description();
    if (!d.ends_with('.')) d += '.';
    throw Failure(f.Number(), d.starts_with(damaged)
                                  ? "The release front-end " + releaseFile + " is damaged: " +
                                        d.substr(damaged.size()) + " Nothing was changed."
                                  : "The release front-end " + releaseFile +
                                        " could not be checked: " + d + " Nothing was changed.");
  }
}

namespace {
bool SameColumn(const std::string& a, const std::string& b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
}  // namespace

void VerifySysReg() {
  OpenSysReg rs;
  if (aSysReg.empty()) return;
  if (rs->Eof()) {
    throw Failure(
        adoerr::MultipleStep,
        "The new front-end's Sys_Reg table has no row to take the installation's values.");
  }
  const int count = rs->FieldCount();
  for (const auto& field : aSysReg) {
    int index = 0;
    while (index < count && !SameColumn(rs->FieldName(index), field.Name)) ++index;
    if (index == count) {
      throw Failure(adoerr::ItemNotFound,
                    "The new front-end's Sys_Reg table has no column " + field.Name + ".");
    }
    // The column was given the captured text as the provider converts it to the column's type
    // (a release may narrow a type: Currency into Long rounds, Double into Single narrows), and
    // it must read back as exactly that, or the write did not persist. Both texts come from the
    // provider's one conversion of that type, so they are alike exactly when the values are.
    if (rs->GetValue(index) != rs->Converted(field.Name, field.Value)) {
      throw Failure(adoerr::MultipleStep, "The new front-end's Sys_Reg column " + field.Name +
                                              " did not keep the installation's value.");
    }
  }
}

}  // namespace tn::db
