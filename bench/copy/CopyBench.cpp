// Whole-file copy through the platform services against cp copying the same bytes, in the
// same run and the same folder. Prints the way the kernel copied, each round's times and the
// ratio of the best rounds.
//
//   copy_bench [--mb N] [--rounds R] [--dir FOLDER]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SourceFile.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UniqueFd.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

const char* PathName(tn::platform::host::CopyPath p) {
  switch (p) {
    case tn::platform::host::CopyPath::Reflink:
      return "reflink (FICLONE)";
    case tn::platform::host::CopyPath::CopyFileRange:
      return "copy_file_range";
    case tn::platform::host::CopyPath::ReadWrite:
      return "read/write";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = 100;
  int rounds = 5;
  fs::path dir = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--mb") mb = std::strtoul(argv[i + 1], nullptr, 10);
    if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (a == "--dir") dir = argv[i + 1];
  }
  const fs::path work = dir / ("tn-copy-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path src = work / "Trellan.mde";
  tn::bench::MakeSource(src, mb);

  // Which way the kernel takes on this file system, shown once.
  {
    tn::platform::host::UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    tn::platform::host::UniqueFd out(
        ::open((work / "probe").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const auto r = tn::platform::host::CopyFileData(in.Get(), out.Get());
    std::printf("file system copy path: %s, %llu bytes\n", PathName(r.path),
                static_cast<unsigned long long>(r.bytes));
    fs::remove(work / "probe");
  }

  tn::platform::LinuxPlatform os({{{'C', work}}, work, work / "lock"});
  const std::string cp = "cp " + (work / "Trellan.mde").string() + " " + (work / "cp.mde").string();
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    fs::remove(work / "Copy.mde");
    fs::remove(work / "cp.mde");
    ::sync();
    auto t0 = Clock::now();
    os.CopyFile("C:\\Trellan.mde", "C:\\Copy.mde");
    ours.push_back(Seconds(Clock::now() - t0));
    ::sync();
    t0 = Clock::now();
    if (std::system(cp.c_str()) != 0) return 1;
    theirs.push_back(Seconds(Clock::now() - t0));
    std::printf("round %d: CopyFile %.3f s, cp %.3f s\n", r + 1, ours.back(), theirs.back());
  }
  const double best = *std::min_element(ours.begin(), ours.end());
  const double bestCp = *std::min_element(theirs.begin(), theirs.end());
  std::printf("%zu MB: CopyFile best %.3f s (%.0f MB/s), cp best %.3f s (%.0f MB/s), ratio %.2f\n",
              mb, best, static_cast<double>(mb) / best, bestCp, static_cast<double>(mb) / bestCp,
              best / bestCp);
  fs::remove_all(work);
  return 0;
}
