// Copies by block sharing, on a file system that has it (XFS with reflink, made and mounted by
// scripts/xfs-image.sh, which sets TN_XFS_DIR). A copy made so shares every block of its source
// and reads byte for byte alike; writing into it changes only the copy; and an update's backup
// and new front-end are made that way. Without TN_XFS_DIR the tests skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Files.h"
#include "Scenario.h"
#include "base/Failure.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UniqueFd.h"

namespace tn::test {
namespace {

namespace fs = std::filesystem;

// One extent of a file: where it lies in the file and on the device, and whether another file
// shares its blocks.
struct Extent {
  std::uint64_t logical = 0, physical = 0, length = 0;
  bool shared = false;
  bool operator==(const Extent&) const = default;
};

// The file's extents, its dirty pages written out first so that every extent has its place.
std::vector<Extent> Extents(const fs::path& file) {
  platform::host::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) throw std::runtime_error("cannot open " + file.string());
  constexpr std::size_t kMax = 512;
  std::vector<std::uint8_t> buffer(sizeof(fiemap) + kMax * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kMax;
  if (::ioctl(fd.Get(), FS_IOC_FIEMAP, map) != 0) throw std::runtime_error("FIEMAP failed");
  std::vector<Extent> out;
  for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& e = map->fm_extents[i];
    out.push_back(
        {e.fe_logical, e.fe_physical, e.fe_length, (e.fe_flags & FIEMAP_EXTENT_SHARED) != 0});
  }
  return out;
}

std::uint64_t Bytes(const std::vector<Extent>& extents, bool shared) {
  std::uint64_t n = 0;
  for (const auto& e : extents)
    if (e.shared == shared) n += e.length;
  return n;
}

// The device block a file's byte at offset lies in, or nothing where it has none.
std::optional<std::uint64_t> PhysicalOf(const std::vector<Extent>& extents, std::uint64_t at) {
  for (const auto& e : extents)
    if (at >= e.logical && at < e.logical + e.length) return e.physical + (at - e.logical);
  return std::nullopt;
}

class Reflink : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TN_XFS_DIR");
    if (dir == nullptr || *dir == 0)
      GTEST_SKIP() << "TN_XFS_DIR is not set: run through scripts/xfs-image.sh";
    // The workstations of these tests go there (TempDir uses the temporary folder).
    ASSERT_EQ(fs::temp_directory_path(), fs::path(dir));
  }
};

TEST_F(Reflink, CopySharesEveryBlockAndWritesStayInTheCopy) {
  Workstation ws;
  std::string bytes(4 << 20, '\0');
  std::mt19937 rng(11);
  for (auto& c : bytes) c = static_cast<char>(rng());
  ws.Put(paths::Release(ws, "Trellan.mde"), bytes);
  const fs::path source = ws.HostPath(paths::Release(ws, "Trellan.mde"));
  const auto before = Extents(source);
  ASSERT_FALSE(before.empty());

  ws.Host().CopyFile(paths::Release(ws, "Trellan.mde"), paths::Main);
  const fs::path copy = ws.HostPath(paths::Main);
  const auto copied = Extents(copy);
  EXPECT_EQ(Bytes(copied, false), 0u) << "blocks of the copy that its source does not share";
  for (const auto& e : copied)
    EXPECT_EQ(PhysicalOf(Extents(source), e.logical), e.physical) << "at " << e.logical;
  EXPECT_TRUE(ReadFile(copy) == bytes);

  // A page written into the copy gets a block of its own; the source keeps its bytes.
  {
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8192);
    f.write(std::string(4096, 'w').data(), 4096);
  }
  const auto after = Extents(copy);
  EXPECT_NE(PhysicalOf(after, 8192), PhysicalOf(Extents(source), 8192));
  EXPECT_EQ(Bytes(after, false), 4096u);
  EXPECT_TRUE(ReadFile(source) == bytes);

  // The way the platform's copy went: the clone, not copy_file_range (which XFS may also
  // serve by sharing blocks).
  platform::host::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  platform::host::UniqueFd out(::open((source.parent_path() / "probe").c_str(),
                                      O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  ASSERT_TRUE(in.Valid() && out.Valid());
  const auto r = platform::host::CopyFileData(in.Get(), out.Get());
  EXPECT_EQ(r.path, platform::host::CopyPath::Reflink);
  EXPECT_EQ(r.bytes, bytes.size());
}

// A whole main update on the block-sharing file system: the backup takes over the installed
// file's own blocks (it was a shared copy until the delete), the new front-end shares the
// release's blocks except the few pages the row was written into, every file reads as it
// should, and the row is carried over.
TEST_F(Reflink, UpdateMakesItsCopiesBySharingBlocks) {
  auto backend = MakeJetBackend();
  Harness h(*backend);
  Scenario s;
  s.installed.bulkBytes = s.release.bulkBytes = 2 << 20;
  Build(h, s);
  const std::string installedBytes = ReadFile(h.ws.HostPath(paths::Main));
  const std::string releaseBytes = ReadFile(h.ws.HostPath(paths::Release(h.ws, "Trellan.mde")));
  const auto installedExtents = Extents(h.ws.HostPath(paths::Main));
  const fs::path release = h.ws.HostPath(paths::Release(h.ws, "Trellan.mde"));

  const auto ended = h.Click(true);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;

  const std::string backup = h.ws.BackPath() + "\\TrellanBak.mde";
  EXPECT_TRUE(ReadFile(h.ws.HostPath(backup)) == installedBytes);
  EXPECT_EQ(Extents(h.ws.HostPath(backup)).size(), installedExtents.size());
  for (const auto& e : Extents(h.ws.HostPath(backup)))
    EXPECT_EQ(PhysicalOf(installedExtents, e.logical), e.physical)
        << "the backup's bytes at " << e.logical << " were copied, not shared";

  const auto fresh = Extents(h.ws.HostPath(paths::Main));
  const auto releaseExtents = Extents(release);
  std::uint64_t own = 0;
  for (const auto& e : fresh) {
    if (e.shared)
      EXPECT_EQ(PhysicalOf(releaseExtents, e.logical), e.physical) << "at " << e.logical;
    else
      own += e.length;
  }
  // The row's page and what the write touches besides: a few pages, not the file.
  EXPECT_LE(own, 16u * 4096) << "of " << releaseBytes.size() << " bytes";
  EXPECT_GT(own, 0u) << "the row was not written into the new front-end";
  EXPECT_TRUE(ReadFile(release) == releaseBytes);
  EXPECT_EQ(h.RowOf(paths::Main).fields, kCarriedRow);
  EXPECT_EQ(h.ws.Bytes(paths::Opt), kNewOpt);
  EXPECT_EQ(h.ws.Bytes(paths::Temp), kNewTemp);
}

// A tmpfs of 6 MB as drive C:, mountable in the private mount namespace the tests run in, and
// a release folder beside it as drive R:.
struct SmallDisk {
  fs::path at, release;
  bool mounted;
  tn::platform::LinuxPlatform os;
  explicit SmallDisk(const std::string& name)
      : at(fs::temp_directory_path() / name),
        release(fs::temp_directory_path() / ("release-" + name)),
        mounted((fs::create_directories(at),
                 ::mount(("tn-" + name).c_str(), at.c_str(), "tmpfs", 0, "size=6m") == 0)),
        os({{{'C', at}, {'R', (fs::create_directories(release), release)}},
            release,
            fs::temp_directory_path() / "lock"}) {}
  ~SmallDisk() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// On a nearly full disk the copy that takes a deleted file's place must find its blocks free
// when the delete returns. Here on a tmpfs of 6 MB, mountable in the private mount namespace the
// tests run in: two files of 4 MB do not fit, one does.
TEST_F(Reflink, CopyAfterADeleteOnAFullDiskGetsTheFreedSpace) {
  SmallDisk disk("full");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string old(4 << 20, static_cast<char>('a' + round));
    const std::string fresh(4 << 20, static_cast<char>('A' + round));
    WriteFile(disk.at / "Trellan.mde", old);
    WriteFile(disk.release / "Trellan.mde", fresh);
    disk.os.DeleteFile("C:\\Trellan.mde");
    EXPECT_NO_THROW(disk.os.CopyFile("R:\\Trellan.mde", "C:\\Trellan.mde"));
    EXPECT_TRUE(ReadFile(disk.at / "Trellan.mde") == fresh);
  }
}

// The front-end a replace took the name from keeps its space while the update holds it: a copy
// that needs that space fails as a full disk fails (the number on which the update lets go of it
// and tries once more), and finds the space once it is let go. Same 6 MB tmpfs.
TEST_F(Reflink, ReplacedFileKeepsItsSpaceUntilLetGo) {
  SmallDisk disk("held");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string support(3 << 20, 's');
  WriteFile(disk.at / "Trellan.mde", std::string(4 << 20, 'o'));
  WriteFile(disk.at / "Trellan.mde.new", std::string(1 << 20, 'n'));
  WriteFile(disk.release / "OPT.MDB", support);
  auto replaced = disk.os.ReplaceFile("C:\\Trellan.mde.new", "C:\\Trellan.mde");
  ASSERT_NE(replaced, nullptr);
  int number = 0;
  try {
    disk.os.CopyFile("R:\\OPT.MDB", "C:\\OPT.MDB");
  } catch (const Failure& f) {
    number = f.Number();
  }
  EXPECT_EQ(number, error::DiskFull);
  EXPECT_FALSE(fs::exists(disk.at / "OPT.MDB"));
  replaced.reset();
  EXPECT_NO_THROW(disk.os.CopyFile("R:\\OPT.MDB", "C:\\OPT.MDB"));
  EXPECT_TRUE(ReadFile(disk.at / "OPT.MDB") == support);
}

}  // namespace
}  // namespace tn::test
