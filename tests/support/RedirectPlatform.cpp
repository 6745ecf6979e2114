#include "RedirectPlatform.h"

#include <cctype>
#include <functional>

#include "Files.h"

namespace tn::test {

namespace fs = std::filesystem;

std::optional<fs::path> Redirect(const DriveFolders& drives, const std::string& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])));
  const auto drive = drives.find(letter);
  if (drive == drives.end()) return std::nullopt;
  return PathUnder(drive->second, std::string_view(windowsPath).substr(2), NameCase::AsGiven);
}

fs::path RedirectPlatform::NativePath(const std::string& windowsPath) const {
  if (auto redirected = Redirect(drives_, windowsPath)) return *redirected;
  return fs::path(std::u8string(windowsPath.begin(), windowsPath.end()));
}

namespace {
class MappedCopy : public platform::PendingCopyProxy {
 public:
  MappedCopy(std::unique_ptr<PendingCopy> inner, std::function<std::string(const std::string&)> map)
      : PendingCopyProxy(std::move(inner)), map_(std::move(map)) {}
  bool NameNew(const std::string& dest) override { return PendingCopyProxy::NameNew(map_(dest)); }

 private:
  std::function<std::string(const std::string&)> map_;
};
}  // namespace

std::unique_ptr<platform::FileSystem::PendingCopy> RedirectPlatform::StartCopy(
    const std::string& source, const std::string& dest) {
  return std::make_unique<MappedCopy>(Files().StartCopy(Mapped(source), Mapped(dest)),
                                      [this](const std::string& path) { return Mapped(path); });
}

namespace {
class MappedHold : public platform::SoleHoldProxy {
 public:
  MappedHold(std::unique_ptr<SoleHold> inner, std::function<std::string(const std::string&)> map)
      : SoleHoldProxy(std::move(inner)), map_(std::move(map)) {}
  void ReplaceWithCopy(const std::string& name) override {
    SoleHoldProxy::ReplaceWithCopy(map_(name));
  }

 private:
  std::function<std::string(const std::string&)> map_;
};
}  // namespace

std::unique_ptr<platform::FileSystem::SoleHold> RedirectPlatform::HoldAlone(
    const std::string& path) {
  auto inner = Files().HoldAlone(Mapped(path));
  if (!inner) return nullptr;
  return std::make_unique<MappedHold>(std::move(inner),
                                      [this](const std::string& name) { return Mapped(name); });
}

std::vector<std::string> RedirectPlatform::NamesIn(const std::string& file,
                                                   const std::string& folder,
                                                   const std::string& prefix) {
  const std::string mappedFolder = Mapped(folder);
  std::vector<std::string> names;
  for (const auto& name : Files().NamesIn(Mapped(file), mappedFolder, prefix)) {
    // Each name lies under the folder asked about: it goes back under the folder as given.
    names.push_back(name.size() >= mappedFolder.size() ? folder + name.substr(mappedFolder.size())
                                                       : name);
  }
  return names;
}

std::string RedirectPlatform::Mapped(const std::string& windowsPath) const {
  const auto redirected = Redirect(drives_, windowsPath);
  if (!redirected) return windowsPath;
  const std::u8string utf8 = redirected->u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace tn::test
