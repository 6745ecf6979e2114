/*
 * Builds the exceptions and texts that report a failure. The builders start from ErrorText's words
 * for a number and add the path or the particulars; the overloads taking a SystemError borrow the
 * plain overload's description, so the call's details travel beside the text and never inside it.
 * CurrentFailure turns whatever was thrown into a Failure, and ReportText words one for display.
 */
#include "base/Failure.h"

#include <cstdio>
#include <exception>

namespace tn {

const char* ErrorText(std::int32_t number) {
  switch (number) {
    case error::Internal:
      return "Internal error";
    case error::FileNotFound:
      return "File not found";
    case error::DeviceIO:
      return "Device I/O error";
    case error::FileAlreadyExists:
      return "File already exists";
    case error::DiskFull:
      return "Disk full";
    case error::PermissionDenied:
      return "Permission denied";
    case error::PathNotFound:
      return "Path not found";
    default:
      // Takes error::PathFileAccess and every number without a case of its own, so the result is
      // never null.
      return "Path/File access error";
  }
}

std::string CodeText(const SystemError& system) {
  switch (system.kind) {
    case SystemError::Kind::Errno:
      return "errno " + std::to_string(system.code);
    case SystemError::Kind::Win32:
      return "Win32 error " + std::to_string(system.code);
    case SystemError::Kind::HResult: {
      char text[24];
      // The code is 64 bits wide and a failing HRESULT is negative, so the mask drops the sign
      // extension: -2147467259 prints as 0x80004005.
      std::snprintf(text, sizeof text, "HRESULT 0x%08llX",
                    static_cast<unsigned long long>(system.code) & 0xFFFFFFFFull);
      return text;
    }
    case SystemError::Kind::None:
      break;
  }
  return {};
}

Failure FileFailure(std::int32_t number, const std::string& windowsPath) {
  std::string text = ErrorText(number);
  if (!windowsPath.empty()) text += ": " + windowsPath;
  return Failure(number, std::move(text));
}

Failure FileFailure(std::int32_t number, const std::string& windowsPath, SystemError system) {
  // The plain overload is called for its text alone; its Failure is dropped and a new one made,
  // because the system details can only be given at construction.
  return Failure(number, FileFailure(number, windowsPath).Description(), std::move(system));
}

Failure NotARegularFile(const std::string& windowsPath) {
  return Failure(error::PathFileAccess, std::string(ErrorText(error::PathFileAccess)) + ": " +
                                            windowsPath + " is not a regular file");
}

Failure FileInUse(const std::string& windowsPath) {
  return Failure(error::PermissionDenied, std::string(ErrorText(error::PermissionDenied)) + ": " +
                                              windowsPath + " is in use by another program");
}

Failure FileInUse(const std::string& windowsPath, SystemError system) {
  return Failure(error::PermissionDenied, FileInUse(windowsPath).Description(), std::move(system));
}

Failure IncompleteCopy(const std::string& source, const std::string& dest) {
  return Failure(error::DeviceIO, std::string(ErrorText(error::DeviceIO)) + ": the copy of " +
                                      source + " to " + dest + " is incomplete");
}

Failure InternalFailure(const std::string& what) {
  return Failure(error::Internal, std::string(ErrorText(error::Internal)) + ": " + what);
}

Failure CurrentFailure() {
  try {
    // Rethrows the exception being handled; outside a catch there is none, and the program would
    // terminate.
    throw;
  } catch (const Failure& f) {
    // Returned by value as a plain Failure: a Refusal keeps its number, description and system
    // details here, but not its Detail().
    return f;
  } catch (const std::exception& e) {
    return InternalFailure(e.what());
  } catch (...) {
    return InternalFailure("unknown exception");
  }
}

std::string ReportText(const Failure& failure) {
  return "Run-time error '" + std::to_string(failure.Number()) + "':\n\n" + failure.Description();
}

}  // namespace tn
