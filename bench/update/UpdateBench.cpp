// Times a main update of a large front-end, its backup a second name of the installed file and
// (links refused) a copy, against cp copying the same files and flushing both copies, and against
// one copy and one flush (the least an update writes when its backup is a second name), in the
// same run on the same file systems; prints each round and the medians with their ratios. The
// update runs as the program runs it: the Linux platform services, the Jet engine, the window's
// behaviour (the toolkit's dialogs and pumps replaced by the test decorator).
//
//   update_bench [--bulk-mb N | --bulk-kb N] [--rounds R] [--release-on FOLDER] [--check-only]
//
// Beside the update, the check of the new front-end before it takes the installed name (its
// catalog and Sys_Reg against their indexes) is timed on its own over the release's file, with
// the pages it reads; --check-only makes only the release file and times only that.
//
// The workstation lies in the temporary folder (TMPDIR). Where that file system shares blocks
// (XFS with reflink, btrfs) cp runs as cp --reflink=always, the copy that costs nothing there.
// --release-on (root, in a mount namespace of its own: scripts/xfs-image.sh) puts the release
// folder, and so the backup folder, on FOLDER's file system, bound over the workstation's
// release folder: the backup and the new front-end are then copied between two file systems,
// and only the copied backup is timed. The files are on disk before each round (a workstation's
// files are not fresh in the cache waiting to be written), the caches warm. Each round runs
// every way once, so other disk traffic falls on all of them alike; every round is printed too.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backends.h"
#include "Harness.h"
#include "Scenario.h"
#include "Stores.h"
#include "db/provider/JetProvider.h"
#include "update/UpdateCommands.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// cp of one file, as a person would run it.
void Cp(const fs::path& from, const fs::path& to, bool reflink) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (reflink)
      execlp("cp", "cp", "--reflink=always", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
    else
      execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cp %s failed\n", from.c_str());
    std::exit(1);
  }
}

void Fsync(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    std::fprintf(stderr, "fsync %s failed\n", file.c_str());
    std::exit(1);
  }
  close(fd);
}

// Everything written so far is on the disk. Twice: a file system on a loop device writes into
// its image file's cache as the first sync flushes it, and the second takes that to the disk,
// so no write-back of the files just made runs into the timed steps.
void Settle() {
  ::sync();
  ::sync();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Whether the file system of folder makes copies by sharing blocks.
bool SharesBlocks(const fs::path& folder) {
  const fs::path a = folder / "tn-bench-probe-a", b = folder / "tn-bench-probe-b";
  std::ofstream(a) << "probe";
  const int in = open(a.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool shares = in >= 0 && out >= 0 && ioctl(out, FICLONE, in) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  fs::remove(a);
  fs::remove(b);
  return shares;
}

const char* FileSystemName(const fs::path& folder) {
  struct statfs st {};
  if (statfs(folder.c_str(), &st) != 0) return "?";
  switch (static_cast<unsigned long>(st.f_type)) {
    case EXT4_SUPER_MAGIC:
      return "ext4";
    case XFS_SUPER_MAGIC:
      return "xfs";
    case BTRFS_SUPER_MAGIC:
      return "btrfs";
    case TMPFS_MAGIC:
      return "tmpfs";
    default:
      return "other";
  }
}

// One workstation with the benchmark's files: a front-end of bulkBytes installed and in the
// release, both support databases.
void MakeFiles(tn::test::Harness& h, std::uint64_t bulkBytes) {
  using namespace tn::test;
  Table installed = InstalledTable();
  installed.bulkBytes = bulkBytes;
  Table release = ReleaseTable();
  release.bulkBytes = bulkBytes;
  h.MakeFrontEnd(paths::Main, installed);
  h.MakeFrontEnd(paths::Release(h.ws, "Trellan.mde"), release);
  Table support({{"Scratch", "text:50", "support database"}});
  support.bulkBytes = 1 << 20;
  h.MakeFrontEnd(paths::Release(h.ws, "OPT.MDB"), support);
  h.MakeFrontEnd(paths::Release(h.ws, "TNTMP.MDB"), support);
  h.MakeFrontEnd(paths::Opt, support);
  h.MakeFrontEnd(paths::Temp, support);
}

struct CheckCost {
  double seconds = 0;
  std::size_t reads = 0;
  std::uint64_t bytes = 0;
};

// The engine provider's check of a front-end as the update runs it on the staged file: the
// connection opened, CheckFile on Sys_Reg; every read counted.
CheckCost TimeCheck(const fs::path& file, const std::string& password) {
  tn::test::CountingStore* counter = nullptr;
  auto provider = tn::jet::MakeProvider([&](const std::string&, bool write) {
    auto store = std::make_unique<tn::test::CountingStore>(
        tn::jet::OpenFileStore(file, write, file.string()));
    counter = store.get();
    return store;
  });
  auto connection = provider->CreateConnection();
  connection->Open(
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Trellan\\Trellan.mde.new;"
      "Jet OLEDB:Database Password=" +
          password,
      "", "", -1);
  const std::size_t readsAtOpen = counter->Reads();
  const std::uint64_t bytesAtOpen = counter->BytesRead();
  const auto t0 = Clock::now();
  connection->CheckFile("Sys_Reg");
  CheckCost cost{Seconds(Clock::now() - t0), counter->Reads() - readsAtOpen,
                 counter->BytesRead() - bytesAtOpen};
  connection->Close();
  return cost;
}

void PrintCheck(const std::vector<CheckCost>& costs, std::uintmax_t fileSize) {
  std::vector<double> seconds;
  for (const auto& c : costs) seconds.push_back(c.seconds);
  const CheckCost& last = costs.back();
  std::printf(
      "  check of the new front-end (catalog and Sys_Reg against their indexes) %8.2f ms, "
      "%zu reads, %.1f KB of the file's %.1f MB\n",
      Median(seconds) * 1e3, last.reads, static_cast<double>(last.bytes) / 1024,
      static_cast<double>(fileSize) / (1 << 20));
}

// The workstation's release folder, for as long as this lives, a folder on another file
// system bound over it (holding what the workstation made there: the Update folder, the backup
// folder start-up made); its files go with it.
class ReleaseElsewhere {
 public:
  ReleaseElsewhere(tn::test::Workstation& ws, const fs::path& otherFs) {
    if (otherFs.empty()) return;
    mountPoint_ = ws.HostPath(ws.AppPath());
    folder_ =
        otherFs / ("tn-release-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::copy(mountPoint_, folder_, fs::copy_options::recursive);
    if (::mount(folder_.c_str(), mountPoint_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      std::perror("mount --bind (root in a mount namespace of its own)");
      std::exit(1);
    }
  }
  ~ReleaseElsewhere() {
    if (folder_.empty()) return;
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    fs::remove_all(folder_);
  }
  ReleaseElsewhere(const ReleaseElsewhere&) = delete;
  ReleaseElsewhere& operator=(const ReleaseElsewhere&) = delete;

 private:
  static inline int counter_ = 0;
  fs::path mountPoint_, folder_;
};

struct UpdateTimes {
  double update = 0, lettingGo = 0;
};

// A main update on a fresh workstation, its files on the disk first; links refused: the backup
// is a copy.
UpdateTimes TimeUpdate(tn::test::Backend& backend, std::uint64_t bulkBytes, bool refuseLinks,
                       const fs::path& releaseOn) {
  tn::test::Harness h(backend);
  const ReleaseElsewhere elsewhere(h.ws, releaseOn);
  if (refuseLinks) h.plan.RefuseLinks();
  MakeFiles(h, bulkBytes);
  Settle();
  UpdateTimes t;
  auto t0 = Clock::now();
  const auto ended = h.Click(true);
  t.update = Seconds(Clock::now() - t0);
  if (ended) {
    std::fprintf(stderr, "the update failed: %d %s\n", ended->number, ended->description.c_str());
    std::exit(1);
  }
  // The replaced front-end's blocks, which a copied backup leaves to be freed after the update
  // (the window lets go of them when it closes), timed on their own.
  t0 = Clock::now();
  tn::update::LetGoOfReplaced();
  t.lettingGo = Seconds(Clock::now() - t0);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t bulkBytes = std::uint64_t{100} << 20;
  int rounds = 3;
  fs::path releaseOn;
  bool checkOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check-only")
      checkOnly = true;
    else if (a == "--bulk-mb" && i + 1 < argc)
      bulkBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
    else if (a == "--bulk-kb" && i + 1 < argc)
      bulkBytes = std::strtoull(argv[++i], nullptr, 10) << 10;
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--release-on" && i + 1 < argc)
      releaseOn = argv[++i];
  }
  if (checkOnly) {
    using namespace tn::test;
    auto backend = MakeJetBackend();
    Harness h(*backend);
    Table release = ReleaseTable();
    release.bulkBytes = bulkBytes;
    const std::string windowsPath = paths::Release(h.ws, "Trellan.mde");
    h.MakeFrontEnd(windowsPath, release);
    const fs::path file = h.ws.HostPath(windowsPath);
    std::vector<CheckCost> costs;
    for (int round = 0; round < rounds; ++round) costs.push_back(TimeCheck(file, h.password));
    std::printf("release front-end of %llu MB, %d rounds\n",
                static_cast<unsigned long long>(bulkBytes >> 20), rounds);
    PrintCheck(costs, fs::file_size(file));
    return 0;
  }
  const bool across = !releaseOn.empty();

  const fs::path tmp = fs::temp_directory_path();
  const bool reflink = !across && SharesBlocks(tmp);
  const char* cpName = reflink ? "cp --reflink=always" : "cp";
  using namespace tn::test;
  auto backend = MakeJetBackend();
  std::vector<double> linked, copied, bothFlushed, oneFlushed, lettingGo;
  std::vector<CheckCost> checks;
  std::uintmax_t releaseSize = 0;
  std::uintmax_t bytes = 0, frontEnd = 0;
  const std::string size = bulkBytes >= (1 << 20) ? std::to_string(bulkBytes >> 20) + " MB"
                                                  : std::to_string(bulkBytes >> 10) + " KB";
  if (across) {
    std::printf(
        "main update, front-ends with %s of tables, C: on %s, the release folder on %s "
        "(%s), %d rounds\n",
        size.c_str(), FileSystemName(tmp), FileSystemName(releaseOn), releaseOn.c_str(), rounds);
    std::printf("  round  backup copied   %s+fsync both   (ms)\n", cpName);
  } else {
    std::printf("main update, front-ends with %s of tables, on %s (%s), %d rounds\n", size.c_str(),
                FileSystemName(tmp), reflink ? "copies share blocks" : "copies write their bytes",
                rounds);
    std::printf("  round  update   backup copied   %s+fsync both   one %s+fsync   (ms)\n", cpName,
                cpName);
  }
  for (int round = 0; round < rounds; ++round) {
    {
      Harness h(*backend);
      const ReleaseElsewhere elsewhere(h.ws, releaseOn);
      MakeFiles(h, bulkBytes);
      // The files the update copies, each into the folder the update copies it to: the
      // installed front-end into the backup folder (a copied backup), the release's front-end
      // and both support databases into the data folder.
      const std::vector<std::string> sources{paths::Main, paths::Release(h.ws, "Trellan.mde"),
                                             paths::Release(h.ws, "OPT.MDB"),
                                             paths::Release(h.ws, "TNTMP.MDB")};
      const fs::path backupScratch = h.ws.HostPath(h.ws.BackPath()) / "cp-target";
      const fs::path dataScratch = h.ws.HostPath("C:\\Trellan") / "cp-target";
      auto target = [&](std::size_t n) {
        return (n == 0 ? backupScratch : dataScratch) / ("copy" + std::to_string(n));
      };
      bytes = 0;
      for (const auto& s : sources) bytes += fs::file_size(h.ws.HostPath(s));
      frontEnd = fs::file_size(h.ws.HostPath(sources[0]));
      const fs::path release = h.ws.HostPath(sources[1]);
      releaseSize = fs::file_size(release);
      checks.push_back(TimeCheck(release, h.password));

      // Two copies and two flushes: what an update that copies its backup writes.
      fs::create_directory(backupScratch);
      fs::create_directory(dataScratch);
      Settle();
      auto t0 = Clock::now();
      for (std::size_t n = 0; n < sources.size(); ++n)
        Cp(h.ws.HostPath(sources[n]), target(n), reflink);
      Fsync(target(1));
      Fsync(target(0));
      bothFlushed.push_back(Seconds(Clock::now() - t0));
      fs::remove_all(backupScratch);
      fs::remove_all(dataScratch);

      if (!across) {
        // One copy and one flush (the support databases copied too): the least an update can
        // write when its backup is a second name.
        fs::create_directory(dataScratch);
        Settle();
        t0 = Clock::now();
        for (std::size_t n = 1; n < sources.size(); ++n)
          Cp(h.ws.HostPath(sources[n]), target(n), reflink);
        Fsync(target(1));
        oneFlushed.push_back(Seconds(Clock::now() - t0));
        fs::remove_all(dataScratch);
      }
      ::sync();
    }
    if (!across) linked.push_back(TimeUpdate(*backend, bulkBytes, false, releaseOn).update);
    const UpdateTimes copy = TimeUpdate(*backend, bulkBytes, true, releaseOn);
    copied.push_back(copy.update);
    lettingGo.push_back(copy.lettingGo);
    if (across)
      std::printf("  %5d  %13.1f  %20.1f\n", round + 1, copied.back() * 1e3,
                  bothFlushed.back() * 1e3);
    else
      std::printf("  %5d  %7.1f  %13.1f  %20.1f  %16.1f\n", round + 1, linked.back() * 1e3,
                  copied.back() * 1e3, bothFlushed.back() * 1e3, oneFlushed.back() * 1e3);
  }

  const double copy = Median(copied), both = Median(bothFlushed);
  std::printf("medians (front-end %.1f MB; files copied by cp of both: %.1f MB)\n",
              static_cast<double>(frontEnd) / (1 << 20), static_cast<double>(bytes) / (1 << 20));
  if (!across) {
    const double update = Median(linked), one = Median(oneFlushed);
    std::printf("  update, backup a second name          %8.1f ms\n", update * 1e3);
    std::printf("  update, backup copied (links refused) %8.1f ms\n", copy * 1e3);
    std::printf("  %-22s then fsync of both %8.1f ms\n", cpName, both * 1e3);
    std::printf("  one %-18s then fsync     %8.1f ms\n", cpName, one * 1e3);
    std::printf("  update / (%s + fsync of both)      %.2f (target: at most 0.60)\n", cpName,
                update / both);
    std::printf("  update / (one %s + fsync)          %.2f (target: at most 1.10)\n", cpName,
                update / one);
  } else {
    std::printf("  update, backup copied across file systems %8.1f ms\n", copy * 1e3);
    std::printf("  %-26s then fsync of both %8.1f ms\n", cpName, both * 1e3);
  }
  std::printf("  backup copied / (%s + fsync of both) %.2f (target: at most 1.00)\n", cpName,
              copy / both);
  std::printf("  afterwards, backup copied: freeing the replaced front-end %.1f ms\n",
              Median(lettingGo) * 1e3);
  std::printf("  within the update:\n");
  PrintCheck(checks, releaseSize);
  return 0;
}
