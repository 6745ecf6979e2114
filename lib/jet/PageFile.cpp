// The portable part of the file layer (PageFile.h): pages over a store, and the store in
// memory. The stores over real files are PageStorePosix.cpp and PageStoreWin32.cpp.
#include "jet/PageFile.h"

#include <cstring>
#include <string>

#include "values/Errors.h"

namespace tn::jet {

void MemoryStore::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  // The room left is found by subtraction, after offset is known to be within the store, so a huge
  // offset cannot wrap a sum and pass.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
    ThrowDamaged("the file ends inside a page");
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

void MemoryStore::Write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  // A write that starts past the end leaves zero bytes in the gap.
  if (offset + data.size() > bytes_.size()) bytes_.resize(offset + data.size());
  std::memcpy(bytes_.data() + offset, data.data(), data.size());
}

void CheckFileSize(std::uint64_t pages, std::size_t pageSize) {
  if (pages <= kMaxPages) return;
  const std::uint64_t most = std::uint64_t{kMaxPages} * pageSize;
  throw Failure(db::adoerr::Unspecified,
                "The database file would be " + std::to_string(pages * pageSize) +
                    " bytes, more than the " + std::to_string(most) + " bytes (" +
                    std::to_string(most >> 30) +
                    " GB) the Microsoft Jet database engine can use; nothing was written.");
}

PageFile::PageFile(std::unique_ptr<PageStore> store, std::size_t pageSize)
    : store_(std::move(store)), pageSize_(pageSize) {}

std::uint32_t PageFile::PageCount() const {
  const std::uint64_t pages = store_->Size() / pageSize_;
  // Capped, not cut to 32 bits, so an oversized file does not appear to have few pages.
  return pages > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pages);
}

std::vector<std::uint8_t> PageFile::ReadPage(std::uint32_t page) const {
  // The count comes from the store's present size, so a page just appended can be read at once.
  if (page >= PageCount()) ThrowDamaged("a page number points past the end of the file");
  std::vector<std::uint8_t> bytes(pageSize_);
  store_->Read(std::uint64_t{page} * pageSize_, bytes);
  return bytes;
}

std::vector<std::uint8_t> PageFile::ReadPrefix(std::size_t count) const {
  // A file shorter than count gives an empty result, not a failure, so the caller has to test for
  // it.
  if (store_->Size() < count) return {};
  std::vector<std::uint8_t> bytes(count);
  store_->Read(0, bytes);
  return bytes;
}

void PageFile::WritePage(std::uint32_t page, std::span<const std::uint8_t> bytes) {
  if (bytes.size() != pageSize_ || page > PageCount())
    ThrowDamaged("a page write outside the file");
  // The highest page written plus one is the count to test: page 524287 passes as the 524288th,
  // page 524288 is refused. It runs before the store is touched, so a refused write leaves the
  // file as it was.
  CheckFileSize(std::uint64_t{page} + 1, pageSize_);
  store_->Write(std::uint64_t{page} * pageSize_, bytes);
}

void PageFile::Flush() {
  store_->Flush();
}

}  // namespace tn::jet
