#include "FaultPlan.h"

#include <stdexcept>

#include "base/Failure.h"

namespace tn::test {

const char* OpName(Op op) {
  switch (op) {
    case Op::FileExists:
      return "FileExists";
    case Op::EntryExists:
      return "EntryExists";
    case Op::MakeFolder:
      return "MakeFolder";
    case Op::DeleteFile:
      return "DeleteFile";
    case Op::CopyFile:
      return "CopyFile";
    case Op::LinkFile:
      return "LinkFile";
    case Op::NameCopy:
      return "NameCopy";
    case Op::ReplaceFile:
      return "ReplaceFile";
    case Op::FlushFile:
      return "FlushFile";
    case Op::FlushFolder:
      return "FlushFolder";
    case Op::DbOpen:
      return "DbOpen";
    case Op::DbCheck:
      return "DbCheck";
    case Op::DbClose:
      return "DbClose";
    case Op::RsOpen:
      return "RsOpen";
    case Op::GetValue:
      return "GetValue";
    case Op::SetValue:
      return "SetValue";
    case Op::RsUpdate:
      return "RsUpdate";
  }
  return "?";
}

void FaultPlan::Arm(Op op, int nth, CopyFault how) {
  armed_[op].insert(nth);
  if (op == Op::CopyFile) copyFault_ = how;
}

bool FaultPlan::Hit(Op op) {
  const int n = ++calls_[op];
  auto it = armed_.find(op);
  return it != armed_.end() && it->second.contains(n);
}

std::string FaultPlan::Description(Op op) const {
  auto it = descriptions_.find(op);
  return it != descriptions_.end() ? it->second : std::string("Injected failure of ") + OpName(op);
}

void FaultPlan::Fail(Op op) const {
  if (unexpected_.contains(op)) throw std::runtime_error(Description(op));
  const auto number = numbers_.find(op);
  throw Failure(number != numbers_.end() ? number->second : kInjectedNumber, Description(op));
}

int FaultPlan::Calls(Op op) const {
  auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

}  // namespace tn::test
