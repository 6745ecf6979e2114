#include "Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tn::test {

void Build(Harness& h, const Scenario& s) {
  Table installed = s.installed;
  installed.hasRow = s.installedRow;
  Table release = s.release;
  release.hasRow = s.releaseRow;
  h.MakeFrontEnd(paths::Main, installed);
  h.MakeFrontEnd(paths::Client, installed);
  h.MakeFrontEnd(paths::Release(h.ws, "Trellan.mde"), release);
  h.MakeFrontEnd(paths::Release(h.ws, "TrellanNWClient.mde"), release);
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
  if (s.releaseTemp) h.ws.Put(paths::Release(h.ws, "TNTMP.MDB"), kNewTemp);
  if (s.oldOpt) h.ws.Put(paths::Opt, kOldOpt);
  if (s.oldTemp) h.ws.Put(paths::Temp, kOldTemp);
}

void ExpectSupport(Harness& h, const char* windowsPath, const char* bytes) {
  if (bytes) {
    EXPECT_EQ(h.ws.Bytes(windowsPath), bytes) << windowsPath;
  } else {
    EXPECT_FALSE(h.ws.Exists(windowsPath)) << windowsPath;
  }
}

void ExpectMainLeftAsItWas(Harness& h, const std::string& oldBytes) {
  EXPECT_EQ(h.ws.Fingerprint(paths::Main), oldBytes);
  EXPECT_FALSE(h.ws.Exists(std::string(paths::Main) + ".new"));
  // The backup is named only just before the replace: nothing of it is left, no name and no
  // copy on its way.
  EXPECT_TRUE(h.ws.BackupNames().empty());
  EXPECT_EQ(h.ws.Bytes(paths::Opt), kOldOpt);
  EXPECT_EQ(h.ws.Bytes(paths::Temp), kOldTemp);
  EXPECT_TRUE(h.platform.Messages().empty());
}

void TearReplace(Harness& h, bool leaveReleaseFile) {
  h.plan.Arm(Op::ReplaceFile, 1);
  h.platform.tornReplace = [&h, leaveReleaseFile] {
    const auto installed = h.ws.HostPath(paths::Main);
    std::filesystem::remove(installed);
    if (!leaveReleaseFile) return;
    std::filesystem::copy_file(h.ws.HostPath(paths::Release(h.ws, "Trellan.mde")), installed);
    MarkHidden(installed);
    std::filesystem::permissions(installed, std::filesystem::perms::owner_read);
  };
}

}  // namespace tn::test
