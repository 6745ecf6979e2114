// A failure carries a number and a description, as the platform and the database provider
// report them; whatever does not catch it ends the program with that report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tn {

class Failure : public std::runtime_error {
 public:
  Failure(std::int32_t number, std::string description)
      : std::runtime_error(description), number_(number), description_(std::move(description)) {}

  std::int32_t Number() const noexcept { return number_; }
  const std::string& Description() const noexcept { return description_; }

 private:
  std::int32_t number_;
  std::string description_;
};

// Thrown by End: unwinds to the entry point, which returns without running any window events.
struct ProgramEnd {
  int status = 0;
};

// The platform's file errors use the numbers of the Basic runtime that the program was
// designed against, so a report reads the same on both builds.
namespace error {
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t FileAlreadyExists = 58;
inline constexpr std::int32_t DiskFull = 61;
inline constexpr std::int32_t PermissionDenied = 70;
inline constexpr std::int32_t PathFileAccess = 75;
inline constexpr std::int32_t PathNotFound = 76;
}  // namespace error

}  // namespace tn
