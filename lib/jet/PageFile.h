// The engine's file layer: a Jet file as a row of equal pages, read and written whole. The
// reader, the in-place update and the writer of new files all go through it.
//
// Two levels:
//   PageStore  the seam. Byte ranges of one open file: Size, Read, Write, Flush. The real one
//              (OpenFileStore, CreateFileStore) is a file handle, a writer's holding the file's
//              lock; its operating system code is PageStorePosix.cpp or PageStoreWin32.cpp,
//              whichever the target builds. MemoryStore keeps the bytes in memory. Tests wrap a
//              store to see or change what reaches the file (tests/support/Stores.h).
//   PageFile   pages over a store: every read and write goes through it, one whole page at a
//              time, bounds-checked against the file's size (a page number outside the file is
//              reported as a damaged file, never read).
#pragma once

#include <cstdint>
#include <filesystem>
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

// Creates the file, or empties the one there, for writing a new file from its first page on; it
// takes no lock. A file that cannot be created gives 75 "Cannot create '<windowsPath>': <the
// system's reason>".
std::unique_ptr<PageStore> CreateFileStore(const std::filesystem::path& file,
                                           const std::string& windowsPath);

// A store over bytes in memory (tests, fuzzing); a write past the end makes it longer.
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

// The most pages a Jet file may hold: 2^19, which is 2 GiB (2,147,483,648 bytes) of Jet 4's
// 4 KiB pages and 1 GiB of Jet 3's 2 KiB pages, the largest file Access 2000 and Access 97
// open. A file past it is one Jet can no longer use, so nothing is ever written past it.
inline constexpr std::uint32_t kMaxPages = 1u << 19;

// Refuses a file of that many pages when it is more than kMaxPages: a tn::Failure saying how
// large the file would be and how large it may be. Called before anything is written.
void CheckFileSize(std::uint64_t pages, std::size_t pageSize);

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
  // Writes one whole page; page may be PageCount() to append, up to kMaxPages pages.
  void WritePage(std::uint32_t page, std::span<const std::uint8_t> bytes);
  void Flush();

  PageStore& Store() { return *store_; }

 private:
  std::unique_ptr<PageStore> store_;
  std::size_t pageSize_;
};

}  // namespace tn::jet
