// A test run once for each backend named by its parameter, on a workstation harness over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Backends.h"
#include "Harness.h"

namespace tn::test {

class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend = MakeBackend(GetParam());
    h = std::make_unique<Harness>(*backend);
  }
  std::filesystem::path Host(const std::string& path) const { return h->ws.HostPath(path); }

  std::unique_ptr<Backend> backend;
  std::unique_ptr<Harness> h;
};

}  // namespace tn::test
