// Benchmark: a front-end of N MB (mkfrontend's writer, Sys_Reg after the bulk) opened, its row
// read and updated and the file closed through the Recordset interface, beside mdb-export
// reading the same table of the same file. Each run is a child process, so its peak memory is
// its own. Prints median wall times and peak resident sizes for each file size.
//
//   jet_bench [--runs N] [--dir FOLDER] SIZE_MB...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Presets.h"
#include "db/provider/JetProvider.h"
#include "jet/create/FrontEndWriter.h"

namespace {

namespace fs = std::filesystem;

// The program's own road through the provider: open, read every field, write them back
// changed, update, close.
int EngineRun(const fs::path& file) {
  try {
    // The connection's C:\<name> is the file of that name in the file's folder.
    const fs::path folder = file.parent_path();
    auto provider = tn::jet::MakeProvider(tn::jet::FileOpener(
        [folder](const std::string& path) { return folder / path.substr(path.rfind('\\') + 1); }));
    auto cn = provider->CreateConnection();
    cn->SetMode(3);
    cn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\" + file.filename().string() +
                 ";Jet OLEDB:Database Password=7391",
             "", "", -1);
    auto rs = provider->CreateRecordset();
    rs->Open("SELECT * FROM Sys_Reg ", *cn, 2, 2, -1);
    std::vector<std::pair<std::string, tn::db::FieldValue>> row;
    for (int i = 0; i < rs->FieldCount(); ++i) row.emplace_back(rs->FieldName(i), rs->GetValue(i));
    for (auto& [name, value] : row)
      if (name == "CompanyName") value = "Benchmark Practice " + std::to_string(::getpid());
    for (const auto& [name, value] : row) rs->SetValue(name, value);
    rs->Update();
    rs->Close();
    cn->Close();
  } catch (const tn::Failure& f) {
    std::cerr << "engine: " << f.Number() << " " << f.Description() << "\n";
    return 1;
  }
  return 0;
}

struct Sample {
  double ms;
  long maxRssKb;
};

// Runs the child and measures it: wall time, and its own peak resident size.
template <typename Child>
Sample Measure(Child child) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "a run failed\n";
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

int MdbExportRun(const fs::path& file) {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, 1);
  ::execlp("mdb-export", "mdb-export", file.c_str(), "Sys_Reg", static_cast<char*>(nullptr));
  return 127;
}

Sample Median(std::vector<Sample> s) {
  std::sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
  Sample m = s[s.size() / 2];
  for (const Sample& x : s) m.maxRssKb = std::max(m.maxRssKb, x.maxRssKb);
  return m;
}

}  // namespace

// The engine's run is a fresh process too (this program started again), so that both sides
// pay for starting a program and neither inherits the other's memory.
int EngineProcess(const fs::path& file) {
  ::execl("/proc/self/exe", "jet_bench", "--engine-run", file.c_str(), static_cast<char*>(nullptr));
  return 127;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--engine-run") return EngineRun(argv[2]);
  int runs = 15;
  fs::path dir = fs::temp_directory_path();
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::stoi(argv[++i]);
    else if (a == "--dir" && i + 1 < argc)
      dir = argv[++i];
    else
      sizes.push_back(std::stoi(a));
  }
  if (sizes.empty()) sizes = {100, 400};
  const bool haveMdb = std::system("command -v mdb-export >/dev/null 2>&1") == 0;
  std::printf("%8s %12s %14s %14s %16s %16s\n", "size_MB", "file_MB", "engine_ms", "mdbexport_ms",
              "engine_rss_KB", "mdbexport_rss_KB");
  for (int mb : sizes) {
    const fs::path file =
        dir / ("jet-bench-" + std::to_string(::getpid()) + "-" + std::to_string(mb) + ".mdb");
    tn::jet::create::FrontEndRequest request =
        tn::jet::create::TrellanInstalled(tn::jet::JetVersion::Jet4);
    request.password = "7391";
    request.bulkBytes = static_cast<std::uint64_t>(mb) << 20;
    tn::jet::create::WriteFrontEnd(request, file.string());
    std::vector<Sample> engine, mdb;
    for (int r = 0; r < runs; ++r) {
      engine.push_back(Measure([&] { return EngineProcess(file); }));
      if (haveMdb) mdb.push_back(Measure([&] { return MdbExportRun(file); }));
    }
    const Sample e = Median(engine);
    const Sample m = haveMdb ? Median(mdb) : Sample{-1, -1};
    std::printf("%8d %12.1f %14.2f %14.2f %16ld %16ld\n", mb,
                static_cast<double>(fs::file_size(file)) / (1 << 20), e.ms, m.ms, e.maxRssKb,
                m.maxRssKb);
    fs::remove(file);
  }
  std::printf(
      "median of %d runs each, warm page cache; rss: peak resident size of the run's "
      "process (both sides freshly started programs; the engine's run includes its write and "
      "flush)\n",
      runs);
  return 0;
}
