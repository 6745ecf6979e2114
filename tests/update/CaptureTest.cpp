// The capture reads the installed front-end through a read-only connection: the staging file is
// the only front-end an update opens for writing, and the installed file works when nothing may
// write to it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>

#include "OpenFiles.h"
#include "Scenario.h"
#include "db/Connection.h"
#include "db/SysReg.h"
#include "startup/State.h"
#include "ui/Form1.h"
#include "update/UpdateCommands.h"

namespace tn::test {
namespace {

constexpr int kModeRead = 1;  // adModeRead
constexpr int kModeReadWrite = 3;

// One open the update made, as the provider saw it.
struct Opened {
  std::string dataSource;
  int mode = 0;               // the Mode property when it opened
  bool readInString = false;  // the connection string says Mode=Read
  std::vector<int> access;    // Linux: the access modes of the descriptors on the file, once open
};

using HostPathOf = std::function<std::filesystem::path(const std::string&)>;

// Between the program and the harness's provider: every open is written down. The recordset
// hands the wrapped connection on, as the harness's own decorator does.
class WatchedConnection : public db::Connection {
 public:
  WatchedConnection(std::unique_ptr<db::Connection> inner, std::vector<Opened>& log,
                    HostPathOf hostPath)
      : inner_(std::move(inner)), log_(log), hostPath_(std::move(hostPath)) {}
  void ErrorsClear() override { inner_->ErrorsClear(); }
  void SetMode(int mode) override {
    mode_ = mode;
    inner_->SetMode(mode);
  }
  void Open(const std::string& cs, const std::string& user, const std::string& password,
            int options) override {
    inner_->Open(cs, user, password, options);
    Opened o;
    const auto at = cs.find("Data Source=") + 12;
    o.dataSource = cs.substr(at, cs.find(';', at) - at);
    o.mode = mode_;
    o.readInString = cs.find(";Mode=Read") != std::string::npos;
#ifndef _WIN32
    o.access = OpenAccessModes(hostPath_(o.dataSource));
#endif
    log_.push_back(o);
  }
  void Close() override {
    inner_->Close();
  }
  bool IsOpen() const override {
    return inner_->IsOpen();
  }
  db::Connection& Inner() {
    return *inner_;
  }

 private:
  std::unique_ptr<db::Connection> inner_;
  std::vector<Opened>& log_;
  HostPathOf hostPath_;
  int mode_ = 0;
};

class WatchedRecordset : public db::Recordset {
 public:
  explicit WatchedRecordset(std::unique_ptr<db::Recordset> inner) : inner_(std::move(inner)) {}
  void Open(const std::string& source, db::Connection& connection, int cursorType, int lockType,
            int options) override {
    auto* watched = dynamic_cast<WatchedConnection*>(&connection);
    inner_->Open(source, watched ? watched->Inner() : connection, cursorType, lockType, options);
  }
  bool Eof() const override { return inner_->Eof(); }
  int FieldCount() const override { return inner_->FieldCount(); }
  std::string FieldName(int index) const override { return inner_->FieldName(index); }
  db::FieldValue GetValue(int index) const override { return inner_->GetValue(index); }
  void SetValue(const std::string& name, const db::FieldValue& value) override {
    inner_->SetValue(name, value);
  }
  db::FieldValue Converted(const std::string& name, const db::FieldValue& value) const override {
    return inner_->Converted(name, value);
  }
  void Update() override { inner_->Update(); }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<db::Recordset> inner_;
};

class WatchedProvider : public db::Provider {
 public:
  WatchedProvider(db::Provider& inner, HostPathOf hostPath)
      : inner_(inner), hostPath_(std::move(hostPath)) {}
  std::unique_ptr<db::Connection> CreateConnection() override {
    return std::make_unique<WatchedConnection>(inner_.CreateConnection(), opened, hostPath_);
  }
  std::unique_ptr<db::Recordset> CreateRecordset() override {
    return std::make_unique<WatchedRecordset>(inner_.CreateRecordset());
  }
  std::vector<Opened> opened;

 private:
  db::Provider& inner_;
  HostPathOf hostPath_;
};

class CaptureTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    Build(h, Scenario{});
    // The window loads again over the watched provider: its connection and recordset are
    // watched.
    db::SetCurrentProvider(&watched);
    ui::ShowForm1();
  }
  void TearDown() override {
    ui::DestroyForm1();
    db::SetCurrentProvider(&h.provider);
  }

  std::unique_ptr<Backend> backend = MakeBackend(GetParam());
  Harness h{*backend};
  WatchedProvider watched{h.provider, [this](const std::string& p) { return h.ws.HostPath(p); }};
};

TEST_P(CaptureTest, OnlyTheStagingFileIsOpenedForWriting) {
#ifndef _WIN32
  // The replaced file keeps this descriptor: what the update did to it shows afterwards.
  const int old = ::open(h.ws.HostPath(paths::Main).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  struct stat before {};
  ASSERT_EQ(::fstat(old, &before), 0);
  const std::string oldBytes = h.ws.Bytes(paths::Main);
#endif

  const auto ended = h.Click(true);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;

  ASSERT_EQ(watched.opened.size(), 2u);
  const Opened& capture = watched.opened[0];
  EXPECT_EQ(capture.dataSource, paths::Main);
  EXPECT_EQ(capture.mode, kModeRead);
  EXPECT_TRUE(capture.readInString);
  const Opened& staging = watched.opened[1];
  EXPECT_EQ(staging.dataSource, update::StagingName(paths::Main));
  EXPECT_EQ(staging.mode, kModeReadWrite);
  EXPECT_FALSE(staging.readInString);

#ifndef _WIN32
  if (GetParam() != "textdb") {  // the stand-in database reads its file whole, holding nothing
    ASSERT_FALSE(capture.access.empty());
    for (int mode : capture.access) EXPECT_EQ(mode, O_RDONLY) << "the installed file is writable";
    EXPECT_NE(std::find(staging.access.begin(), staging.access.end(), O_RDWR),
              staging.access.end());
  }
  struct stat after {};
  ASSERT_EQ(::fstat(old, &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::string bytes(static_cast<std::size_t>(after.st_size), '\0');
  EXPECT_EQ(::pread(old, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(bytes, oldBytes);
  ::close(old);
#endif
}

#ifndef _WIN32
// The capture on a front-end no one may write to: its folder mounted read-only in a mount
// namespace of a child process (the tests run as root, whom file modes do not stop). That a
// connection for writing is refused there shows the mount holds.
TEST_P(CaptureTest, ReadsAFrontEndNothingMayWrite) {
  if (GetParam() == "textdb") GTEST_SKIP() << "the stand-in database opens no file for writing";
  enum Outcome { kRead = 0, kOpenFailed, kNoRow, kReadFailed, kWritable, kNoMount = 77 };
  const std::string folder = h.ws.HostPath(paths::Main).parent_path().string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(kNoMount);
    sDBPath = paths::Main;
    if (!db::OpenDB(db::DBAccess::Read)) ::_exit(kOpenFailed);
    try {
      db::ReadSysReg();
    } catch (...) {
      ::_exit(kReadFailed);
    }
    db::CloseDB();
    if (aSysReg.empty()) ::_exit(kNoRow);
    if (db::OpenDB()) ::_exit(kWritable);
    ::_exit(kRead);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no read-only mount here (not root?)";
  EXPECT_EQ(WEXITSTATUS(status), kRead)
      << "1: the read-only open failed, 2: no row read, 3: the read failed, 4: the file was "
         "writable after all";
}
#endif

INSTANTIATE_TEST_SUITE_P(Backends, CaptureTest, ::testing::ValuesIn(BackendNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tn::test
