// Names for the cases of parameterised tests: a case's own name made a test name. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace tn::test {

// text as a test name: every character but a letter or a digit as '_'.
inline std::string TestName(std::string_view text) {
  std::string name(text);
  for (auto& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// The name of a case that carries its own (a member name).
struct ByCaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestName(info.param.name);
  }
};

}  // namespace tn::test
