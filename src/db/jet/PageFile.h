// The engine's file layer: a Jet file as a row of equal pages, read and written whole.
//
// Two levels:
//   PageStore  the seam. Byte ranges of one open file: Size, Read, Write, Flush. The real one
//              (OpenFileStore) is a file handle that also holds the file's lock. Tests wrap a
//              store to see or change what reaches the file: CountingStore counts the pages the
//              engine reads; FailingStore makes the n-th write fail, before or after the bytes
//              land, so that a write broken off part-way can be examined.
//   PageFile   pages over a store: every read and write goes through it, one whole page at a
//              time, bounds-checked against the file's size (a page number outside the file is
//              reported as a damaged file, never read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tn::jet {

class PageStore {
 public:
  virtual ~PageStore() = default;
  virtual std::uint64_t Size() = 0;
  // Exactly out.size() bytes from offset; throws tn::Failure when the file has fewer.
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual void Write(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // Makes every write so far durable (fsync) before returning.
  virtual void Flush() = 0;
};

// Opens the file for reading, or for reading and writing. A writer holds a lock on the whole
// file for as long as the store lives; a file another writer holds that way is refused with
// Jet's "cannot open" failure, as is a file that cannot be opened at all. A missing file gives
// -2147467259 "Could not find file '<windowsPath>'.". windowsPath is only used in messages.
std::unique_ptr<PageStore> OpenFileStore(const std::filesystem::path& file, bool write,
                                         const std::string& windowsPath);

// A store over bytes in memory (tests, fuzzing).
class MemoryStore : public PageStore {
 public:
  explicit MemoryStore(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override;
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  void Flush() override {}
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Lends another store without giving it away: whoever owns that one can look at its bytes after
// the Database that used this one is gone (tests, fuzzing).
class BorrowedStore : public PageStore {
 public:
  explicit BorrowedStore(PageStore& inner) : inner_(inner) {}
  std::uint64_t Size() override { return inner_.Size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    inner_.Read(offset, out);
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    inner_.Write(offset, data);
  }
  void Flush() override { inner_.Flush(); }

 private:
  PageStore& inner_;
};

// Passes everything on to another store and counts the reads and writes that go through it.
class CountingStore : public PageStore {
 public:
  explicit CountingStore(std::unique_ptr<PageStore> inner) : inner_(std::move(inner)) {}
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
  std::unique_ptr<PageStore> inner_;
  std::size_t reads_ = 0, writes_ = 0;
  std::uint64_t bytesRead_ = 0;
};

// Passes everything on until the write numbered failAt (0-based), which throws a disk-full
// failure; with landFirst the failing write's bytes reach the inner store before it throws
// (the write happened, its confirmation did not). Later writes and flushes fail too.
class FailingStore : public PageStore {
 public:
  FailingStore(std::unique_ptr<PageStore> inner, std::size_t failAt, bool landFirst = false)
      : inner_(std::move(inner)), failAt_(failAt), landFirst_(landFirst) {}
  std::uint64_t Size() override { return inner_->Size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    inner_->Read(offset, out);
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  void Flush() override;
  std::size_t Writes() const { return writes_; }

 private:
  std::unique_ptr<PageStore> inner_;
  std::size_t failAt_;
  bool landFirst_;
  std::size_t writes_ = 0;
};

class PageFile {
 public:
  explicit PageFile(std::unique_ptr<PageStore> store, std::size_t pageSize = 4096);

  std::size_t PageSize() const { return pageSize_; }
  void SetPageSize(std::size_t pageSize) { pageSize_ = pageSize; }
  // Whole pages in the file (a trailing part page is not counted).
  std::uint32_t PageCount() const;

  // The page's bytes; a page outside the file is a damaged-file failure.
  std::vector<std::uint8_t> ReadPage(std::uint32_t page) const;
  // Reads the first bytes of the file (the header, before the page size is known).
  std::vector<std::uint8_t> ReadPrefix(std::size_t bytes) const;
  // Writes one whole page; page may be PageCount() to append.
  void WritePage(std::uint32_t page, std::span<const std::uint8_t> bytes);
  void Flush();

  PageStore& Store() { return *store_; }

 private:
  std::unique_ptr<PageStore> store_;
  std::size_t pageSize_;
};

}  // namespace tn::jet
