// Page stores for tests, benchmarks and fuzzing: each wraps another store (jet/PageFile.h)
// to see or change what reaches the file. They live with the tests, not the engine, because the
// program has no use for a store that counts or fails on purpose. Header-only, so the fuzzers and
// benchmarks use them without GoogleTest.
//   BorrowedStore  lends a store without giving it away
//   CountingStore  counts the reads and writes that go through
//   FailingStore   makes the n-th write fail, before or after its bytes land, so that a write
//                  broken off part-way can be examined
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/Failure.h"
#include "jet/PageFile.h"

namespace tn::test {

// Lends another store without giving it away: whoever owns that one can look at its bytes after
// the Database that used this one is gone.
class BorrowedStore : public jet::PageStore {
 public:
  explicit BorrowedStore(jet::PageStore& inner) : inner_(inner) {}
  std::uint64_t Size() override { return inner_.Size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    inner_.Read(offset, out);
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    inner_.Write(offset, data);
  }
  void Flush() override { inner_.Flush(); }

 private:
  jet::PageStore& inner_;
};

// Passes everything on to another store and counts the reads and writes that go through it.
class CountingStore : public jet::PageStore {
 public:
  explicit CountingStore(std::unique_ptr<jet::PageStore> inner) : inner_(std::move(inner)) {}
  std::uint64_t Size() override { return inner_->Size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++reads_;
    bytesRead_ += out.size();
    inner_->Read(offset, out);
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    ++writes_;
    inner_->Write(offset, data);
  }
  void Flush() override { inner_->Flush(); }
  std::size_t Reads() const { return reads_; }
  std::uint64_t BytesRead() const { return bytesRead_; }
  std::size_t Writes() const { return writes_; }

 private:
  std::unique_ptr<jet::PageStore> inner_;
  std::size_t reads_ = 0, writes_ = 0;
  std::uint64_t bytesRead_ = 0;
};

// Passes everything on until the write numbered failAt (0-based), which throws a disk-full
// failure; with landFirst the failing write's bytes reach the inner store before it throws
// (the write happened, its confirmation did not). Later writes and flushes fail too.
class FailingStore : public jet::PageStore {
 public:
  FailingStore(std::unique_ptr<jet::PageStore> inner, std::size_t failAt, bool landFirst = false)
      : inner_(std::move(inner)), failAt_(failAt), landFirst_(landFirst) {}
  std::uint64_t Size() override { return inner_->Size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    inner_->Read(offset, out);
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    const std::size_t n = writes_++;
    if (n < failAt_) return inner_->Write(offset, data);
    if (n == failAt_ && landFirst_) inner_->Write(offset, data);
    throw Failure(error::DiskFull, "Disk full");
  }
  void Flush() override {
    if (writes_ > failAt_) throw Failure(error::DiskFull, "Disk full");
    inner_->Flush();
  }
  std::size_t Writes() const { return writes_; }

 private:
  std::unique_ptr<jet::PageStore> inner_;
  std::size_t failAt_;
  bool landFirst_;
  std::size_t writes_ = 0;
};

}  // namespace tn::test
