// The store the writer of new files writes through: it replaces what was there, and a file
// that cannot be created is the file failure the writer has always reported.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "Presets.h"
#include "base/Failure.h"
#include "jet/PageFile.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::jet {
namespace {

class CreateFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("jet-create-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path folder_;
};

TEST_F(CreateFileStoreTest, ReplacesALongerFileWithWhatIsWritten) {
  const auto path = folder_ / "New.mde";
  std::ofstream(path, std::ios::binary).write(std::string(3 * 4096, 'x').data(), 3 * 4096);
  {
    PageFile file(CreateFileStore(path, "C:\\Trellan\\New.mde"), 4096);
    EXPECT_EQ(file.PageCount(), 0u);
    file.WritePage(0, std::vector<std::uint8_t>(4096, 'y'));
    EXPECT_EQ(file.PageCount(), 1u);
    file.Flush();
  }
  EXPECT_EQ(Content(path), std::string(4096, 'y'));
}

TEST_F(CreateFileStoreTest, AFileThatCannotBeCreatedIsAFileFailure) {
  const auto path = folder_ / "missing" / "New.mde";
  struct Case {
    const char* what;
    std::function<void()> create;
    std::string named;
  };
  const Case cases[] = {
      {"store", [&] { CreateFileStore(path, "C:\\Trellan\\New.mde"); }, "C:\\Trellan\\New.mde"},
      {"writer",
       [&] { create::WriteFrontEnd(create::TrellanRelease(JetVersion::Jet4), path.string()); },
       path.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.create();
      ADD_FAILURE() << "created";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Number(), error::PathFileAccess);
      EXPECT_TRUE(f.Description().starts_with("Cannot create '" + c.named + "': "))
          << f.Description();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

}  // namespace
}  // namespace tn::jet
