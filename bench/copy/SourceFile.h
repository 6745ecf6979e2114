// The file the copy benchmarks copy: random bytes (nothing a file system could compress or
// share), the same each run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace tn::bench {

inline void MakeSource(const std::filesystem::path& p, std::size_t mb) {
  std::ofstream out(p, std::ios::binary);
  std::vector<char> block(1 << 20);
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < mb; ++i) {
    for (auto& c : block) c = static_cast<char>(rng());
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

}  // namespace tn::bench
