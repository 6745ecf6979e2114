// The file services' contract run against the Win32 services, in a temporary folder of the real
// (Wine or Windows) file system.
#include <algorithm>
#include <utility>

#include "contract/PlatformContract.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32Platform.h"

namespace tn::win32 {
namespace {

namespace fs = std::filesystem;
using tn::test::FailureNumber;
using tn::test::contract::Held;

class Win32Scratch final : public test::contract::Scratch {
 public:
  ~Win32Scratch() override {
    if (!elsewhere_.empty()) RemoveDirectoryW(Widen(elsewhere_).c_str());
  }
  test::contract::ContractFiles& Os() override { return os_; }
  std::string Win(const std::string& rel) const override {
    std::string path = t_.Text() + "\\" + rel;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  fs::path Native(const std::string& rel) const override { return Widen(Win(rel)); }

  bool Hide(const std::string& rel) const override { return Add(rel, FILE_ATTRIBUTE_HIDDEN); }
  bool MakeSystem(const std::string& rel) const override { return Add(rel, FILE_ATTRIBUTE_SYSTEM); }
  void MakeReadOnly(const std::string& rel) const override { Add(rel, FILE_ATTRIBUTE_READONLY); }
  // Open to read and write, sharing both but not the delete, as Access opens a shared database.
  std::unique_ptr<Held> HeldByAnotherProgram(const std::string& rel) const override {
    return Open(rel, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  }
  // A copy writing its file shares it with readers only.
  std::unique_ptr<Held> CopyInProgress(const std::string& rel) const override {
    return Open(rel, GENERIC_WRITE, FILE_SHARE_READ);
  }
  std::string TemporaryName(const std::string& six) const override {
    return ".TnUpdater-copy-" + six;
  }
  // Wine shows the host's files on Z:, and procfs states no size for a file that has content.
  std::string StatedSizeWrong() const override {
    const std::string stated = "Z:\\proc\\self\\status";
    return GetFileAttributesW(Widen(stated).c_str()) != INVALID_FILE_ATTRIBUTES ? stated : "";
  }
  // Under Wine, Z: is the host's root: /dev/shm lies on a file system of its own.
  std::pair<std::string, fs::path> OtherVolume() override {
    const std::string folder = "Z:\\dev\\shm\\tn-contract-" +
                               std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++count_);
    if (!CreateDirectoryW(Widen(folder).c_str(), nullptr)) return {};
    elsewhere_ = folder;
    return {folder, Widen(folder)};
  }
  // Another run's services ask in this process: the hold is a file opened without sharing, which
  // keeps out any other open, this process's too.
  int OtherProcessLocksFolder(const std::string& path) const override {
    Win32Platform other;
    return FailureNumber([&] { other.LockFolder(path); });
  }
  // FlushFolder opens the folder as a file.
  int FlushMissingFolderNumber() const override { return error::FileNotFound; }
  std::string StageTakesTakenName() const override {
    return "Win32Platform stages as CopyFileToReplace copies, which replaces what has the name "
           "(the interface lets a platform without a faster way do so)";
  }

 private:
  bool Add(const std::string& rel, DWORD attribute) const {
    const std::wstring path = Widen(Win(rel));
    const DWORD now = GetFileAttributesW(path.c_str());
    return now != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(path.c_str(), (now & ~FILE_ATTRIBUTE_NORMAL) | attribute);
  }
  std::unique_ptr<Held> Open(const std::string& rel, DWORD access, DWORD sharing) const {
    struct Handle : Held {
      explicit Handle(HANDLE h) : handle(h) {}
      UniqueHandle handle;
    };
    auto held = std::make_unique<Handle>(
        CreateFileW(Widen(Win(rel)).c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held->handle) std::abort();
    return held;
  }

  static inline unsigned count_ = 0;
  test::TempDir t_;
  Win32Platform os_;
  std::string elsewhere_;
};

}  // namespace
}  // namespace tn::win32

namespace tn::test::contract {
INSTANTIATE_TEST_SUITE_P(Files, PlatformContract,
                         testing::Values(ContractPlatform{
                             "Win32", [] { return std::make_unique<win32::Win32Scratch>(); }}),
                         ContractPlatform::Name);
}  // namespace tn::test::contract
