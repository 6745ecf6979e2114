// Running another program from a test: jetdump, and mdbtools as the reader to agree with.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tn::test {

// What the command printed on stdout; its exit status in *status when asked for.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 65536> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int rc = ::pclose(pipe);
  if (status) *status = rc;
  return out;
}

// mdbtools is a Linux program; the Windows test programs skip the comparisons with it.
inline bool HaveMdbTools() {
#ifdef _WIN32
  return false;
#else
  return std::system("command -v mdb-export >/dev/null 2>&1") == 0;
#endif
}

}  // namespace tn::test
