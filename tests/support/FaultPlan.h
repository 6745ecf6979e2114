// Faults armed by a test: the Nth call of a given platform or database operation fails, as the
// operation itself would fail. The platform and provider decorators consult one plan and write
// every call into its log, so a test sees what the update did and in which order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tn::test {

enum class Op {
  FileExists,
  EntryExists,
  MakeFolder,
  DeleteFile,
  CopyFile,
  LinkFile,  // LinkFileNew: an armed call is refused (a link never fails)
  NameCopy,  // a started copy's naming (its flush shows a full disk)
  ReplaceFile,
  FlushFile,
  FlushFolder,
  DbOpen,    // Connection::Open
  DbClose,   // Connection::Close
  DbCheck,   // Connection::CheckFile
  RsOpen,    // Recordset::Open
  GetValue,  // Recordset::GetValue
  SetValue,  // Recordset::SetValue
  RsUpdate,  // Recordset::Update
};

const char* OpName(Op op);

// How an armed CopyFile fails: before it writes anything, or after writing part of the file
// (as a full disk would leave it).
enum class CopyFault { Before, Partial };

class FaultPlan {
 public:
  void Arm(Op op, int nth, CopyFault how = CopyFault::Before);
  // The armed calls of op throw what no operation of the program throws on purpose (a
  // std::runtime_error), as a programming error would.
  void Unexpected(Op op) { unexpected_.insert(op); }
  // The armed calls of op (a recordset's SetValue or Update) report success and do nothing, as
  // a provider that loses a write.
  void Lose(Op op) { lost_.insert(op); }
  bool Loses(Op op) const { return lost_.contains(op); }
  // Throws the armed call's failure.
  [[noreturn]] void Fail(Op op) const;
  // The description the armed calls of op fail with, in place of the usual one.
  void Describe(Op op, std::string description) { descriptions_[op] = std::move(description); }
  // The number the armed calls of op fail with, in place of kInjectedNumber (a full disk, say).
  void Number(Op op, std::int32_t number) { numbers_[op] = number; }
  std::string Description(Op op) const;
  void Disarm() { armed_.clear(); }
  // No second name is given, as on a file system without links: CanLink says no and every
  // LinkFileNew is refused, so the backup is a copy.
  void RefuseLinks() { refuseLinks_ = true; }
  // HoldAlone cannot tell whether another process has the file open (a file system without
  // leases): links are possible, but the backup must be a copy.
  void RefuseHolds() { refuseHolds_ = true; }
  bool RefusesHolds() const { return refuseHolds_; }
  bool RefusesLinks() const { return refuseLinks_; }

  // Several calls of one op may be armed. Counts a call of op; true when it is an armed one.
  bool Hit(Op op);
  int Calls(Op op) const;
  CopyFault HowCopyFails() const { return copyFault_; }

  void Log(std::string entry) { log_.push_back(std::move(entry)); }
  const std::vector<std::string>& Entries() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  std::map<Op, std::set<int>> armed_;
  std::map<Op, std::string> descriptions_;
  std::map<Op, std::int32_t> numbers_;
  std::set<Op> unexpected_;
  std::set<Op> lost_;
  std::map<Op, int> calls_;
  CopyFault copyFault_ = CopyFault::Before;
  bool refuseLinks_ = false;
  bool refuseHolds_ = false;
  std::vector<std::string> log_;
};

// The number an injected failure carries, so that a test can tell it from a real one.
inline constexpr std::int32_t kInjectedNumber = 9999;

}  // namespace tn::test
