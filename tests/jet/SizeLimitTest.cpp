// Jet's largest file: 2^19 pages, 2 GiB of Jet 4's pages and 1 GiB of Jet 3's. The engine takes
// a file up to it and refuses, before writing anything, a write that would take it further.
// The files are sparse: only the pages written take room on the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Connections.h"
#include "Files.h"
#include "PlatformFiles.h"
#include "ScopedDrive.h"
#include "base/Failure.h"
#include "db/provider/Provider.h"
#include "jet/PageFile.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::jet {
namespace {

namespace fs = std::filesystem;

struct Format {
  const char* name;
  JetVersion version;
  std::size_t pageSize;
  std::uint64_t largest;  // bytes
};
const Format kFormats[] = {{"Jet4", JetVersion::Jet4, 4096, 0x80000000u},
                           {"Jet3", JetVersion::Jet3, 2048, 0x40000000u}};

// The first count bytes of a file.
std::string Head(const fs::path& file, std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

void ExpectTooLarge(const Failure& f, const Format& format) {
  EXPECT_EQ(f.Number(), db::adoerr::Unspecified);
  EXPECT_NE(f.Description().find("more than the " + std::to_string(format.largest) + " bytes"),
            std::string::npos)
      << f.Description();
  EXPECT_NE(f.Description().find("nothing was written"), std::string::npos) << f.Description();
}

void PrintTo(const Format& f, std::ostream* os) {
  *os << f.name;
}

class SizeLimit : public ::testing::TestWithParam<Format> {
 protected:
  void UpdateAtTheLimit(std::uint64_t pagesShort);
  test::TempDir folder_;
};

// The last page the format allows is written; the one after it is refused and the file stays
// at the largest size.
TEST_P(SizeLimit, PagesUpToTheLimitAndNotOneMore) {
  const Format& format = GetParam();
  EXPECT_EQ(std::uint64_t{kMaxPages} * format.pageSize, format.largest);
  const fs::path path = folder_.Path() / "big.mdb";
  test::WriteFile(path, "");
  fs::resize_file(path, format.largest - format.pageSize);
  const std::vector<std::uint8_t> page(format.pageSize, 0x5A);
  {
    PageFile file(OpenFileStore(path, true, "C:\\big.mdb"), format.pageSize);
    ASSERT_EQ(file.PageCount(), kMaxPages - 1);
    file.WritePage(kMaxPages - 1, page);
    EXPECT_EQ(file.PageCount(), kMaxPages);
    try {
      file.WritePage(kMaxPages, page);
      ADD_FAILURE() << "a page past the limit was written";
    } catch (const Failure& f) {
      ExpectTooLarge(f, format);
    }
  }
  EXPECT_EQ(fs::file_size(path), format.largest);
}

// An update that needs new pages (a long memo moves out of the row onto several) on a file at
// the limit, or one page short of it, is refused whole: not a byte of the file changes, also
// where the first of its new pages would still fit. One that stays on its page is written.
TEST_P(SizeLimit, AnUpdateThatWouldGrowTheFileIsRefusedWithNothingWritten) {
  for (const std::uint64_t pagesShort : {0u, 1u}) {
    SCOPED_TRACE(::testing::Message() << pagesShort << " pages short of the limit");
    UpdateAtTheLimit(pagesShort);
  }
}

void SizeLimit::UpdateAtTheLimit(std::uint64_t pagesShort) {
  const Format& format = GetParam();
  test::ScopedDrive drive(folder_.Path());
  const fs::path path = folder_.Path() / "Trellan.mde";
  create::FrontEndRequest request;
  request.version = format.version;
  request.password = "2468";
  request.columns = {{"Seats", ColumnType::Long}, {"Notes", ColumnType::Memo}};
  request.row = std::vector<std::optional<std::string>>{"12", "short"};
  create::WriteFrontEnd(request, path.string());
  const std::size_t written = static_cast<std::size_t>(fs::file_size(path));
  const std::uint64_t size = format.largest - pagesShort * format.pageSize;
  fs::resize_file(path, size);
  const std::string before = Head(path, written);
  const auto stamp = fs::last_write_time(path);

  const auto provider = MakeProvider(test::PlatformFiles());
  auto cn = provider->CreateConnection();
  cn->SetMode(3);
  cn->Open(test::JetConnection("C:\\Trellan.mde", "2468"), "", "", -1);
  auto rs = provider->CreateRecordset();
  rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
  rs->SetValue("Notes", std::string(9000, 'n'));
  try {
    rs->Update();
    ADD_FAILURE() << "the file grew past the limit";
  } catch (const Failure& f) {
    ExpectTooLarge(f, format);
  }
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_EQ(Head(path, written), before);
  EXPECT_EQ(fs::last_write_time(path), stamp);

  rs->SetValue("Seats", "13");
  rs->Update();
  rs->Close();
  cn->Close();
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_NE(Head(path, written), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, SizeLimit, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tn::jet
