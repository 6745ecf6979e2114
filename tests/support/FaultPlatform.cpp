#include "FaultPlatform.h"

#include "Files.h"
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
  return inner_.FileExists(path);
}

bool FaultPlatform::EntryExists(const std::string& path) {
  plan_.Log("EntryExists " + path);
  if (plan_.Hit(Op::EntryExists)) Injected(plan_, Op::EntryExists);
  return inner_.EntryExists(path);
}

void FaultPlatform::MakeFolder(const std::string& path) {
  plan_.Log("MakeFolder " + path);
  if (plan_.Hit(Op::MakeFolder)) Injected(plan_, Op::MakeFolder);
  inner_.MakeFolder(path);
}

void FaultPlatform::DeleteFile(const std::string& path) {
  plan_.Log("DeleteFile " + path);
  if (plan_.Hit(Op::DeleteFile)) Injected(plan_, Op::DeleteFile);
  inner_.DeleteFile(path);
}

void FaultPlatform::CopyFile(const std::string& source, const std::string& dest) {
  BeforeCopy(source, dest);
  inner_.CopyFile(source, dest);
}

void FaultPlatform::CopyFileToReplace(const std::string& source, const std::string& dest,
                                      const std::string& target) {
  BeforeCopy(source, dest);
  inner_.CopyFileToReplace(source, dest, target);
}

void FaultPlatform::BeforeCopy(const std::string& source, const std::string& dest) {
  plan_.Log("CopyFile " + source + " -> " + dest);
  if (plan_.Hit(Op::CopyFile)) {
    if (plan_.HowCopyFails() == CopyFault::Partial) {
      // Half the file arrives, as when the disk fills up during the copy.
      const std::string bytes = ReadFile(inner_.NativePath(source));
      WriteFile(inner_.NativePath(dest), std::string_view(bytes).substr(0, bytes.size() / 2));
    }
    Injected(plan_, Op::CopyFile);
  }
}

void FaultPlatform::StageCopy(const std::string& source, const std::string& dest,
                              const std::string& target) {
  BeforeCopy(source, dest);
  inner_.StageCopy(source, dest, target);
}

bool FaultPlatform::CopyFileNew(const std::string& source, const std::string& dest) {
  plan_.Log("CopyFileNew " + source + " -> " + dest);
  if (plan_.Hit(Op::CopyFile)) Injected(plan_, Op::CopyFile);
  return inner_.CopyFileNew(source, dest);
}

namespace {
class LoggedCopy : public platform::Platform::PendingCopy {
 public:
  LoggedCopy(std::unique_ptr<PendingCopy> inner, FaultPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  bool NameNew(const std::string& dest) override {
    plan_.Log("NameCopy " + dest);
    if (plan_.Hit(Op::NameCopy)) Injected(plan_, Op::NameCopy);
    return inner_->NameNew(dest);
  }

 private:
  std::unique_ptr<PendingCopy> inner_;
  FaultPlan& plan_;
};
}  // namespace

std::unique_ptr<platform::Platform::PendingCopy> FaultPlatform::StartCopy(const std::string& source,
                                                                          const std::string& dest) {
  plan_.Log("StartCopy " + source + " -> " + dest);
  if (plan_.Hit(Op::CopyFile)) Injected(plan_, Op::CopyFile);
  return std::make_unique<LoggedCopy>(inner_.StartCopy(source, dest), plan_);
}

platform::Platform::Link FaultPlatform::LinkFileNew(const std::string& source,
                                                    const std::string& dest) {
  plan_.Log("LinkFile " + source + " -> " + dest);
  if (plan_.Hit(Op::LinkFile) || plan_.RefusesLinks()) return Link::Refused;
  return inner_.LinkFileNew(source, dest);
}

bool FaultPlatform::CanLink(const std::string& source, const std::string& folder) {
  plan_.Log("CanLink " + source + " -> " + folder);
  return !plan_.RefusesLinks() && inner_.CanLink(source, folder);
}

namespace {
class LoggedHold : public platform::Platform::SoleHold {
 public:
  LoggedHold(std::unique_ptr<SoleHold> inner, FaultPlan& plan, std::string path)
      : inner_(std::move(inner)), plan_(plan), path_(std::move(path)) {}
  void Flush() override {
    plan_.Log("FlushFile " + path_);
    if (plan_.Hit(Op::FlushFile)) Injected(plan_, Op::FlushFile);
    inner_->Flush();
  }
  void BeforeReplace() override { inner_->BeforeReplace(); }
  bool Kept() override { return inner_->Kept(); }
  void ReplaceWithCopy(const std::string& name) override {
    plan_.Log("ReplaceWithCopy " + name);
    inner_->ReplaceWithCopy(name);
  }

 private:
  std::unique_ptr<SoleHold> inner_;
  FaultPlan& plan_;
  std::string path_;
};
}  // namespace

std::unique_ptr<platform::Platform::SoleHold> FaultPlatform::HoldAlone(const std::string& path) {
  plan_.Log("HoldAlone " + path);
  if (plan_.RefusesHolds()) return nullptr;
  auto inner = inner_.HoldAlone(path);
  if (!inner) return nullptr;
  return std::make_unique<LoggedHold>(std::move(inner), plan_, path);
}

std::unique_ptr<platform::Platform::ReplacedFile> FaultPlatform::ReplaceFile(
    const std::string& source, const std::string& dest) {
  plan_.Log("ReplaceFile " + source + " -> " + dest);
  if (beforeReplace) beforeReplace();
  if (plan_.Hit(Op::ReplaceFile)) {
    if (tornReplace) tornReplace();
    Injected(plan_, Op::ReplaceFile);
  }
  return inner_.ReplaceFile(source, dest);
}

void FaultPlatform::FlushFile(const std::string& path) {
  plan_.Log("FlushFile " + path);
  if (plan_.Hit(Op::FlushFile)) Injected(plan_, Op::FlushFile);
  inner_.FlushFile(path);
}

void FaultPlatform::FlushFolder(const std::string& path) {
  plan_.Log("FlushFolder " + path);
  if (plan_.Hit(Op::FlushFolder)) Injected(plan_, Op::FlushFolder);
  inner_.FlushFolder(path);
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

std::filesystem::path FaultPlatform::NativePath(const std::string& windowsPath) {
  if (plan_.Hit(Op::NativePath)) Injected(plan_, Op::NativePath);
  return inner_.NativePath(windowsPath);
}

}  // namespace tn::test
