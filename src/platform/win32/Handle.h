// Ownership of a Win32 handle: closed exactly once, by its kind's own function, when its owner
// goes or takes another.
#pragma once

#include <utility>

#include "platform/win32/WinApi.h"

namespace tn::win32 {

// Close is a function object that gives the handle back (CloseHandle, DeleteObject, ...). Win32
// says "no handle" with a null handle or, for some functions, INVALID_HANDLE_VALUE; neither is
// closed.
template <typename Close>
class Unique {
 public:
  Unique() = default;
  explicit Unique(void* h) : h_(h) {}
  Unique(Unique&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      Reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  ~Unique() { Reset(); }

  void* Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void Reset() {
    if (*this) Close{}(h_);
    h_ = nullptr;
  }

 private:
  void* h_ = nullptr;
};

struct CloseKernelHandle {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
struct CloseFind {
  void operator()(HANDLE h) const { FindClose(h); }
};
struct DeleteGdiObject {
  void operator()(HGDIOBJ h) const { DeleteObject(h); }
};

// A kernel object: a file, a mutex, an event.
using UniqueHandle = Unique<CloseKernelHandle>;
// A search of FindFirstFileW.
using UniqueFind = Unique<CloseFind>;
// A pen, brush, font or bitmap.
using GdiObject = Unique<DeleteGdiObject>;

}  // namespace tn::win32
