// The number of the tn::Failure an operation throws, for tests of what fails and how.
#pragma once

#include <string>

#include "base/Failure.h"

namespace tn::test {

// The number of the failure f throws, 0 when it throws none; its description in *said.
template <typename F>
int FailureNumber(F&& f, std::string* said = nullptr) {
  try {
    f();
  } catch (const Failure& e) {
    if (said) *said = e.Description();
    return e.Number();
  }
  return 0;
}

}  // namespace tn::test
