// The file layer: bounds, the lock against a second writer, and the seams tests rely on.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>

#include "Deadline.h"
#endif

#include <fstream>

#include "Files.h"
#include "OpenFiles.h"
#include "Stores.h"
#include "base/Failure.h"
#include "db/provider/Provider.h"
#include "jet/PageFile.h"

namespace tn::jet {
namespace {

std::vector<std::uint8_t> Pages(std::size_t count, std::size_t size) {
  std::vector<std::uint8_t> bytes(count * size);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / size);
  return bytes;
}

TEST(PageFile, ReadsWholePagesAndRefusesPagesOutsideTheFile) {
  // Two and a half pages: the half page does not count.
  auto bytes = Pages(3, 2048);
  bytes.resize(2048 * 2 + 1024);
  PageFile file(std::make_unique<MemoryStore>(bytes), 2048);
  EXPECT_EQ(file.PageCount(), 2u);
  EXPECT_EQ(file.ReadPage(1)[0], 1);
  for (std::uint32_t bad : {2u, 3u, 0xFFFFFFFFu}) {
    try {
      file.ReadPage(bad);
      FAIL() << "read page " << bad;
    } catch (const Failure& f) {
      EXPECT_EQ(f.Number(), db::adoerr::Unspecified);
    }
  }
}

TEST(PageFile, WritesWholePagesOnlyInsideOrAtTheEnd) {
  PageFile file(std::make_unique<MemoryStore>(Pages(2, 4096)), 4096);
  std::vector<std::uint8_t> page(4096, 0xAB);
  file.WritePage(2, page);  // append
  EXPECT_EQ(file.PageCount(), 3u);
  EXPECT_EQ(file.ReadPage(2), page);
  EXPECT_THROW(file.WritePage(4, page), Failure);
  EXPECT_THROW(file.WritePage(0, std::vector<std::uint8_t>(100)), Failure);
}

TEST(PageFile, CountingStoreSeesEveryRead) {
  auto counting =
      std::make_unique<test::CountingStore>(std::make_unique<MemoryStore>(Pages(8, 4096)));
  auto* counter = counting.get();
  PageFile file(std::move(counting), 4096);
  file.ReadPage(3);
  file.ReadPage(5);
  EXPECT_EQ(counter->Reads(), 2u);
  EXPECT_EQ(counter->BytesRead(), 2u * 4096);
}

TEST(PageFile, FailingStoreBreaksOffAtTheChosenWrite) {
  for (bool landFirst : {false, true}) {
    auto memory = std::make_unique<MemoryStore>(Pages(4, 4096));
    auto* mem = memory.get();
    PageFile file(std::make_unique<test::FailingStore>(std::move(memory), 1, landFirst), 4096);
    std::vector<std::uint8_t> page(4096, 0xEE);
    file.WritePage(0, page);
    EXPECT_THROW(file.WritePage(1, page), Failure);
    EXPECT_THROW(file.Flush(), Failure);
    EXPECT_EQ(mem->Bytes()[0], 0xEE);
    EXPECT_EQ(mem->Bytes()[4096], landFirst ? 0xEE : 1);
  }
}

class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFile(path_, std::string(8192, 'x')); }
  test::TempDir folder_;
  std::filesystem::path path_ = folder_.Path() / "pagefile.mdb";
};

TEST_F(FileStoreTest, ASecondWriterIsRefusedUntilTheFirstCloses) {
  auto first = OpenFileStore(path_, true, "C:\\Trellan\\Trellan.mde");
  try {
    OpenFileStore(path_, true, "C:\\Trellan\\Trellan.mde");
    FAIL() << "second writer admitted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), db::adoerr::Unspecified);
    EXPECT_NE(f.Description().find("cannot open the file 'C:\\Trellan\\Trellan.mde'"),
              std::string::npos)
        << f.Description();
    EXPECT_NE(f.Description().find("already opened exclusively by another user"),
              std::string::npos);
  }
  EXPECT_NO_THROW(OpenFileStore(path_, false, "x"));  // readers are not kept out
  first.reset();
  EXPECT_NO_THROW(OpenFileStore(path_, true, "x"));
}

#ifndef _WIN32
// A FIFO or a device in a front-end's place is refused at once, for reading and for writing: an
// open that waited for a writer to come would freeze the window. The open runs in a child with
// a deadline, so one that blocks fails the test instead of hanging it.
TEST_F(FileStoreTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  const std::filesystem::path fifo = path_.string() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/zero")}) {
    for (const bool write : {false, true}) {
      SCOPED_TRACE(file.string() + (write ? " for writing" : " for reading"));
      const auto answer = test::AnswerWithin(10, [&] {
        try {
          OpenFileStore(file, write, "C:\\Trellan\\Trellan.mde");
          return std::string("opened");
        } catch (const Failure& f) {
          return std::to_string(f.Number()) + " " + f.Description();
        }
      });
      ASSERT_TRUE(answer) << "the open blocked";
      EXPECT_EQ(*answer, std::to_string(db::adoerr::Unspecified) +
                             " The Microsoft Jet database engine cannot open the file "
                             "'C:\\Trellan\\Trellan.mde'.  It is already opened exclusively by "
                             "another user, or you need permission to view its data.");
    }
  }
  std::filesystem::remove(fifo);
}
#endif

TEST_F(FileStoreTest, AMissingFileIsNamedInTheFailure) {
  try {
    OpenFileStore(path_.string() + ".missing", false, "C:\\Trellan\\Nope.mde");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), db::adoerr::Unspecified);
    EXPECT_EQ(f.Description(), "Could not find file 'C:\\Trellan\\Nope.mde'.");
  }
}

TEST_F(FileStoreTest, WritesReachTheFile) {
  {
    PageFile file(OpenFileStore(path_, true, "x"), 4096);
    file.WritePage(1, std::vector<std::uint8_t>(4096, 'y'));
    file.Flush();
  }
  PageFile again(OpenFileStore(path_, false, "x"), 4096);
  EXPECT_EQ(again.ReadPage(0)[0], 'x');
  EXPECT_EQ(again.ReadPage(1)[4095], 'y');
}

// A reader's store is opened for reading only: a write through it fails and the file keeps its
// bytes. It shares the file as Access does, so a writer (Trellan itself) may open the file
// beside it. On Windows a file with the read-only attribute opens for reading (Wine run as root
// opens it for writing too, so the refusal of a writer there is not checked).
TEST_F(FileStoreTest, AReaderOpensForReadingOnlyAndLetsAWriterIn) {
  {
    PageFile file(OpenFileStore(path_, false, "x"), 4096);
#ifndef _WIN32
    EXPECT_EQ(test::OpenAccessModes(path_), std::vector<int>{O_RDONLY});
#endif
    EXPECT_THROW(file.WritePage(1, std::vector<std::uint8_t>(4096, 'y')), Failure);
    EXPECT_NO_THROW(OpenFileStore(path_, true, "x"));
  }
  EXPECT_EQ(test::ReadFile(path_), std::string(8192, 'x'));
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(path_.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  {
    PageFile file(OpenFileStore(path_, false, "x"), 4096);
    EXPECT_EQ(file.ReadPage(1)[4095], 'x');
  }
  SetFileAttributesW(path_.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

}  // namespace
}  // namespace tn::jet
