// What every build's file services and folder lock must do alike, as one value-parameterised
// GoogleTest suite. A platform's test program (one source file of it) includes this, implements
// Scratch and instantiates the suite with a way to make one:
//
//   INSTANTIATE_TEST_SUITE_P(Files, PlatformContract,
//                            testing::Values(ContractPlatform{"Linux", MakeScratch}),
//                            ContractPlatform::Name);
//
// giving the cases "Files/PlatformContract.Case/Linux". Paths are given as the program gives them
// (Windows paths, in the case the test chooses), and the results are read on the host, so a fault
// in a platform's name mapping shows too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FailureNumber.h"
#include "Files.h"
#include "base/Failure.h"
#include "platform/FileSystem.h"

namespace tn::test::contract {

// The interface the cases below hold a platform to: file services and the folder lock only.
using ContractFiles = tn::platform::FileSystem;

// Something a platform's hook keeps open for as long as it lives.
class Held {
 public:
  virtual ~Held() = default;
};

// A platform's services on a scratch folder of their own, and what the cases need done there
// in the platform's own way. rel is a path inside the folder, '/' between its parts.
class Scratch {
 public:
  virtual ~Scratch() = default;
  virtual ContractFiles& Os() = 0;
  // rel as the services' callers name it: a Windows path.
  virtual std::string Win(const std::string& rel) const = 0;
  // rel on the host.
  virtual std::filesystem::path Native(const std::string& rel) const = 0;
  // Each false where this file system cannot keep the mark.
  virtual bool Hide(const std::string& rel) const = 0;
  virtual bool MakeSystem(const std::string& rel) const = 0;
  virtual void MakeReadOnly(const std::string& rel) const = 0;
  // The file open in the way Trellan holds its database, until the object goes.
  virtual std::unique_ptr<Held> HeldByAnotherProgram(const std::string& rel) const = 0;
  // The file open in the way a copy still writing it holds it, until the object goes.
  virtual std::unique_ptr<Held> CopyInProgress(const std::string& rel) const = 0;
  // A name of this run's copies' temporary files, with six characters of its own.
  virtual std::string TemporaryName(const std::string& six) const = 0;
  // A Windows path of a file that holds more than its stated size; empty where there is none.
  virtual std::string StatedSizeWrong() const = 0;
  // A new, empty folder on another file system, as a Windows path and on the host; empty paths
  // where there is none.
  virtual std::pair<std::string, std::filesystem::path> OtherVolume() = 0;
  // The failure number another run meets asking for the folder's hold (0: it got it).
  virtual int OtherProcessLocksFolder(const std::string& path) const = 0;
  // FlushFolder's number for a folder that is not there: the platforms differ.
  virtual int FlushMissingFolderNumber() const = 0;
  // Why StageCopy on this platform replaces what has its name; empty where it never does.
  virtual std::string StageTakesTakenName() const = 0;
};

// A platform the suite runs on: its name in the cases' names, and a fresh scratch each call.
struct ContractPlatform {
  std::string name;
  std::function<std::unique_ptr<Scratch>()> make;

  static std::string Name(const ::testing::TestParamInfo<ContractPlatform>& info) {
    return info.param.name;
  }
  friend void PrintTo(const ContractPlatform& p, std::ostream* os) { *os << p.name; }
};

class PlatformContract : public ::testing::TestWithParam<ContractPlatform> {
 protected:
  ContractFiles& Os() { return s_->Os(); }
  std::string Win(const std::string& rel) { return s_->Win(rel); }
  std::filesystem::path Native(const std::string& rel) { return s_->Native(rel); }
  // A new scratch folder and services, for a case of a table that needs a clean start.
  void Fresh() {
    s_.reset();
    s_ = GetParam().make();
  }
  void Write(const std::string& rel, const std::string& bytes) {
    const auto p = Native(rel);
    std::filesystem::create_directories(p.parent_path());
    WriteFile(p, bytes);
  }
  std::string Read(const std::string& rel) { return ReadFile(Native(rel)); }
  void Folder(const std::string& rel) { std::filesystem::create_directories(Native(rel)); }
  // Whether any entry stands at rel (a dangling link too).
  bool There(const std::string& rel) {
    std::error_code ec;
    return std::filesystem::symlink_status(Native(rel), ec).type() !=
           std::filesystem::file_type::not_found;
  }
  // The entries of a folder as the host spells them, sorted.
  std::vector<std::string> Names(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Native(rel)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The copies' temporary files in a folder.
  std::vector<std::string> Leftovers(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& n : Names(rel))
      if (n.rfind(".TnUpdater-copy-", 0) == 0) names.push_back(n);
    return names;
  }

  std::unique_ptr<Scratch> s_ = GetParam().make();
};

// A file counts as a file only where it is neither hidden nor system, in any spelling; a folder
// is an entry, never a file.
TEST_P(PlatformContract, FileAndEntryExistence) {
  this->Write("Trellan/Trellan.mde", "x");
  this->Write("Trellan/ReadOnly.mde", "x");
  this->s_->MakeReadOnly("Trellan/ReadOnly.mde");
  this->Write("Trellan/Hidden.mde", "x");
  this->Write("Trellan/System.mde", "x");
  this->Folder("Trellan/Supplier");
  if (!this->s_->Hide("Trellan/Hidden.mde") || !this->s_->MakeSystem("Trellan/System.mde"))
    GTEST_SKIP() << "this file system keeps no DOS attributes";
  const struct {
    const char* rel;
    bool file, entry;
  } cases[] = {
      {"Trellan/Trellan.mde", true, true},   {"TRELLAN/trellan.MDE", true, true},
      {"Trellan/ReadOnly.mde", true, true},  {"Trellan/Hidden.mde", false, false},
      {"Trellan/System.mde", false, false},  {"Trellan/Supplier", false, true},
      {"Trellan/supplier/", false, true},    {"Trellan/Missing.mde", false, false},
      {"Nowhere/Trellan.mde", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(this->Os().FileExists(this->Win(c.rel)), c.file);
    EXPECT_EQ(this->Os().EntryExists(this->Win(c.rel)), c.entry);
  }
}

// What a path names, hidden or not, in any spelling, opening nothing.
TEST_P(PlatformContract, KindOfTellsFilesFromFolders) {
  using Kind = ContractFiles::Kind;
  this->Write("Trellan/Trellan.mde", "installed");
  this->Folder("Trellan/Supplier");
  const bool hidden = this->s_->Hide("Trellan/Trellan.mde");
  const struct {
    const char* rel;
    Kind kind;
  } cases[] = {
      {"Trellan/TRELLAN.MDE", Kind::File},
      {"Trellan/Supplier", Kind::Folder},
      {"Trellan/none.mde", Kind::None},
      {"None/none.mde", Kind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rel) + (hidden ? " (hidden)" : ""));
    EXPECT_EQ(this->Os().KindOf(this->Win(c.rel), true), c.kind);
    EXPECT_EQ(this->Os().KindOf(this->Win(c.rel), false), c.kind);
  }
}

TEST_P(PlatformContract, MakeFolder) {
  this->Folder("Trellan/BACK1");
  const struct {
    const char* rel;
    int failure;
    const char* made;  // as it must stand on the host afterwards
  } cases[] = {
      {"trellan/Back202401021304", 0, "Trellan/Back202401021304"},
      {"Trellan/back1", error::PathFileAccess, nullptr},
      {"Trellan/Missing/Back", error::PathNotFound, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    std::string said;
    EXPECT_EQ(FailureNumber([&] { this->Os().MakeFolder(this->Win(c.rel)); }, &said), c.failure);
    if (c.failure != 0) {
      EXPECT_NE(said.find(this->Win(c.rel)), std::string::npos) << said;
    }
    if (c.made) {
      EXPECT_EQ(this->Names("Trellan"), (std::vector<std::string>{"BACK1", "Back202401021304"}));
    }
  }
  EXPECT_FALSE(this->There("Trellan/Missing"));
}

// Only a missing file or one in use makes a delete fail; a read-only file goes too.
TEST_P(PlatformContract, DeleteFile) {
  this->Write("Trellan/Trellan.mde", "x");
  this->Write("Trellan/ReadOnly.mde", "x");
  this->s_->MakeReadOnly("Trellan/ReadOnly.mde");
  this->Folder("Trellan/Supplier");
  const struct {
    const char* rel;
    int failure;
  } cases[] = {
      {"TRELLAN/trellan.mde", 0},
      {"Trellan/Trellan.mde", error::FileNotFound},  // gone by now
      {"Trellan/ReadOnly.mde", 0},
      {"Trellan/Missing.mde", error::FileNotFound},
      {"Missing/x.mde", error::FileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(FailureNumber([&] { this->Os().DeleteFile(this->Win(c.rel)); }), c.failure);
  }
  EXPECT_EQ(this->Names("Trellan"), std::vector<std::string>{"Supplier"});
}

TEST_P(PlatformContract, CopyFileCases) {
  const std::string big(3 * 1024 * 1024 + 17, 'q');
  const struct {
    const char* name;
    const char* source;
    const char* dest;
    int failure;
    const char* destOnHost;  // where the copy must be (success) or what must be unchanged
    std::string destAfter;   // what it holds afterwards
  } cases[] = {
      {"new file takes the given spelling", "rel/update/NEW.mde", "Trellan/New.MDE", 0,
       "Trellan/New.MDE", "new file"},
      {"replaces a shorter file, keeping the spelling found", "REL/Update/Trellan.mde",
       "trellan/TRELLAN.MDE", 0, "Trellan/Trellan.mde", "new front-end"},
      {"replaces a hidden file", "rel/Update/Trellan.mde", "Trellan/Hidden.mde", 0,
       "Trellan/Hidden.mde", "new front-end"},
      {"a large file whole", "rel/Update/big.mdb", "Trellan/big.mdb", 0, "Trellan/big.mdb", big},
      {"missing source", "rel/Update/None.mde", "Trellan/x.mde", error::FileNotFound, nullptr, ""},
      {"source in a missing folder", "rel/None/Trellan.mde", "Trellan/x.mde", error::FileNotFound,
       nullptr, ""},
      {"missing destination folder", "rel/Update/Trellan.mde", "Nowhere/Trellan.mde",
       error::PathNotFound, nullptr, ""},
      {"source is a folder", "rel/Update", "Trellan/x.mde", error::PathFileAccess, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& t = *this;
    t.Fresh();  // each case on a scratch folder of its own
    t.Write("rel/Update/Trellan.mde", "new front-end");
    t.Write("rel/update/NEW.mde", "new file");
    t.Write("rel/Update/big.mdb", big);
    t.Folder("Trellan/Supplier");
    t.Write("Trellan/Trellan.mde", "old");
    t.Write("Trellan/Hidden.mde", "old hidden");
    t.s_->Hide("Trellan/Hidden.mde");
    const auto before = t.Names("Trellan");
    EXPECT_EQ(FailureNumber([&] { t.Os().CopyFile(t.Win(c.source), t.Win(c.dest)); }), c.failure);
    if (c.destOnHost) {
      EXPECT_TRUE(t.Read(c.destOnHost) == c.destAfter) << c.destOnHost;
    }
    // One file per name, a new one only where it was asked for, and nothing left behind.
    auto expected = before;
    if (c.failure == 0 &&
        std::find(before.begin(), before.end(),
                  std::filesystem::path(c.destOnHost).filename().string()) == before.end())
      expected.push_back(std::filesystem::path(c.destOnHost).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(t.Names("Trellan"), expected);
    EXPECT_TRUE(t.Leftovers("rel/Update").empty());
  }
}

TEST_P(PlatformContract, CopyCarriesTheHiddenAttribute) {
  this->Write("rel/Update/Hidden.mde", "h");
  if (!this->s_->Hide("rel/Update/Hidden.mde")) GTEST_SKIP() << "no DOS attributes here";
  this->Folder("Trellan");
  this->Os().CopyFile(this->Win("rel/Update/Hidden.mde"), this->Win("Trellan/Hidden.mde"));
  EXPECT_EQ(this->Read("Trellan/Hidden.mde"), "h");
  EXPECT_FALSE(this->Os().FileExists(this->Win("Trellan/Hidden.mde")));
}

// A source that holds more than its stated size (procfs states none) is an incomplete copy, by
// each kind of copy, and nothing is left under the destination.
TEST_P(PlatformContract, ACopyLongerThanItsSourceStatesFails) {
  const std::string source = this->s_->StatedSizeWrong();
  if (source.empty()) GTEST_SKIP() << "no file here states a size short of its content";
  this->Folder("Trellan");
  EXPECT_EQ(FailureNumber([&] { this->Os().CopyFile(source, this->Win("Trellan/status")); }),
            error::DeviceIO);
  EXPECT_EQ(FailureNumber([&] {
              this->Os()
                  .StartCopy(source, this->Win("Trellan/started"))
                  ->NameNew(this->Win("Trellan/started"));
            }),
            error::DeviceIO);
  EXPECT_EQ(FailureNumber([&] {
              this->Os().StageCopy(source, this->Win("Trellan/staged"),
                                   this->Win("Trellan/staged"));
            }),
            error::DeviceIO);
  EXPECT_TRUE(this->Names("Trellan").empty());
}

// A file another program holds open, as Trellan holds its database, is neither deleted, replaced
// nor copied over, and is said to be in use; it stays as it was. (Copying from it is the
// platforms' own: Windows lets the copy read through the holder's sharing.)
TEST_P(PlatformContract, AFileAnotherProgramHoldsIsInUse) {
  const struct {
    const char* name;
    void (*run)(ContractFiles& os, Scratch& s);
  } operations[] = {
      {"DeleteFile",
       [](ContractFiles& os, Scratch& s) { os.DeleteFile(s.Win("Trellan/Trellan.mde")); }},
      {"CopyFile over",
       [](ContractFiles& os, Scratch& s) {
         os.CopyFile(s.Win("new.mde"), s.Win("Trellan/Trellan.mde"));
       }},
      {"ReplaceFile over",
       [](ContractFiles& os, Scratch& s) {
         os.ReplaceFile(s.Win("Trellan/Trellan.mde.new"), s.Win("Trellan/Trellan.mde"));
       }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    this->Write("Trellan/Trellan.mde", "old");
    this->Write("Trellan/Trellan.mde.new", "new");
    this->Write("new.mde", "new");
    {
      const auto holder = this->s_->HeldByAnotherProgram("Trellan/Trellan.mde");
      std::string said;
      EXPECT_EQ(FailureNumber([&] { op.run(this->Os(), *this->s_); }, &said),
                error::PermissionDenied);
      EXPECT_EQ(said, "Permission denied: " + this->Win("Trellan/Trellan.mde") +
                          " is in use by another program");
    }
    EXPECT_EQ(this->Read("Trellan/Trellan.mde"), "old");
    EXPECT_EQ(this->Read("Trellan/Trellan.mde.new"), "new");
    EXPECT_TRUE(this->Leftovers("Trellan").empty());
    EXPECT_TRUE(this->Leftovers("").empty());
  }
  // Once let go, it is free again.
  EXPECT_EQ(FailureNumber([&] { this->Os().DeleteFile(this->Win("Trellan/Trellan.mde")); }), 0);
}

// The replace is one rename over the installed file, which keeps the spelling it has;
// read-only is no obstacle.
TEST_P(PlatformContract, ReplaceTakesTheInstalledFilesPlace) {
  this->Write("Trellan/TRELLAN.MDE", "old");
  this->s_->MakeReadOnly("Trellan/TRELLAN.MDE");
  this->Write("Trellan/Trellan.mde.new", "new");
  this->Os().ReplaceFile(this->Win("Trellan/Trellan.mde.new"), this->Win("Trellan/Trellan.mde"));
  EXPECT_EQ(this->Names("Trellan"), std::vector<std::string>{"TRELLAN.MDE"});
  EXPECT_EQ(this->Read("Trellan/TRELLAN.MDE"), "new");
  EXPECT_EQ(FailureNumber([&] {
              this->Os().ReplaceFile(this->Win("Trellan/gone"), this->Win("Trellan/Trellan.mde"));
            }),
            error::FileNotFound);
  EXPECT_EQ(this->Read("Trellan/TRELLAN.MDE"), "new");
}

TEST_P(PlatformContract, FlushesReachTheFileAndTheFolder) {
  this->Write("Trellan/TrellanBak.mde", "backup");
  EXPECT_EQ(FailureNumber([&] { this->Os().FlushFile(this->Win("Trellan/trellanbak.mde")); }), 0);
  EXPECT_EQ(FailureNumber([&] { this->Os().FlushFolder(this->Win("Trellan/")); }), 0);
  EXPECT_EQ(FailureNumber([&] { this->Os().FlushFile(this->Win("Trellan/none.mde")); }),
            error::FileNotFound);
  EXPECT_EQ(FailureNumber([&] { this->Os().FlushFolder(this->Win("None/")); }),
            this->s_->FlushMissingFolderNumber());
  EXPECT_EQ(this->Read("Trellan/TrellanBak.mde"), "backup");
}

// The hold keeps out another run until it goes, and then leaves the folder to the next.
TEST_P(PlatformContract, FolderLockKeepsOutAnotherRunUntilReleased) {
  this->Folder("Trellan");
  {
    const auto hold = this->Os().LockFolder(this->Win("Trellan"));
    EXPECT_EQ(this->s_->OtherProcessLocksFolder(this->Win("Trellan/")), error::PermissionDenied);
    EXPECT_EQ(this->s_->OtherProcessLocksFolder(this->Win("trellan")), error::PermissionDenied);
  }
  EXPECT_EQ(this->s_->OtherProcessLocksFolder(this->Win("Trellan/")), 0);
  EXPECT_EQ(FailureNumber([&] { this->Os().LockFolder(this->Win("Trellan/")); }), 0);
  EXPECT_EQ(FailureNumber([&] { this->Os().LockFolder(this->Win("Missing/")); }),
            error::PathNotFound);
}

// The start-up clean-up removes the copies' leftovers in the folder and the folders directly in
// it, read-only or not, but not one a copy still holds (until it lets go), nor any other name.
TEST_P(PlatformContract, RemovesOnlyTemporaryFilesNoCopyHolds) {
  const std::string temp = this->s_->TemporaryName("a1b2c3");
  const std::vector<std::string> own{
      "Trellan/" + temp, "Trellan/Back202612180905/" + this->s_->TemporaryName("0f0f0f")};
  const std::vector<std::string> others{"Trellan/.TnUpdater-copy-toolong1",
                                        "Trellan/.TnUpdater-copy-",
                                        "Trellan/" + temp + "x",
                                        "Trellan/a/b/" + this->s_->TemporaryName("e1e2e3"),
                                        "Trellan/Trellan.mde",
                                        "Trellan/Back202612180905/TrellanBak.mde",
                                        "Trellan/.hidden"};
  const std::string held = "Trellan/Back202612180905/" + this->s_->TemporaryName("d4e5f6");
  for (const auto& f : own) this->Write(f, "left");
  for (const auto& f : others) this->Write(f, "not a leftover");
  this->s_->MakeReadOnly(own.front());
  this->Write(held, "in progress");
  {
    const auto copy = this->s_->CopyInProgress(held);
    this->Os().RemoveTemporaryFiles(this->Win("Trellan/"));
    for (const auto& f : own) EXPECT_FALSE(this->There(f)) << f;
    for (const auto& f : others) EXPECT_EQ(this->Read(f), "not a leftover") << f;
    EXPECT_EQ(this->Read(held), "in progress") << "a copy in progress lost its file";
  }
  this->Os().RemoveTemporaryFiles(this->Win("Trellan"));
  EXPECT_FALSE(this->There(held));
  for (const auto& f : others) EXPECT_TRUE(this->There(f)) << f;
}

// A started copy is whole under a temporary name, with no name of its own until it is named; a
// name that is taken leaves it for the next; one never named is removed.
TEST_P(PlatformContract, StartedCopyTakesItsNameLater) {
  const std::string bytes(3 << 20, 'i');
  this->Write("Trellan.mde", bytes);
  this->Write("Back/TrellanBak.mde", "earlier");
  auto copy = this->Os().StartCopy(this->Win("Trellan.mde"), this->Win("Back/TrellanBak.mde"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(this->Leftovers("Back").size(), 1u);
  EXPECT_FALSE(copy->NameNew(this->Win("Back/TRELLANBAK.MDE")));
  EXPECT_EQ(this->Read("Back/TrellanBak.mde"), "earlier");
  EXPECT_TRUE(copy->NameNew(this->Win("Back/TrellanBak1.mde")));
  EXPECT_EQ(this->Read("Back/TrellanBak1.mde"), bytes);
  copy.reset();
  EXPECT_TRUE(this->Leftovers("Back").empty());

  this->Os().StartCopy(this->Win("Trellan.mde"), this->Win("Back/TrellanBak2.mde")).reset();
  EXPECT_TRUE(this->Leftovers("Back").empty());
  EXPECT_FALSE(this->There("Back/TrellanBak2.mde"));
  EXPECT_EQ(
      FailureNumber([&] { this->Os().StartCopy(this->Win("None.mde"), this->Win("Back/X.mde")); }),
      error::FileNotFound);
  EXPECT_EQ(FailureNumber(
                [&] { this->Os().StartCopy(this->Win("Trellan.mde"), this->Win("None/X.mde")); }),
            error::PathNotFound);
  EXPECT_EQ(this->Names("Back"), (std::vector<std::string>{"TrellanBak.mde", "TrellanBak1.mde"}));
}

// The copy that makes a backup never takes a name some entry already has, in any spelling,
// hidden, read-only or a folder; it leaves nothing behind then.
TEST_P(PlatformContract, ACopyNamedNewNeverTakesAnExistingName) {
  const struct {
    const char* name;
    const char* there;  // what stands in Back beforehand; null: nothing
    bool folder, hidden, readOnly;
  } cases[] = {
      {"free name", nullptr, false, false, false},
      {"a file", "TrellanBak.mde", false, false, false},
      {"a file in another spelling", "TRELLANBAK.MDE", false, false, false},
      {"a hidden file", "TrellanBak.mde", false, true, false},
      {"a read-only file", "TrellanBak.mde", false, false, true},
      {"a folder", "TrellanBak.mde", true, false, false},
  };
  std::string unmarked;  // a case this file system cannot set up
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& t = *this;
    t.Fresh();
    t.Write("Trellan.mde", "installed");
    t.Folder("Back");
    if (c.there && c.folder) t.Folder(std::string("Back/") + c.there);
    if (c.there && !c.folder) {
      t.Write(std::string("Back/") + c.there, "earlier");
      if (c.hidden && !t.s_->Hide(std::string("Back/") + c.there)) {
        unmarked = c.name;
        continue;
      }
      if (c.readOnly) t.s_->MakeReadOnly(std::string("Back/") + c.there);
    }
    const auto before = t.Names("Back");
    {
      auto copy = t.Os().StartCopy(t.Win("Trellan.mde"), t.Win("Back"));
      EXPECT_EQ(copy->NameNew(t.Win("Back/TrellanBak.mde")), c.there == nullptr);
    }
    if (!c.there) {
      EXPECT_EQ(t.Read("Back/TrellanBak.mde"), "installed");
      EXPECT_EQ(t.Names("Back"), std::vector<std::string>{"TrellanBak.mde"});
    } else {
      EXPECT_EQ(t.Names("Back"), before);
      if (!c.folder) {
        EXPECT_EQ(t.Read(std::string("Back/") + c.there), "earlier");
      }
    }
  }
  if (!unmarked.empty()) GTEST_SKIP() << unmarked << ": this file system keeps no DOS attributes";
}

// A second name only where no entry of that name exists in any spelling, hidden or not; refused
// for a missing source or one another program holds, with nothing left behind. The probe says
// the same and leaves nothing either. Both names reach one file.
TEST_P(PlatformContract, LinkFileNewGivesASecondNameOrRefuses) {
  using Link = ContractFiles::Link;
  auto& os = this->Os();
  this->Write("Trellan/Trellan.mde", "installed");
  this->Folder("Back");
  const std::string source = this->Win("Trellan/Trellan.mde");
  EXPECT_TRUE(os.CanLink(source, this->Win("Back")));
  EXPECT_TRUE(this->Names("Back").empty()) << "the probe left its name";
  ASSERT_EQ(os.LinkFileNew(source, this->Win("Back/TrellanBak.mde")), Link::Made);
  EXPECT_EQ(this->Names("Back"), std::vector<std::string>{"TrellanBak.mde"});
  EXPECT_EQ(this->Read("Back/TrellanBak.mde"), "installed");
  WriteFile(this->Native("Trellan/Trellan.mde"), "written through the installed name");
  EXPECT_EQ(this->Read("Back/TrellanBak.mde"), "written through the installed name");

  EXPECT_EQ(os.LinkFileNew(source, this->Win("Back/TrellanBak.mde")), Link::Taken);
  EXPECT_EQ(os.LinkFileNew(source, this->Win("Back/TRELLANBAK.MDE")), Link::Taken);
  this->Write("Back/TrellanBak1.mde", "earlier");
  const bool hidden = this->s_->Hide("Back/TrellanBak1.mde");
  EXPECT_EQ(os.LinkFileNew(source, this->Win("Back/TrellanBak1.mde")), Link::Taken) << hidden;
  EXPECT_EQ(this->Read("Back/TrellanBak1.mde"), "earlier");

  EXPECT_FALSE(os.CanLink(this->Win("Trellan/None.mde"), this->Win("Back")));
  EXPECT_EQ(os.LinkFileNew(this->Win("Trellan/None.mde"), this->Win("Back/TrellanBak2.mde")),
            Link::Refused);
  {
    // Held by Trellan: its copy then says it is in use.
    const auto holder = this->s_->HeldByAnotherProgram("Trellan/Trellan.mde");
    EXPECT_FALSE(os.CanLink(source, this->Win("Back")));
    EXPECT_EQ(os.LinkFileNew(source, this->Win("Back/TrellanBak2.mde")), Link::Refused);
  }
  EXPECT_EQ(this->Names("Back"), (std::vector<std::string>{"TrellanBak.mde", "TrellanBak1.mde"}));

  // The replace leaves the second name with the old file, and holds nothing back for it.
  this->Write("Trellan/Trellan.mde.new", "new");
  EXPECT_EQ(os.ReplaceFile(this->Win("Trellan/Trellan.mde.new"), source), nullptr);
  EXPECT_EQ(this->Read("Trellan/Trellan.mde"), "new");
  EXPECT_EQ(this->Read("Back/TrellanBak.mde"), "written through the installed name");
}

TEST_P(PlatformContract, LinkFileNewRefusesAnotherVolume) {
  this->Write("Trellan.mde", "installed");
  const auto [elsewhere, onHost] = this->s_->OtherVolume();
  if (elsewhere.empty()) GTEST_SKIP() << "no folder on another file system here";
  EXPECT_FALSE(this->Os().CanLink(this->Win("Trellan.mde"), elsewhere));
  EXPECT_EQ(this->Os().LinkFileNew(this->Win("Trellan.mde"), elsewhere + "\\TrellanBak.mde"),
            ContractFiles::Link::Refused);
  EXPECT_TRUE(std::filesystem::is_empty(onHost));
}

// No sole hold of a file another program has open to write, nor of one that is not there. A
// file held alone is linked, and the hold lets the replace through; the backup keeps the old
// data.
TEST_P(PlatformContract, SoleHoldCarriesALinkedBackupThroughTheReplace) {
  auto& os = this->Os();
  this->Write("Trellan/Trellan.mde", "installed");
  this->Folder("Back");
  const std::string installed = this->Win("Trellan/Trellan.mde");
  {
    const auto holder = this->s_->HeldByAnotherProgram("Trellan/Trellan.mde");
    EXPECT_EQ(os.HoldAlone(installed), nullptr);
  }
  EXPECT_EQ(os.HoldAlone(this->Win("Trellan/None.mde")), nullptr);
  auto hold = os.HoldAlone(installed);
  ASSERT_NE(hold, nullptr);
  EXPECT_TRUE(hold->Kept());
  hold->Flush();
  ASSERT_EQ(os.LinkFileNew(installed, this->Win("Back/TrellanBak.mde")), ContractFiles::Link::Made);
  hold->BeforeReplace();
  this->Write("Trellan/Trellan.mde.new", "new front-end");
  os.ReplaceFile(this->Win("Trellan/Trellan.mde.new"), installed);
  EXPECT_TRUE(hold->Kept());
  hold.reset();
  EXPECT_EQ(this->Read("Trellan/Trellan.mde"), "new front-end");
  EXPECT_EQ(this->Read("Back/TrellanBak.mde"), "installed");
}

// The names of a file in the folders that start with a prefix, in any case: its second names
// there, no other file's, none in a folder of another prefix.
TEST_P(PlatformContract, NamesInFindsTheSecondNamesOfAFile) {
  using Link = ContractFiles::Link;
  auto& os = this->Os();
  this->Write("Trellan/Trellan.mde", "installed");
  this->Folder("Trellan/Back202701031200");
  this->Folder("Trellan/Other");
  const std::string installed = this->Win("Trellan/Trellan.mde");
  const std::string linked = this->Win("Trellan/Back202701031200/TrellanBak.mde");
  ASSERT_EQ(os.LinkFileNew(installed, linked), Link::Made);
  ASSERT_EQ(os.LinkFileNew(installed, this->Win("Trellan/Other/TrellanBak.mde")), Link::Made);
  this->Write("Trellan/Back202701031200/TrellanBak1.mde", "a copy");
  EXPECT_EQ(os.NamesIn(installed, this->Win("Trellan"), "back"), std::vector<std::string>{linked});
  EXPECT_TRUE(os.NamesIn(this->Win("Trellan/None.mde"), this->Win("Trellan"), "Back").empty());
}

// A staged copy is made whole under its own name; a copy that fails leaves nothing under it.
TEST_P(PlatformContract, StageCopyCases) {
  const std::string big((9 << 20) + 4097, 's');  // more than one stretch handed to the disk
  const struct {
    const char* name;
    const char* source;
    const char* dest;
    int failure;
  } cases[] = {
      {"free name", "rel/Trellan.mde", "Trellan/Trellan.mde.new", 0},
      {"a large file whole", "rel/big.mde", "Trellan/Trellan.mde.new", 0},
      {"missing source", "rel/None.mde", "Trellan/Trellan.mde.new", error::FileNotFound},
      {"missing destination folder", "rel/Trellan.mde", "Nowhere/Trellan.mde.new",
       error::PathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& t = *this;
    t.Fresh();
    t.Write("rel/Trellan.mde", "new front-end");
    t.Write("rel/big.mde", big);
    t.Folder("Trellan");
    EXPECT_EQ(FailureNumber([&] {
                t.Os().StageCopy(t.Win(c.source), t.Win(c.dest), t.Win("Trellan/Trellan.mde"));
              }),
              c.failure);
    if (c.failure == 0) {
      EXPECT_TRUE(t.Read("Trellan/Trellan.mde.new") == t.Read(c.source));
      EXPECT_EQ(t.Names("Trellan"), std::vector<std::string>{"Trellan.mde.new"});
    } else {
      EXPECT_TRUE(t.Names("Trellan").empty());
    }
  }
}

// A staged copy takes only a name no entry has, in any spelling: what stands there stays.
TEST_P(PlatformContract, StageCopyNeverTakesATakenName) {
  if (const std::string why = this->s_->StageTakesTakenName(); !why.empty()) GTEST_SKIP() << why;
  for (const char* dest : {"Trellan/Trellan.mde.new", "Trellan/TRELLAN.MDE.NEW"}) {
    SCOPED_TRACE(dest);
    this->Fresh();
    this->Write("rel/Trellan.mde", "new front-end");
    this->Write("Trellan/Trellan.mde.new", "left over");
    EXPECT_EQ(FailureNumber([&] {
                this->Os().StageCopy(this->Win("rel/Trellan.mde"), this->Win(dest),
                                     this->Win("Trellan/Trellan.mde"));
              }),
              error::FileAlreadyExists);
    EXPECT_EQ(this->Read("Trellan/Trellan.mde.new"), "left over");
    EXPECT_EQ(this->Names("Trellan"), std::vector<std::string>{"Trellan.mde.new"});
  }
}

}  // namespace tn::test::contract
