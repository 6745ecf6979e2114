// The files the program works on and the lock on the folder it works in: each call takes a
// Windows path and fails with one of the program's failure numbers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tn::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A file that is neither hidden nor system; folders never count.
  virtual bool FileExists(const std::string& path) = 0;
  // A folder, or a file as FileExists counts it.
  virtual bool EntryExists(const std::string& path) = 0;
  // What path names, hidden or not: nothing, a regular file, a folder, or anything else (a FIFO,
  // a device, a socket). A link is followed to what it reaches, but with followLast false a link
  // at the path's end is Other (on Windows any reparse point there). Opens nothing.
  enum class Kind { None, File, Folder, Other };
  virtual Kind KindOf(const std::string& path, bool followLast) = 0;
  // Each of these throws tn::Failure when it fails.
  virtual void MakeFolder(const std::string& path) = 0;
  virtual void DeleteFile(const std::string& path) = 0;
  // The copy is made under a temporary name beside dest and flushed to the disk before it takes
  // dest's name in one step: dest names its old file or the whole new one, never a part.
  virtual void CopyFile(const std::string& source, const std::string& dest) = 0;
  // As CopyFile, for a copy that is to take target's place (ReplaceFile): while target is there
  // the copy is open to this user alone, whatever source's mode, so that what is written into it
  // before the replace reaches no one the old file kept out. Where target is not there, and on
  // Windows (a new file takes what the folder's inheritance gives), it is CopyFile.
  virtual void CopyFileToReplace(const std::string& source, const std::string& dest,
                                 const std::string& target) = 0;
  // As CopyFileToReplace, for a copy the caller goes on writing (a staging file) before it
  // flushes it (FlushFile) and gives it target's name: made under dest's own name, where no
  // entry of that name exists, and not flushed, so that one flush takes the copy's data and the
  // caller's changes to the disk together. Until that flush a failure or a power cut may leave a
  // part of the file under dest: dest must be a name the next start removes. A platform without
  // a faster way copies as CopyFileToReplace does: flushed, and over an entry of dest's name,
  // so the caller removes a leftover there first (the folder lock keeps other runs out).
  virtual void StageCopy(const std::string& source, const std::string& dest,
                         const std::string& target) {
    CopyFileToReplace(source, dest, target);
  }
  // A copy that takes a name only where it is new, in two halves so that the disk writes the
  // copy while other work goes on: the copy is made whole under a temporary name beside its
  // destination (its write-back begun) when the object is made, flushed and named when it is
  // named, removed if never named.
  class PendingCopy {
   public:
    virtual ~PendingCopy() = default;
    // The copy's data goes to the disk, then the copy takes dest (in the folder it was started
    // for) only where no entry of that name exists (hidden or not, in any spelling), tested in
    // the same step as the rename; false, the copy kept for another name, when one does. Two
    // runs sharing a folder can never overwrite each other's file.
    virtual bool NameNew(const std::string& dest) = 0;
  };
  // Fails as CopyFile does; dest names the folder the copy is made in.
  virtual std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                                 const std::string& dest) = 0;
  enum class Link { Made, Taken, Refused };
  // Gives source's file the second name dest, only where no entry of that name exists (hidden or
  // not, in any spelling), tested in the same step: Taken, with nothing changed, when one does.
  // Refused, with nothing changed, wherever no second name can be had (another file system or
  // volume, a share, a file system without links, too many names, no rights, a source in use
  // or missing): the caller copies instead, and the copy says what is wrong. Both names then
  // reach one file: its data is on the disk once source has been flushed, the name once dest's
  // folder has.
  virtual Link LinkFileNew(const std::string& source, const std::string& dest) = 0;
  // Whether LinkFileNew(source, a new name in folder) would give a link now: one is made under a
  // temporary name of the platform's own and removed at once.
  virtual bool CanLink(const std::string& source, const std::string& folder) = 0;
  // A file that no other process has open, kept so for as long as the object lives: only then
  // is a second name of it a backup, since nothing else can write the data both names reach.
  class SoleHold {
   public:
    virtual ~SoleHold() = default;
    // The file's data is on the disk when this returns (through the hold: an open of its own
    // would count as another).
    virtual void Flush() = 0;
    // Called just before the file's name is replaced. Where the replace itself fails on a file
    // another process holds (Windows), the hold lets go here so that it does not fail on this one.
    virtual void BeforeReplace() = 0;
    // After the replace: true when no other process has opened the file to write since the hold
    // was taken, nor is opening it now.
    virtual bool Kept() = 0;
    // Gives name, a second name of the held file, a copy of its own of the file's data, made
    // through the hold while no other process can have written it, whole on the disk before it
    // takes the name in one step. Fails, with name unchanged, where the data may have changed.
    virtual void ReplaceWithCopy(const std::string& name) = 0;
  };
  // Null where the platform cannot be sure that no other process has the file open (one has it,
  // or it cannot tell: a file system that does not say, a file of another user).
  virtual std::unique_ptr<SoleHold> HoldAlone(const std::string& path) = 0;
  // The names that reach file's file in the folders directly inside folder whose names start with
  // prefix (in any case); links to folders are not followed. None where file is not there.
  virtual std::vector<std::string> NamesIn(const std::string& file, const std::string& folder,
                                           const std::string& prefix) = 0;
  // The file a replace took the name from, kept in existence (its blocks still taken) for as long
  // as the object lives. Freeing a large file's blocks can take as long as writing many of them
  // (discards, shared-extent counts); letting go later keeps that out of the update's own steps.
  class ReplacedFile {
   public:
    virtual ~ReplacedFile() = default;
  };
  // Puts source in dest's place in one step, both in one folder: dest is replaced whole or
  // stays as it was. Fails as DeleteFile does when dest is in use. On Linux source first takes
  // dest's owner, group and mode, as far as this user may give them (the owner as root; the group
  // where the user is in it, else source gives its group nothing); fails, with dest as it was,
  // where root cannot give them. On Windows source keeps its own. May hand back the replaced
  // file (null when it holds none: a file that keeps another name, a backup made as a second
  // name, keeps its blocks through it).
  virtual std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                                    const std::string& dest) = 0;

  // The file's data is on the disk when this returns (a power cut cannot take it any more).
  virtual void FlushFile(const std::string& path) = 0;
  // The folder's entries (files made, renamed or removed in it) are on the disk.
  virtual void FlushFolder(const std::string& path) = 0;

  // True when a folder on the way to path, or path's own folder, holds two entries whose names
  // differ only in case and both match the name the path gives.
  virtual bool Ambiguous(const std::string& path) = 0;

  // An exclusive hold on a folder for as long as the object lives; another process asking for
  // it meanwhile fails. The hold goes with the process, however it ends.
  class FolderLock {
   public:
    virtual ~FolderLock() = default;
  };
  // Fails with the in-use number when another process holds the folder.
  virtual std::unique_ptr<FolderLock> LockFolder(const std::string& path) = 0;
  // Removes the temporary files the platform's own copies make, left behind when a run was
  // cut short, in folder and in the folders directly inside it. A copy still being made (by
  // this machine or another sharing the folder) holds its file and keeps it. Nothing else is
  // touched.
  virtual void RemoveTemporaryFiles(const std::string& folder) = 0;
};

// Passes every call to another FileSystem: a decorator overrides only what it changes.
class FileSystemProxy : public FileSystem {
 public:
  explicit FileSystemProxy(FileSystem& inner) : inner_(inner) {}

  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool EntryExists(const std::string& path) override { return inner_.EntryExists(path); }
  Kind KindOf(const std::string& path, bool followLast) override {
    return inner_.KindOf(path, followLast);
  }
  void MakeFolder(const std::string& path) override { inner_.MakeFolder(path); }
  void DeleteFile(const std::string& path) override { inner_.DeleteFile(path); }
  void CopyFile(const std::string& source, const std::string& dest) override {
    inner_.CopyFile(source, dest);
  }
  void CopyFileToReplace(const std::string& source, const std::string& dest,
                         const std::string& target) override {
    inner_.CopyFileToReplace(source, dest, target);
  }
  void StageCopy(const std::string& source, const std::string& dest,
                 const std::string& target) override {
    inner_.StageCopy(source, dest, target);
  }
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override {
    return inner_.StartCopy(source, dest);
  }
  Link LinkFileNew(const std::string& source, const std::string& dest) override {
    return inner_.LinkFileNew(source, dest);
  }
  bool CanLink(const std::string& source, const std::string& folder) override {
    return inner_.CanLink(source, folder);
  }
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override {
    return inner_.HoldAlone(path);
  }
  std::vector<std::string> NamesIn(const std::string& file, const std::string& folder,
                                   const std::string& prefix) override {
    return inner_.NamesIn(file, folder, prefix);
  }
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override {
    return inner_.ReplaceFile(source, dest);
  }
  void FlushFile(const std::string& path) override { inner_.FlushFile(path); }
  void FlushFolder(const std::string& path) override { inner_.FlushFolder(path); }
  bool Ambiguous(const std::string& path) override { return inner_.Ambiguous(path); }
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override {
    return inner_.LockFolder(path);
  }
  void RemoveTemporaryFiles(const std::string& folder) override {
    inner_.RemoveTemporaryFiles(folder);
  }

 protected:
  FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// The same for a decorator's started copy: it owns the copy it wraps.
class PendingCopyProxy : public FileSystem::PendingCopy {
 public:
  explicit PendingCopyProxy(std::unique_ptr<PendingCopy> inner) : inner_(std::move(inner)) {}

  bool NameNew(const std::string& dest) override { return inner_->NameNew(dest); }

 protected:
  PendingCopy& Inner() { return *inner_; }

 private:
  std::unique_ptr<PendingCopy> inner_;
};

// The same for a decorator's hold: it owns the hold it wraps.
class SoleHoldProxy : public FileSystem::SoleHold {
 public:
  explicit SoleHoldProxy(std::unique_ptr<SoleHold> inner) : inner_(std::move(inner)) {}

  void Flush() override { inner_->Flush(); }
  void BeforeReplace() override { inner_->BeforeReplace(); }
  bool Kept() override { return inner_->Kept(); }
  void ReplaceWithCopy(const std::string& name) override { inner_->ReplaceWithCopy(name); }

 protected:
  SoleHold& Inner() { return *inner_; }

 private:
  std::unique_ptr<SoleHold> inner_;
};

}  // namespace tn::platform
