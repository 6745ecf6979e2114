#include "FaultPlatform.h"

#include "Files.h"
#include "HostPaths.h"
#include "base/Failure.h"

namespace tn::test {

namespace {
[[noreturn]] void Injected(const FaultPlan& plan, Op op) {
  plan.Fail(op);
}
}  // namespace

bool FaultPlatform::FileExists(const std::string& path) {
  plan_.Log("FileExists " + path);
  if (plan_.Hit(Op::FileExists)) Injected(plan_, Op::FileExists);
  return Inner().FileExists(path);
}

bool FaultPlatform::EntryExists(const std::string& path) {
  plan_.Log("EntryExists " + path);
  if (plan_.Hit(Op::EntryExists)) Injected(plan_, Op::EntryExists);
  return Inner().EntryExists(path);
}

void FaultPlatform::MakeFolder(const std::string& path) {
  plan_.Log("MakeFolder " + path);
  if (plan_.Hit(Op::MakeFolder)) Injected(plan_, Op::MakeFolder);
  Inner().MakeFolder(path);
}

void FaultPlatform::DeleteFile(const std::string& path) {
  plan_.Log("DeleteFile " + path);
  if (plan_.Hit(Op::DeleteFile)) Injected(plan_, Op::DeleteFile);
  Inner().DeleteFile(path);
}

void FaultPlatform::CopyFile(const std::string& source, const std::string& dest) {
  BeforeCopy(source, dest);
  Inner().CopyFile(source, dest);
}

void FaultPlatform::CopyFileToReplace(const std::string& source, const std::string& dest,
                                      const std::string& target) {
  BeforeCopy(source, dest);
  Inner().CopyFileToReplace(source, dest, target);
}

void FaultPlatform::BeforeCopy(const std::string& source, const std::string& dest) {
  plan_.Log("CopyFile " + source + " -> " + dest);
  if (plan_.Hit(Op::CopyFile)) {
    if (plan_.HowCopyFails() == CopyFault::Partial) {
      // Half the file arrives, as when the disk fills up during the copy.
      const std::string bytes = ReadFile(NativePath(source));
      WriteFile(NativePath(dest), std::string_view(bytes).substr(0, bytes.size() / 2));
    }
    Injected(plan_, Op::CopyFile);
  }
}

void FaultPlatform::StageCopy(const std::string& source, const std::string& dest,
                              const std::string& target) {
  BeforeCopy(source, dest);
  Inner().StageCopy(source, dest, target);
}

namespace {
class LoggedCopy : public platform::PendingCopyProxy {
 public:
  LoggedCopy(std::unique_ptr<PendingCopy> inner, FaultPlan& plan)
      : PendingCopyProxy(std::move(inner)), plan_(plan) {}
  bool NameNew(const std::string& dest) override {
    plan_.Log("NameCopy " + dest);
    if (plan_.Hit(Op::NameCopy)) Injected(plan_, Op::NameCopy);
    return PendingCopyProxy::NameNew(dest);
  }

 private:
  FaultPlan& plan_;
};
}  // namespace

std::unique_ptr<platform::FileSystem::PendingCopy> FaultPlatform::StartCopy(
    const std::string& source, const std::string& dest) {
  plan_.Log("StartCopy " + source + " -> " + dest);
  if (plan_.Hit(Op::CopyFile)) Injected(plan_, Op::CopyFile);
  return std::make_unique<LoggedCopy>(Inner().StartCopy(source, dest), plan_);
}

platform::FileSystem::Link FaultPlatform::LinkFileNew(const std::string& source,
                                                      const std::string& dest) {
  plan_.Log("LinkFile " + source + " -> " + dest);
  if (plan_.Hit(Op::LinkFile) || plan_.RefusesLinks()) return Link::Refused;
  return Inner().LinkFileNew(source, dest);
}

bool FaultPlatform::CanLink(const std::string& source, const std::string& folder) {
  plan_.Log("CanLink " + source + " -> " + folder);
  return !plan_.RefusesLinks() && Inner().CanLink(source, folder);
}

namespace {
class LoggedHold : public platform::SoleHoldProxy {
 public:
  LoggedHold(std::unique_ptr<SoleHold> inner, FaultPlan& plan, std::string path)
      : SoleHoldProxy(std::move(inner)), plan_(plan), path_(std::move(path)) {}
  void Flush() override {
    plan_.Log("FlushFile " + path_);
    if (plan_.Hit(Op::FlushFile)) Injected(plan_, Op::FlushFile);
    SoleHoldProxy::Flush();
  }
  void ReplaceWithCopy(const std::string& name) override {
    plan_.Log("ReplaceWithCopy " + name);
    SoleHoldProxy::ReplaceWithCopy(name);
  }

 private:
  FaultPlan& plan_;
  std::string path_;
};
}  // namespace

std::unique_ptr<platform::FileSystem::SoleHold> FaultPlatform::HoldAlone(const std::string& path) {
  plan_.Log("HoldAlone " + path);
  if (plan_.RefusesHolds()) return nullptr;
  auto inner = Inner().HoldAlone(path);
  if (!inner) return nullptr;
  return std::make_unique<LoggedHold>(std::move(inner), plan_, path);
}

std::unique_ptr<platform::FileSystem::ReplacedFile> FaultPlatform::ReplaceFile(
    const std::string& source, const std::string& dest) {
  plan_.Log("ReplaceFile " + source + " -> " + dest);
  if (beforeReplace) beforeReplace();
  if (plan_.Hit(Op::ReplaceFile)) {
    if (tornReplace) tornReplace();
    Injected(plan_, Op::ReplaceFile);
  }
  return Inner().ReplaceFile(source, dest);
}

void FaultPlatform::FlushFile(const std::string& path) {
  plan_.Log("FlushFile " + path);
  if (plan_.Hit(Op::FlushFile)) Injected(plan_, Op::FlushFile);
  Inner().FlushFile(path);
}

void FaultPlatform::FlushFolder(const std::string& path) {
  plan_.Log("FlushFolder " + path);
  if (plan_.Hit(Op::FlushFolder)) Injected(plan_, Op::FlushFolder);
  Inner().FlushFolder(path);
}

void FaultPlatform::MessageBox(const std::string& text, platform::Icon icon) {
  plan_.Log("MessageBox " + text);
  messages_.push_back({text, icon});
}

void FaultPlatform::PumpEvents() {
  plan_.Log("PumpEvents");
  ++pumps_;
  if (onPump) onPump();
}

}  // namespace tn::test
