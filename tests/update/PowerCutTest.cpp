// Power cuts at every file step of a main update, after the manner of SQLite's crash
// simulation. A platform decorator keeps track of what is on the disk for sure: a file's data
// once it was flushed, a folder's entries once the folder was flushed. The platform's copies are
// flushed before they take their names, as its interface promises; the backup folder start-up
// made is a change in the release folder not yet flushed. At the chosen step the power goes:
// every file written since its last flush loses its new data or keeps a random part of it
// (torn), and every folder change since the folder's last flush is kept or undone in each
// combination (a journaling file system may have committed any of them); a folder undone takes
// its files with it. The workstation is then rebuilt as the disk would hold it, the program
// starts again, and the installation must still have a complete front-end with its row, the old
// file in a backup when it is no longer installed, no backup name over anything but a whole
// backup, OPT.MDB and TNTMP.MDB each the old or the new file, and a second update must carry the
// row over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "Scenario.h"
#include "base/Failure.h"
#include "startup/state/State.h"
#include "update/UpdateCommands.h"

namespace tn::test {
namespace {

struct PowerGone {};

enum class DataLoss { Dropped, Torn };

class PowerCutPlatform : public platform::FileSystemProxy, public platform::DialogsProxy {
 public:
  PowerCutPlatform(platform::FileSystem& files, platform::Dialogs& dialogs, Workstation& ws,
                   const std::vector<std::string>& existing)
      : FileSystemProxy(files), DialogsProxy(dialogs), ws_(ws) {
    for (const auto& path : existing) {
      const int id = next_++;
      names_[path] = id;
      durable_[id] = ws_.Bytes(path);
    }
    durableNames_ = names_;
    // Start-up made the backup folder a moment ago; nothing has flushed the release folder.
    names_[ws_.BackPath()] = kFolder;
    pending_.push_back({{ws_.BackPath(), kFolder}});
  }

  // The power goes before the mutating call numbered step (1-based); 0: never.
  void CutAt(int step) { cutAt_ = step; }
  int Steps() const { return steps_; }
  // The power goes now: what each file holds this moment is the last that can reach the disk.
  void CutNow() {
    for (const auto& [path, id] : names_)
      if (id != kFolder) snapshot_[id] = ws_.Bytes(path);
    dead_ = true;
  }
  bool Cut() const { return dead_; }

  // The files as the disk holds them after the cut: folder changes kept where keep says so
  // (one bit per unflushed change, in order), unflushed data lost as loss says.
  std::map<std::string, std::string> AfterCut(std::uint64_t keep, DataLoss loss,
                                              std::mt19937& random) {
    auto names = durableNames_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (!(keep & (std::uint64_t{1} << i))) continue;
      for (const auto& [path, id] : pending_[i]) {
        if (id)
          names[path] = *id;
        else
          names.erase(path);
      }
    }
    backupFolderKept_ = names.contains(ws_.BackPath());
    std::map<std::string, std::string> files;
    for (const auto& [path, id] : names) {
      if (id == kFolder) continue;
      if (!backupFolderKept_ && path.starts_with(ws_.BackPath() + "\\")) continue;
      const auto durable = durable_.find(id);
      const std::string before = durable != durable_.end() ? durable->second : std::string();
      const std::string& now = snapshot_.at(id);
      // Whatever changed since the last flush (a copy's data, the provider's writes) is unflushed.
      if (durable != durable_.end() && durable->second == now) {
        files[path] = now;
      } else if (loss == DataLoss::Dropped) {
        files[path] = before;
      } else {
        // Each 512-byte sector of the new data made it or not.
        std::string torn = now;
        for (std::size_t at = 0; at < torn.size(); at += 512) {
          if (random() % 2) continue;
          for (std::size_t i = at; i < std::min(at + 512, torn.size()); ++i)
            torn[i] = i < before.size() ? before[i] : '\0';
        }
        files[path] = torn;
      }
    }
    return files;
  }
  std::size_t PendingChanges() const { return pending_.size(); }
  // The files named now (the backup folder's own entry left out).
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& [path, id] : names_)
      if (id != kFolder) files.push_back(path);
    return files;
  }
  // After AfterCut: whether the backup folder survived.
  bool BackupFolderKept() const { return backupFolderKept_; }

  bool FileExists(const std::string& path) override {
    Alive();
    return FileSystemProxy::FileExists(path);
  }
  bool EntryExists(const std::string& path) override {
    Alive();
    return FileSystemProxy::EntryExists(path);
  }
  Kind KindOf(const std::string& path, bool followLast) override {
    Alive();
    return FileSystemProxy::KindOf(path, followLast);
  }
  void MakeFolder(const std::string& path) override {
    Step();
    FileSystemProxy::MakeFolder(path);
  }
  void DeleteFile(const std::string& path) override {
    Step();
    FileSystemProxy::DeleteFile(path);
    Change({{path, std::nullopt}});
  }
  // A copy is flushed before it takes its name; the name itself waits for its folder's flush.
  void CopyFile(const std::string& source, const std::string& dest) override {
    Step();
    FileSystemProxy::CopyFile(source, dest);
    Copied(dest);
  }
  void CopyFileToReplace(const std::string& source, const std::string& dest,
                         const std::string& target) override {
    Step();
    FileSystemProxy::CopyFileToReplace(source, dest, target);
    Copied(dest);
  }
  // The staging copy as the other copies: flushed before it takes its name.
  void StageCopy(const std::string& source, const std::string& dest,
                 const std::string& target) override {
    CopyFileToReplace(source, dest, target);
  }
  // The copy's data goes to the disk when it is named.
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override {
    Step();
    return std::make_unique<Pending>(*this, FileSystemProxy::StartCopy(source, dest));
  }
  // A second name: both names reach one file, whose data is on the disk once it was flushed.
  Link LinkFileNew(const std::string& source, const std::string& dest) override {
    Step();
    const Link made = FileSystemProxy::LinkFileNew(source, dest);
    if (made == Link::Made) Change({{dest, names_.at(source)}});
    return made;
  }
  bool CanLink(const std::string& source, const std::string& folder) override {
    Alive();
    return FileSystemProxy::CanLink(source, folder);
  }
  // Its flush takes the file's data to the disk as FlushFile does.
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override {
    Alive();
    auto inner = FileSystemProxy::HoldAlone(path);
    if (!inner) return nullptr;
    return std::make_unique<Held>(*this, std::move(inner), path);
  }
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override {
    Step();
    auto replaced = FileSystemProxy::ReplaceFile(source, dest);
    Change({{dest, names_.at(source)}, {source, std::nullopt}});  // one rename: both or neither
    return replaced;
  }
  void FlushFile(const std::string& path) override {
    Step();
    FileSystemProxy::FlushFile(path);
    const int id = names_.at(path);
    durable_[id] = ws_.Bytes(path);
  }
  void FlushFolder(const std::string& path) override {
    Step();
    FileSystemProxy::FlushFolder(path);
    std::string folder = path;
    if (!folder.ends_with('\\')) folder += '\\';
    std::vector<Entries> still;
    for (auto& change : pending_) {
      const bool here = change.front().first.starts_with(folder) &&
                        change.front().first.find('\\', folder.size()) == std::string::npos;
      if (!here) {
        still.push_back(std::move(change));
        continue;
      }
      for (const auto& [p, id] : change) {
        if (id)
          durableNames_[p] = *id;
        else
          durableNames_.erase(p);
      }
    }
    pending_ = std::move(still);
  }
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override {
    Alive();
    return FileSystemProxy::LockFolder(path);
  }
  void MessageBox(const std::string& text, platform::Icon icon) override {
    Alive();
    DialogsProxy::MessageBox(text, icon);
  }

 private:
  using Entries = std::vector<std::pair<std::string, std::optional<int>>>;
  static constexpr int kFolder = 0;  // the id of a folder's entry

  class Pending : public platform::PendingCopyProxy {
   public:
    Pending(PowerCutPlatform& power, std::unique_ptr<PendingCopy> inner)
        : PendingCopyProxy(std::move(inner)), power_(power) {}
    bool NameNew(const std::string& dest) override {
      power_.Step();
      if (!PendingCopyProxy::NameNew(dest)) return false;
      power_.Copied(dest);
      return true;
    }

   private:
    PowerCutPlatform& power_;
  };

  class Held : public platform::SoleHoldProxy {
   public:
    Held(PowerCutPlatform& power, std::unique_ptr<SoleHold> inner, std::string path)
        : SoleHoldProxy(std::move(inner)), power_(power), path_(std::move(path)) {}
    void Flush() override {
      power_.Step();
      SoleHoldProxy::Flush();
      power_.durable_[power_.names_.at(path_)] = power_.ws_.Bytes(path_);
    }
    void ReplaceWithCopy(const std::string& name) override {
      power_.Step();
      SoleHoldProxy::ReplaceWithCopy(name);
      power_.Copied(name);
    }

   private:
    PowerCutPlatform& power_;
    std::string path_;
  };

  void Copied(const std::string& dest) {
    const int id = next_++;
    durable_[id] = ws_.Bytes(dest);
    Change({{dest, id}});
  }

  void Alive() {
    if (dead_) throw PowerGone{};
  }
  void Step() {
    Alive();
    if (++steps_ == cutAt_) {
      CutNow();
      throw PowerGone{};
    }
  }
  void Change(Entries entries) {
    for (const auto& [path, id] : entries) {
      const auto old = names_.find(path);
      if (old != names_.end()) snapshot_[old->second] = lastBytes_[old->second];
      if (id)
        names_[path] = *id;
      else
        names_.erase(path);
    }
    pending_.push_back(std::move(entries));
    // The bytes of every file still named, should a later change take its name away.
    for (const auto& [path, id] : names_)
      if (id != kFolder) lastBytes_[id] = ws_.Bytes(path);
  }

  Workstation& ws_;
  int next_ = 1, steps_ = 0, cutAt_ = 0;
  bool dead_ = false, backupFolderKept_ = true;
  std::map<std::string, int> names_, durableNames_;
  std::map<int, std::string> durable_, snapshot_, lastBytes_;
  std::vector<Entries> pending_;
};

const std::vector<std::string> kExisting{paths::Main, paths::Client, paths::Opt, paths::Temp};

// The folder changes a cut may have kept, one bit per unflushed change in order: every subset
// where there are few (a file system may commit any of them, each folder on its own), and else
// every prefix (a journal commits in order) with every one change alone undone or kept besides.
std::vector<std::uint64_t> KeptSets(std::size_t pending) {
  constexpr std::size_t kEverySubset = 10;
  std::vector<std::uint64_t> sets;
  if (pending <= kEverySubset) {
    for (std::uint64_t keep = 0; keep < (std::uint64_t{1} << pending); ++keep) sets.push_back(keep);
    return sets;
  }
  const std::size_t n = std::min<std::size_t>(pending, 64);
  const std::uint64_t all = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  std::set<std::uint64_t> unique;
  for (std::size_t i = 0; i <= n; ++i) {
    const std::uint64_t prefix = i == 64 ? all : (std::uint64_t{1} << i) - 1;
    unique.insert(prefix);
    if (i < n) {
      unique.insert(all & ~(std::uint64_t{1} << i));
      unique.insert(std::uint64_t{1} << i);
    }
  }
  return {unique.begin(), unique.end()};
}

// The captured columns hold the installation's values.
bool CarriesRow(const Row& row, const Row& captured) {
  if (!row.found) return false;
  for (const auto& [name, value] : captured.fields) {
    auto it = std::find_if(row.fields.begin(), row.fields.end(),
                           [&](const auto& f) { return f.first == name; });
    if (it == row.fields.end() || it->second != value) return false;
  }
  return true;
}

// Empty when a support database is the old file or the new one.
std::string OldOrNew(Harness& h, const char* path, const char* oldBytes, const char* newBytes) {
  if (!h.ws.Exists(path)) return std::string(path) + " is missing";
  const std::string bytes = h.ws.Bytes(path);
  if (bytes != oldBytes && bytes != newBytes) return std::string(path) + " is torn";
  return "";
}

// Empty when the installation is whole: the old front-end, or one with the row and the old
// file in a backup; every backup name stands over a whole backup; each support database is the
// old or the new one.
std::string Whole(Harness& h, const std::string& oldBytes, const Row& captured,
                  const char* newTemp) {
  for (const auto& problem :
       {OldOrNew(h, paths::Opt, kOldOpt, kNewOpt), OldOrNew(h, paths::Temp, kOldTemp, newTemp)}) {
    if (!problem.empty()) return problem;
  }
  bool backedUp = false;
  if (h.ws.Exists(h.ws.BackPath())) {
    for (const auto& name : h.ws.BackupNames()) {
      if (!name.starts_with("TrellanBak")) continue;
      if (h.ws.Fingerprint(h.ws.BackPath() + "\\" + name) != oldBytes)
        return "the backup " + name + " is not the old front-end";
      backedUp = true;
    }
  }
  if (!h.ws.Exists(paths::Main)) return "no front-end at the installed path";
  if (h.ws.Fingerprint(paths::Main) == oldBytes) return "";
  Row row;
  try {
    row = h.RowOf(paths::Main);
  } catch (const Failure& f) {
    return "the installed front-end cannot be read: " + f.Description();
  }
  if (!CarriesRow(row, captured)) return "the installed front-end lacks the installation's row";
  if (!backedUp) return "the old front-end is in no backup";
  return "";
}

// The backend, whether the release carries TNTMP.MDB (without it nothing after the front-end's
// replace flushes the data folder but the replace's own flush), and whether the backup is a
// second name of the installed file or (links refused) a copy.
class PowerCutTest : public ::testing::TestWithParam<std::tuple<std::string, bool, bool>> {};

TEST_P(PowerCutTest, EveryStepLeavesAWholeInstallation) {
  // How many steps an update takes, counted on an update without a cut.
  Scenario scenario;
  scenario.releaseTemp = std::get<1>(GetParam());
  const char* newTemp = scenario.releaseTemp ? kNewTemp : kOldTemp;
  const bool linked = std::get<2>(GetParam());
  int steps = 0;
  {
    auto backend = MakeBackend(std::get<0>(GetParam()));
    Harness h(*backend);
    if (!linked) h.plan.RefuseLinks();
    Build(h, scenario);
    const std::string oldBytes = h.ws.Fingerprint(paths::Main);
    PowerCutPlatform power(h.platform, h.platform, h.ws, kExisting);
    platform::SetCurrent({h.Installed().program, &power, &power});
    ASSERT_FALSE(h.Click(true));
    steps = power.Steps();
    ASSERT_EQ(h.ws.Fingerprint(h.ws.BackPath() + "\\TrellanBak.mde"), oldBytes);
    const auto& log = h.plan.Entries();
    ASSERT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.starts_with("StartCopy"); }),
              linked ? 0 : 1)
        << "the backup was not made as the case says";
  }
  ASSERT_GT(steps, 0);
  std::mt19937 random(14);
  int failures = 0;
  for (int step = 1; step <= steps + 1; ++step) {
    for (DataLoss loss : {DataLoss::Dropped, DataLoss::Torn}) {
      for (std::size_t combination = 0;; ++combination) {
        auto backend = MakeBackend(std::get<0>(GetParam()));
        Harness h(*backend);
        if (!linked) h.plan.RefuseLinks();
        Build(h, scenario);
        const std::string oldBytes = h.ws.Fingerprint(paths::Main);
        const Row captured = h.RowOf(paths::Main);
        PowerCutPlatform power(h.platform, h.platform, h.ws, kExisting);
        power.CutAt(step);
        platform::SetCurrent({h.Installed().program, &power, &power});
        try {
          h.Click(true);
        } catch (const PowerGone&) {
        }
        // An update that ran to its end said "Update Successfully.": the power may go the moment
        // after, and then every file must be the new one.
        const bool succeeded = !power.Cut();
        if (succeeded) power.CutNow();
        const auto kept = KeptSets(power.PendingChanges());
        if (combination >= kept.size()) break;
        const std::uint64_t keep = kept[combination];

        // The disk as the power cut leaves it.
        for (const auto& path : power.Files()) std::filesystem::remove(h.ws.HostPath(path));
        for (const auto& [path, bytes] : power.AfterCut(keep, loss, random)) h.ws.Put(path, bytes);
        if (!power.BackupFolderKept()) std::filesystem::remove_all(h.ws.HostPath(h.ws.BackPath()));
        platform::SetCurrent(h.Installed());
        const std::string where = "power cut " +
                                  (succeeded ? std::string("after the success message")
                                             : "before step " + std::to_string(step)) +
                                  ", " +
                                  (loss == DataLoss::Dropped ? "unflushed data dropped" : "torn") +
                                  ", folder changes kept: " + std::to_string(keep);
        std::string problem = Whole(h, oldBytes, captured, newTemp);
        if (problem.empty() && succeeded) {
          if (h.ws.Fingerprint(paths::Main) == oldBytes)
            problem = "after the success message the old front-end is installed";
          else if (h.ws.Bytes(paths::Opt) != kNewOpt || h.ws.Bytes(paths::Temp) != newTemp)
            problem = "after the success message a support database is the old one";
        }
        if (problem.empty()) {
          // The program starts again and updates once more.
          // The program starts again: nothing captured, no connection open.
          if (cnDB && cnDB->IsOpen()) cnDB->Close();
          bDBOpen = false;
          aSysReg.clear();
          update::RemoveLeftovers();
          // Start-up makes this minute's backup folder where it is not there.
          if (!h.ws.Exists(h.ws.BackPath()))
            std::filesystem::create_directories(h.ws.HostPath(h.ws.BackPath()));
          if (h.ws.Exists(std::string(paths::Main) + ".new")) problem = "the staging file stayed";
          const auto ended = h.Click(true);
          if (ended) {
            problem = "the second update failed: " + ended->description;
          } else if (!CarriesRow(h.RowOf(paths::Main), captured)) {
            problem = "the second update lost the installation's row";
          }
        }
        if (!problem.empty()) {
          ADD_FAILURE() << where << ": " << problem;
          if (++failures > 5) return;  // enough to see the pattern
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, PowerCutTest,
                         ::testing::Combine(::testing::Values("textdb", "jet"), ::testing::Bool(),
                                            ::testing::Bool()));

}  // namespace
}  // namespace tn::test
