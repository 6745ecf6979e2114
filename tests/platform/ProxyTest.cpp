// The forwarding bases pass each call, with its arguments and its answer, to the services they
// wrap, the members with a default of their own too (InstanceLockFailure, StageCopy): a
// decorator that overrides only what it changes must not lose the rest to a default.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tn::platform {
namespace {

// Services that write each call into one log and answer with what names the call.
class Recorder : public Program, public FileSystem, public Dialogs {
 public:
  // The entries in the order the calls came in. Public, so that the tests can compare the whole
  // list and also notice a call that came twice or one that was not asked for.
  std::vector<std::string> log;

  std::string AppPath() override { return Log("AppPath"); }
  // The comma runs Log first and drops its text, then answers true. The test's helper marks only a
  // false, so a forwarder that loses the answer and gives false shows.
  bool PrevInstance() override { return Log("PrevInstance"), true; }
  std::string InstanceLockFailure() override { return Log("InstanceLockFailure"); }
  // The table below tells this time by its second, 5, alone.
  LocalTime Now() override { return Log("Now"), LocalTime{2024, 1, 2, 3, 4, 5}; }

  bool FileExists(const std::string& p) override { return Log("FileExists " + p), true; }
  bool EntryExists(const std::string& p) override { return Log("EntryExists " + p), true; }
  // The flag is written out as a word, so one that is dropped or turned round on the way changes
  // the entry: KindOf("a", false) must log "KindOf a nofollow".
  Kind KindOf(const std::string& p, bool follow) override {
    return Log("KindOf " + p + (follow ? " follow" : " nofollow")), Kind::Other;
  }
  void MakeFolder(const std::string& p) override { Log("MakeFolder " + p); }
  void DeleteFile(const std::string& p) override { Log("DeleteFile " + p); }
  // Arguments are joined with nothing between them. The tests pass a different letter for each, so
  // swapped ones show: "CopyFile ba" instead of "CopyFile ab".
  void CopyFile(const std::string& s, const std::string& d) override { Log("CopyFile " + s + d); }
  void CopyFileToReplace(const std::string& s, const std::string& d,
                         const std::string& t) override {
    Log("CopyFileToReplace " + s + d + t);
  }
  void StageCopy(const std::string& s, const std::string& d, const std::string& t) override {
    Log("StageCopy " + s + d + t);
  }
  // Writes into the log of the Recorder that started it, so the calls on the copy stand in one
  // order with those on the services. It keeps only a reference: the Recorder must outlive it.
  class Copy : public PendingCopy {
   public:
    explicit Copy(Recorder& r) : r_(r) {}
    bool NameNew(const std::string& d) override { return r_.Log("NameNew " + d), true; }

   private:
    Recorder& r_;
  };
  std::unique_ptr<PendingCopy> StartCopy(const std::string& s, const std::string& d) override {
    Log("StartCopy " + s + d);
    return std::make_unique<Copy>(*this);
  }
  Link LinkFileNew(const std::string& s, const std::string& d) override {
    return Log("LinkFileNew " + s + d), Link::Taken;
  }
  bool CanLink(const std::string& s, const std::string& f) override {
    return Log("CanLink " + s + f), true;
  }
  // Like Copy, it shares its Recorder's log by reference and must not outlive it.
  class Hold : public SoleHold {
   public:
    explicit Hold(Recorder& r) : r_(r) {}
    void Flush() override { r_.Log("Flush"); }
    void BeforeReplace() override { r_.Log("BeforeReplace"); }
    bool Kept() override { return r_.Log("Kept"), true; }
    void ReplaceWithCopy(const std::string& n) override { r_.Log("ReplaceWithCopy " + n); }

   private:
    Recorder& r_;
  };
  std::unique_ptr<SoleHold> HoldAlone(const std::string& p) override {
    Log("HoldAlone " + p);
    return std::make_unique<Hold>(*this);
  }
  std::vector<std::string> NamesIn(const std::string& f, const std::string& d,
                                   const std::string& p) override {
    // The braces make a list of one name, the entry itself, which the test reads back as the
    // answer.
    return {Log("NamesIn " + f + d + p)};
  }
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& s, const std::string& d) override {
    Log("ReplaceFile " + s + d);
    // An empty object is enough: the test asks only whether a pointer came back, so null stands
    // for a lost answer.
    return std::make_unique<ReplacedFile>();
  }
  void FlushFile(const std::string& p) override { Log("FlushFile " + p); }
  void FlushFolder(const std::string& p) override { Log("FlushFolder " + p); }
  bool Ambiguous(const std::string& p) override { return Log("Ambiguous " + p), true; }
  std::unique_ptr<FolderLock> LockFolder(const std::string& p) override {
    Log("LockFolder " + p);
    return std::make_unique<FolderLock>();
  }
  void RemoveTemporaryFiles(const std::string& f) override { Log("RemoveTemporaryFiles " + f); }

  void MessageBox(const std::string& text, Icon icon) override {
    Log("MessageBox " + text + (icon == Icon::Critical ? " critical" : " other"));
  }
  void PumpEvents() override { Log("PumpEvents"); }

 private:
  // Stores one copy and hands the same text back, so that a method answering with a string can log
  // and answer in one expression.
  std::string Log(std::string entry) {
    log.push_back(entry);
    return entry;
  }
};

// One call to make through the forwarding bases. The entry is checked twice: against what the call
// returns and against the only line in the log.
struct Forwarded {
  const char* entry;  // what reaches the wrapped services; the answer, where there is one
  // Takes the interfaces, not the proxy types, so the call goes through virtual dispatch as it
  // would for a user of the services.
  std::function<std::string(Program&, FileSystem&, Dialogs&)> call;
};

// Adds nothing for true, so "FileExists a" stays equal to its entry; for false the result is
// "FileExists a false", and the failed comparison says which answer was lost.
std::string Yes(bool b) {
  return b ? "" : " false";
}

TEST(ForwardingBases, PassEveryCallItsArgumentsAndItsAnswer) {
  // A member is checked only if it has a row here, so a new one on an interface needs a row as
  // well as an override in Recorder.
  const Forwarded cases[] = {
      {"AppPath", [](Program& p, FileSystem&, Dialogs&) { return p.AppPath(); }},
      {"PrevInstance",
       [](Program& p, FileSystem&, Dialogs&) { return "PrevInstance" + Yes(p.PrevInstance()); }},
      {"InstanceLockFailure",
       [](Program& p, FileSystem&, Dialogs&) { return p.InstanceLockFailure(); }},
      {"Now", [](Program& p, FileSystem&,
                 Dialogs&) { return p.Now().second == 5 ? std::string("Now") : "another time"; }},
      {"FileExists a",
       [](Program&, FileSystem& f, Dialogs&) { return "FileExists a" + Yes(f.FileExists("a")); }},
      {"EntryExists a",
       [](Program&, FileSystem& f, Dialogs&) { return "EntryExists a" + Yes(f.EntryExists("a")); }},
      {"KindOf a nofollow",
       [](Program&, FileSystem& f, Dialogs&) {
         return f.KindOf("a", false) == FileSystem::Kind::Other ? std::string("KindOf a nofollow")
                                                                : "another kind";
       }},
      {"MakeFolder a",
       [](Program&, FileSystem& f, Dialogs&) {
         // Nothing comes back from this call, so the returned text matches by itself and the log
         // comparison after the loop's call does the checking. The other rows without an answer
         // work the same way.
         f.MakeFolder("a");
         return "MakeFolder a";
       }},
      {"DeleteFile a",
       [](Program&, FileSystem& f, Dialogs&) {
         f.DeleteFile("a");
         return "DeleteFile a";
       }},
      {"CopyFile ab",
       [](Program&, FileSystem& f, Dialogs&) {
         f.CopyFile("a", "b");
         return "CopyFile ab";
       }},
      {"CopyFileToReplace abc",
       [](Program&, FileSystem& f, Dialogs&) {
         f.CopyFileToReplace("a", "b", "c");
         return "CopyFileToReplace abc";
       }},
      {"StageCopy abc",
       [](Program&, FileSystem& f, Dialogs&) {
         // A default run in place of the forwarded call would not leave exactly this one entry in
         // the log.
         f.StageCopy("a", "b", "c");
         return "StageCopy abc";
       }},
      {"StartCopy ab", [](Program&, FileSystem& f,
                          Dialogs&) { return f.StartCopy("a", "b") ? "StartCopy ab" : "no copy"; }},
      {"LinkFileNew ab",
       [](Program&, FileSystem& f, Dialogs&) {
         return f.LinkFileNew("a", "b") == FileSystem::Link::Taken ? "LinkFileNew ab"
                                                                   : "another answer";
       }},
      {"CanLink ab",
       [](Program&, FileSystem& f, Dialogs&) { return "CanLink ab" + Yes(f.CanLink("a", "b")); }},
      {"HoldAlone a", [](Program&, FileSystem& f,
                         Dialogs&) { return f.HoldAlone("a") ? "HoldAlone a" : "no hold"; }},
      {"NamesIn abc",
       [](Program&, FileSystem& f, Dialogs&) { return f.NamesIn("a", "b", "c").at(0); }},
      {"ReplaceFile ab",
       [](Program&, FileSystem& f, Dialogs&) {
         return f.ReplaceFile("a", "b") ? "ReplaceFile ab" : "no replaced file";
       }},
      {"FlushFile a",
       [](Program&, FileSystem& f, Dialogs&) {
         f.FlushFile("a");
         return "FlushFile a";
       }},
      {"FlushFolder a",
       [](Program&, FileSystem& f, Dialogs&) {
         f.FlushFolder("a");
         return "FlushFolder a";
       }},
      {"Ambiguous a",
       [](Program&, FileSystem& f, Dialogs&) { return "Ambiguous a" + Yes(f.Ambiguous("a")); }},
      {"LockFolder a", [](Program&, FileSystem& f,
                          Dialogs&) { return f.LockFolder("a") ? "LockFolder a" : "no lock"; }},
      {"RemoveTemporaryFiles a",
       [](Program&, FileSystem& f, Dialogs&) {
         f.RemoveTemporaryFiles("a");
         return "RemoveTemporaryFiles a";
       }},
      {"MessageBox t critical",
       [](Program&, FileSystem&, Dialogs& d) {
         d.MessageBox("t", Icon::Critical);
         return "MessageBox t critical";
       }},
      {"PumpEvents",
       [](Program&, FileSystem&, Dialogs& d) {
         d.PumpEvents();
         return "PumpEvents";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // New for each row, so the log holds that row's call alone. It is declared before the proxies
    // and so outlives them.
    Recorder inner;
    // The same object serves all three proxies, as it implements all three interfaces.
    ProgramProxy program(inner);
    FileSystemProxy files(inner);
    DialogsProxy dialogs(inner);
    // This must come before the log comparison, since it is what makes the call.
    EXPECT_EQ(c.call(program, files, dialogs), c.entry);
    EXPECT_EQ(inner.log, std::vector<std::string>{c.entry});
  }
}

TEST(ForwardingBases, PassAStartedCopyAndAHoldToTheOnesTheyWrap) {
  Recorder inner;
  // The copy is started on the Recorder directly, so only the forwarding by the returned object's
  // own proxy is under test here.
  PendingCopyProxy copy(inner.StartCopy("a", "b"));
  EXPECT_TRUE(copy.NameNew("c"));
  SoleHoldProxy hold(inner.HoldAlone("a"));
  hold.Flush();
  hold.BeforeReplace();
  EXPECT_TRUE(hold.Kept());
  hold.ReplaceWithCopy("d");
  // The order counts too, across both proxies. The parentheses around the vector keep the macro
  // from taking the commas in the braces as argument separators.
  EXPECT_EQ(inner.log,
            (std::vector<std::string>{"StartCopy ab", "NameNew c", "HoldAlone a", "Flush",
                                      "BeforeReplace", "Kept", "ReplaceWithCopy d"}));
}

}  // namespace
}  // namespace tn::platform
