// A failure carries a number and a description, as the platform and the database provider
// report them; whatever does not catch it ends the program with that report. Part of tn_base,
// the library below everything else (the Jet engine uses it without the platform services).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tn {

// What the system said of the call that failed, for the diagnostics log: which call, on what,
// with which code and the system's own words for it. Filled in by the platform; never part of
// the text a user is shown, which says the same in both builds.
struct SystemError {
  enum class Kind { None, Errno, Win32, HResult };
  std::string call;        // "renameat2", "CopyFileW"
  std::string on;          // the path it acted on, as the system names it; empty when none
  Kind kind = Kind::None;  // None: the call gave no code
  std::int64_t code = 0;
  std::string text;  // UTF-8
};

// The code as the system writes it: "errno 2", "Win32 error 5", "HRESULT 0x80004005"; empty
// without one.
std::string CodeText(const SystemError& system);

class Failure : public std::runtime_error {
 public:
  Failure(std::int32_t number, std::string description)
      : std::runtime_error(description), number_(number), description_(std::move(description)) {}
  Failure(std::int32_t number, std::string description, SystemError system)
      : Failure(number, std::move(description)) {
    system_ = std::move(system);
  }

  std::int32_t Number() const noexcept { return number_; }
  const std::string& Description() const noexcept { return description_; }
  // The failed call behind it, where the platform knows one.
  const std::optional<SystemError>& System() const noexcept { return system_; }
  // The same failure (number and call) told in other words: a note added, a password masked.
  Failure Reworded(std::string description) const {
    Failure f(number_, std::move(description));
    f.system_ = system_;
    return f;
  }

 private:
  std::int32_t number_;
  std::string description_;
  std::optional<SystemError> system_;
};

// A refusal to change a file, with what an administrator needs to act on it: the table, index
// and columns concerned, what cannot be done and what to do about it, and which file is at
// fault: the one being written or the one its values were read from. Description() is the
// refusal's own text; whoever knows the files' paths words it for the reader (the update).
struct RefusalDetail {
  enum class Fault { Written, Read };
  Fault fault = Fault::Written;
  std::string table, index;
  std::string columns;  // "the column 'A'", "the columns 'A', 'B'"
  std::string problem;  // what cannot be done, in plain words, without a final full stop
  std::string remedy;   // what to do, whole sentences
};

class Refusal : public Failure {
 public:
  Refusal(std::int32_t number, std::string description, RefusalDetail detail)
      : Failure(number, std::move(description)), detail_(std::move(detail)) {}
  const RefusalDetail& Detail() const noexcept { return detail_; }

 private:
  RefusalDetail detail_;
};

// Thrown by End: unwinds to the entry point, which returns without running any window events.
struct ProgramEnd {
  int status = 0;
};

// One number per kind of failure, the same in both builds: the numbers of the Basic runtime that
// the program was designed against, so a report reads the same on Windows and on Linux. The
// database's own failures keep the provider's numbers (base/AdoNumbers.h).
namespace error {
inline constexpr std::int32_t Internal = 51;  // anything that is not one of these
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t DeviceIO = 57;  // a copy that came out short
inline constexpr std::int32_t FileAlreadyExists = 58;
inline constexpr std::int32_t DiskFull = 61;
inline constexpr std::int32_t PermissionDenied = 70;  // read-only, in use, access denied
inline constexpr std::int32_t PathFileAccess = 75;    // any other file failure
inline constexpr std::int32_t PathNotFound = 76;
}  // namespace error

// The runtime's words for one of the numbers above ("File not found").
const char* ErrorText(std::int32_t number);
// A file failure naming the Windows path it concerns: "File not found: C:\Trellan\x.mde".
Failure FileFailure(std::int32_t number, const std::string& windowsPath);
// The same, with the call behind it.
Failure FileFailure(std::int32_t number, const std::string& windowsPath, SystemError system);
// What stands at the path is no regular file (a FIFO, a device, a socket): nothing opens it as
// one. "Path/File access error: C:\Trellan\x.mde is not a regular file".
Failure NotARegularFile(const std::string& windowsPath);
// A file another program holds open or locked (Trellan, or anyone reading it): the number of a
// refused access, but saying who refuses it, so the user knows to close that program rather
// than look for missing rights.
Failure FileInUse(const std::string& windowsPath);
Failure FileInUse(const std::string& windowsPath, SystemError system);
// A copy whose result is not as long as its source.
Failure IncompleteCopy(const std::string& source, const std::string& dest);
// What was caught when it was not a Failure (a programming error, memory exhausted): the
// internal error, with what the exception said.
Failure InternalFailure(const std::string& what);
// The current exception (inside a catch) as the failure that reports it.
Failure CurrentFailure();

// The text of the platform's report of a failure that nothing caught.
std::string ReportText(const Failure& failure);

}  // namespace tn
