// Times a main update of a large front-end against cp copying the same bytes, in the same run
// on the same file system, and prints both with their ratio. The update runs as the program
// runs it: the Linux platform services, the Jet engine, the window's behaviour (the toolkit's
// dialogs and pumps replaced by the test decorator).
//
//   update_bench [--bulk-mb N] [--rounds R]
//
// Both run on warm caches: the files were just written. Figures are medians of the rounds.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Backends.h"
#include "Harness.h"
#include "Scenario.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// cp of one file, as a person would run it.
void Cp(const fs::path& from, const fs::path& to) {
  const pid_t pid = fork();
  if (pid == 0) {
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t bulkMB = 100;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--bulk-mb")
      bulkMB = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
  }

  using namespace tn::test;
  auto backend = MakeJetBackend();
  std::vector<double> updates, cps, syncs;
  std::uintmax_t bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    Harness h(*backend);
    Table installed = InstalledTable();
    installed.bulkBytes = bulkMB << 20;
    Table release = ReleaseTable();
    release.bulkBytes = bulkMB << 20;
    h.MakeFrontEnd(paths::Main, installed);
    h.MakeFrontEnd(paths::Release(h.ws, "Trellan.mde"), release);
    Table support({{"Scratch", "text:50", "support database"}});
    support.bulkBytes = 1 << 20;
    h.MakeFrontEnd(paths::Release(h.ws, "OPT.MDB"), support);
    h.MakeFrontEnd(paths::Release(h.ws, "TNTMP.MDB"), support);
    h.MakeFrontEnd(paths::Opt, support);
    h.MakeFrontEnd(paths::Temp, support);

    // The same bytes the update copies: the installed file, the release's file, both support
    // databases.
    const std::vector<std::string> sources{paths::Main, paths::Release(h.ws, "Trellan.mde"),
                                           paths::Release(h.ws, "OPT.MDB"),
                                           paths::Release(h.ws, "TNTMP.MDB")};
    const fs::path scratch = h.ws.HostPath(h.ws.BackPath()).parent_path() / "cp-target";
    fs::create_directory(scratch);
    bytes = 0;
    for (const auto& s : sources) bytes += fs::file_size(h.ws.HostPath(s));

    auto t0 = Clock::now();
    int n = 0;
    for (const auto& s : sources) Cp(h.ws.HostPath(s), scratch / ("copy" + std::to_string(n++)));
    cps.push_back(Seconds(Clock::now() - t0));
    // The update's one write into the new front-end ends with the engine's flush, which makes
    // the whole freshly copied file durable; cp never waits for the disk. This figure adds that
    // flush to cp's, for the comparison at equal durability.
    {
      const int fd = open((scratch / "copy1").c_str(), O_RDONLY);
      const auto f0 = Clock::now();
      fsync(fd);
      syncs.push_back(cps.back() + Seconds(Clock::now() - f0));
      close(fd);
    }
    fs::remove_all(scratch);

    t0 = Clock::now();
    const auto ended = h.Click(true);
    updates.push_back(Seconds(Clock::now() - t0));
    if (ended) {
      std::fprintf(stderr, "the update failed: %d %s\n", ended->number, ended->description.c_str());
      return 1;
    }
  }

  const double update = Median(updates), cp = Median(cps);
  std::printf("main update of a %llu MB front-end, %d rounds, medians\n",
              static_cast<unsigned long long>(bulkMB), rounds);
  std::printf("  bytes copied     %.1f MB\n", static_cast<double>(bytes) / (1 << 20));
  std::printf("  update           %.3f s\n", update);
  std::printf("  cp, same bytes   %.3f s\n", cp);
  std::printf("  ratio            %.2f (target: at most 1.10)\n", update / cp);
  const double synced = Median(syncs);
  std::printf("  cp, then fsync of the new front-end's copy   %.3f s\n", synced);
  std::printf("  ratio at equal durability                    %.2f\n", update / synced);
  return 0;
}
