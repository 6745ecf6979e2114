// The read-and-write copy (what a copy between two file systems falls back to) in each piece
// size and way of writing, against cp, from a file in one folder into another (give two file
// systems), each followed by an fsync of the copy: the figures the platform's piece size and
// write-back were chosen by. Rounds interleave the ways, so other disk traffic falls on all of
// them alike; prints each way's median and its ratio to cp's.
//
//   piece_bench --from FOLDER --to FOLDER [--mb N] [--rounds R]
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SourceFile.h"
#include "platform/linux/FileCopy.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Compares ways of copying one source file, each held as a name, a function and its measured times
// in a list that main builds and then runs round by round. The helpers above main do the copying
// through raw descriptors, or through a cp child process, and end the program on an error.
// CopyRange instead reports failure, because main also uses it to find out whether copy_file_range
// works between the two folders. Each copy is timed to its return and again after its fsync, and
// cp must stay first in the list since its total is the divisor for every ratio.
void Die(const char* what) {
  std::perror(what);
  std::exit(1);
}

// pread/pwrite in pieces; every `kick` bytes the range just written is handed to the disk
// (sync_file_range WRITE), 0: never.
void ReadWrite(int in, int out, std::size_t piece, std::size_t kick) {
  // One buffer serves the whole copy, and off is both the read and the write position, so the
  // descriptors' own offsets play no part.
  std::vector<char> buf(piece);
  off_t off = 0, kicked = 0;
  for (;;) {
    const ssize_t n = ::pread(in, buf.data(), piece, off);
    if (n < 0) Die("pread");
    if (n == 0) return;
    // A write shorter than the read counts as a failure and is not resumed.
    if (::pwrite(out, buf.data(), static_cast<std::size_t>(n), off) != n) Die("pwrite");
    off += n;
    // With 128 KiB pieces and a kick of 4 MiB this fires after every 32 full reads. The call
    // starts write-out without waiting for it to finish. A tail shorter than kick is left to the
    // later fsync: a 500 MiB file with a 64 MiB kick is handed over up to 448 MiB, leaving 52.
    if (kick && static_cast<std::size_t>(off - kicked) >= kick) {
      ::sync_file_range(out, kicked, off - kicked, SYNC_FILE_RANGE_WRITE);
      kicked = off;
    }
  }
}

void SendFile(int in, int out, std::size_t piece) {
  off_t off = 0;
  for (;;) {
    // The kernel advances off by the bytes sent, while the output moves by its own file offset, so
    // a call that sends less than piece is simply continued by the next one.
    const ssize_t n = ::sendfile(out, in, &off, piece);
    if (n < 0) Die("sendfile");
    if (n == 0) return;
  }
}

// copy_file_range in calls of piece bytes, each call's range then handed to the disk when kick.
bool CopyRange(int in, int out, std::size_t piece, bool kick) {
  loff_t inOff = 0, outOff = 0;
  for (;;) {
    // The call moves outOff forward, so the start is kept here; the range handed over is the n
    // bytes from at, which may be fewer than piece.
    const loff_t at = outOff;
    const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, piece, 0);
    if (n < 0) return false;
    if (n == 0) return true;
    if (kick) ::sync_file_range(out, at, n, SYNC_FILE_RANGE_WRITE);
  }
}

void Cp(const fs::path& from, const fs::path& to) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The program is started without a shell, so the paths need no quoting. If it can't be started
    // the child leaves with 127, and _exit keeps it from flushing output buffers inherited from
    // the parent.
    execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("cp");
}

void Fsync(const fs::path& p) {
  // A read-only descriptor is enough: fsync flushes the file's unwritten data whichever descriptor
  // or process wrote it.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) Die("fsync");
  ::close(fd);
}

// The two vectors gain one entry each per round, in seconds. Both are measured from the same
// start, so total includes copy.
struct Way {
  std::string name;
  std::function<void(const fs::path&, const fs::path&)> run;
  std::vector<double> copy, total;
};

// Takes its own copy, so sorting leaves the recorded round order alone. An even count gives the
// upper middle value: of 4 rounds, the third smallest. The list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = 500;
  int rounds = 5;
  fs::path from, to;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--mb") mb = std::strtoul(argv[i + 1], nullptr, 10);
    // At least one round, also when the text is not a number, so that Median has a value to
    // return.
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--from") from = argv[i + 1];
    if (a == "--to") to = argv[i + 1];
  }
  if (from.empty() || to.empty()) {
    std::fprintf(stderr, "usage: piece_bench --from FOLDER --to FOLDER [--mb N] [--rounds R]\n");
    return 2;
  }
  // The two names differ, so source and copy stay apart even when both folders are the same.
  const fs::path src = from / ("tn-piece-src-" + std::to_string(::getpid()));
  const fs::path dst = to / ("tn-piece-dst-" + std::to_string(::getpid()));
  tn::bench::MakeSource(src, mb);

  // Opening, creating and closing the files happen inside each way's run and so count in its copy
  // time, as they do for cp.
  auto fds = [](const fs::path& s, const fs::path& d, auto&& body) {
    const int in = ::open(s.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(d.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) Die("open");
    body(in, out);
    ::close(in);
    ::close(out);
  };
  std::vector<Way> ways;
  ways.push_back({"cp", [](const fs::path& s, const fs::path& d) { Cp(s, d); }, {}, {}});
  ways.push_back({"platform copy",
                  [&](const fs::path& s, const fs::path& d) {
                    fds(s, d, [](int in, int out) { tn::platform::host::CopyFileData(in, out); });
                  },
                  {},
                  {}});
  for (std::size_t kib : {128, 256, 1024, 4096}) {
    // kib is captured by value because the function runs long after this loop has ended; fds can
    // be held by reference since it lives as long as main.
    ways.push_back({"pread/pwrite " + std::to_string(kib) + " KiB",
                    [&, kib](const fs::path& s, const fs::path& d) {
                      fds(s, d, [kib](int in, int out) { ReadWrite(in, out, kib << 10, 0); });
                    },
                    {},
                    {}});
  }
  for (std::size_t kib : {128, 256, 1024}) {
    for (std::size_t kickMiB : {4, 16, 64}) {
      ways.push_back({"pread/pwrite " + std::to_string(kib) + " KiB, write-back every " +
                          std::to_string(kickMiB) + " MiB",
                      [&, kib, kickMiB](const fs::path& s, const fs::path& d) {
                        fds(s, d, [kib, kickMiB](int in, int out) {
                          ReadWrite(in, out, kib << 10, kickMiB << 20);
                        });
                      },
                      {},
                      {}});
    }
  }
  // Only where both folders are on one file system.
  {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A full trial copy decides this, not a comparison of devices: if any call fails, the
    // copy_file_range ways are left out of the list. The file it leaves at dst is removed before
    // the first timed copy.
    const bool sameFs = CopyRange(in, out, 1 << 20, false);
    ::close(in);
    ::close(out);
    if (sameFs) {
      for (std::size_t mib : {8, 1024}) {
        for (bool kick : {false, true}) {
          // Write-back is tried only with the 8 MiB calls, so this block adds three ways.
          if (mib == 1024 && kick) continue;
          ways.push_back({"copy_file_range " + std::to_string(mib) + " MiB calls" +
                              (kick ? ", write-back each" : ""),
                          [&, mib, kick](const fs::path& s, const fs::path& d) {
                            fds(s, d, [mib, kick](int in, int out) {
                              if (!CopyRange(in, out, mib << 20, kick)) Die("copy_file_range");
                            });
                          },
                          {},
                          {}});
        }
      }
    }
  }
  ways.push_back({"sendfile 1 GiB calls",
                  [&](const fs::path& s, const fs::path& d) {
                    fds(s, d, [](int in, int out) { SendFile(in, out, std::size_t{1} << 30); });
                  },
                  {},
                  {}});

  std::printf("%zu MB from %s to %s, copy then fsync of the copy, %d interleaved rounds (ms)\n", mb,
              from.c_str(), to.c_str(), rounds);
  for (int r = 0; r < rounds; ++r) {
    for (auto& w : ways) {
      // Deleting the previous copy and syncing before the clock starts keeps one way's leftover
      // writes out of the next one's time.
      fs::remove(dst);
      ::sync();
      const auto t0 = Clock::now();
      w.run(src, dst);
      const auto t1 = Clock::now();
      Fsync(dst);
      const auto t2 = Clock::now();
      w.copy.push_back(std::chrono::duration<double>(t1 - t0).count());
      w.total.push_back(std::chrono::duration<double>(t2 - t0).count());
    }
  }
  const double cpTotal = Median(ways.front().total);
  std::printf("  %-50s %8s %8s %8s  %s\n", "way", "copy", "fsync", "both", "both / cp's");
  for (const auto& w : ways) {
    const double c = Median(w.copy), t = Median(w.total);
    // The fsync column is the difference of two medians, not the median of the flush times;
    // medians of 300 ms for the copy and 800 ms for both print 500.
    std::printf("  %-50s %8.1f %8.1f %8.1f  %.2f\n", w.name.c_str(), c * 1e3, (t - c) * 1e3,
                t * 1e3, t / cpTotal);
  }
  fs::remove(src);
  fs::remove(dst);
  return 0;
}
