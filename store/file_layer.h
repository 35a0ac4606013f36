// POSIX files behind a thin interface, so that tests can make the Nth read
// or write fail or the disk run full.
//
// Every operation returns the program's I/O error number: 0 when all went
// well, otherwise one of
//    2  file not found              3  directory not found
//    4  too many open files         5  access denied (permission, read-only)
//    6  bad or too long name      100  short read (as past the end)
//  101  short write, disk full    103  file used while closed
//  255  anything else (shown as unknown)
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace store {

constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrBadName = 6;
constexpr int kErrShortRead = 100;
constexpr int kErrShortWrite = 101;
constexpr int kErrFileClosed = 103;
constexpr int kErrUnknown = 255;

// Maps an errno value onto the numbers above.
int ErrorFromErrno(int e);

class FileLayer {
 public:
  virtual ~FileLayer() = default;

  // Opens an existing file for reading and writing (readOnly: reading only).
  // For writing, the name itself must be a plain file: a link there (or a
  // directory, a device, a pipe) is refused with 5, never opened through.
  // Reading follows links (a GEDCOM file may be one).
  virtual int Open(const std::string& path, int& fd, bool readOnly = false);
  // Creates an empty file for reading and writing; an existing plain file is
  // emptied. A link or anything but a plain file under the name is refused
  // with 5 and left as it is.
  virtual int Create(const std::string& path, int& fd);
  // Creates a new file of a name no other file has, `stem` followed by six
  // characters (mkstemp), in stem's directory; its name comes back in
  // `path`. Readable and writable by its owner only.
  virtual int CreateUnique(const std::string& stem, int& fd, std::string& path);
  // Reads exactly n bytes at offset (fewer: 100).
  virtual int ReadAt(int fd, int64_t offset, void* buf, size_t n);
  // Reads up to n bytes from the file's own position; got = 0 at the end.
  virtual int ReadSome(int fd, void* buf, size_t n, size_t& got);
  // Writes exactly n bytes at offset (fewer: 101).
  virtual int WriteAt(int fd, int64_t offset, const void* buf, size_t n);
  // Size in bytes.
  virtual int Size(int fd, int64_t& bytes);
  // Cuts the file to `bytes` (or lengthens it with zeros).
  virtual int Truncate(int fd, int64_t bytes);
  // Flushes the file's data and size to the disk.
  virtual int Sync(int fd);
  // Asks the system to start writing the n bytes at offset to the disk now,
  // without waiting and without a promise: only Sync makes them durable. A
  // long file written with it behind its writes is synced in moments.
  virtual void StartWriteBack(int fd, int64_t offset, int64_t n);
  // Calls may come from more than one thread at once. The plain layer holds
  // no state of its own; the test double counts its calls and keeps their
  // order, so it says no and is called from one thread only.
  virtual bool ManyThreads() const { return true; }
  virtual int Close(int fd);
  virtual int Delete(const std::string& path);
  virtual int Rename(const std::string& from, const std::string& to);
  // Flushes the directory holding `path` to the disk: the names made,
  // renamed or deleted in it last as their files do (a file system that
  // cannot sync a directory counts as done).
  virtual int SyncDirectoryOf(const std::string& path);
  // Bytes available to the user on the file system holding `dir`.
  virtual int FreeBytes(const std::string& dir, int64_t& bytes);
  // A file or directory of that name exists.
  virtual bool Exists(const std::string& path);
  // Files can be made in the directory (it exists and may be written).
  virtual bool CanWriteIn(const std::string& dir);
  // What names this run of the system, from its start to its end: a write
  // made in the same run is in the system's cache or on the disk, synced or
  // not; after a power loss the identity is another. "" when unknown.
  virtual std::string BootIdentity();
};

// The test double: real files, with faults on request. Counting starts at 1
// with the first call made after the fault is set.
//
// Crashes: with crashAt set, the layer keeps, for every file it opened, the
// contents as last synced and the writes (and truncations) made since. The
// Nth WriteAt, Sync or Truncate (counted in `changes`) then does not happen
// as asked; instead each file is left as a crash would leave it: as last
// synced, with a random subset of the unsynced changes made again in their
// order (the Nth call's own write among the candidates) and the last write
// kept torn at a random length. From then on every call fails with 255
// (only Close still works), as if the program had died.
class FaultyFileLayer : public FileLayer {
 public:
  int crashAt = 0;           // the change at which to crash (0: never)
  unsigned crashSeed = 1;    // chooses the subset and the tear
  bool crashed = false;
  int changes = 0;           // WriteAt, Sync and Truncate calls counted so far

  int failWriteAt = 0;       // make the Nth WriteAt fail (0: never)
  int failReadAt = 0;        // make the Nth ReadAt or ReadSome fail (0: never)
  int failSyncAt = 0;        // make the Nth Sync fail (0: never)
  int failRenameAt = 0;      // make the Nth Rename fail (0: never)
  int failDirectorySyncAt = 0;  // make the Nth SyncDirectoryOf fail (0: never)
  int directorySyncs = 0;    // SyncDirectoryOf calls counted so far
  int failTruncateAt = 0;    // make the Nth Truncate fail (0: never)
  // Make the Nth operation of any kind fail (0: never): Open, Create,
  // CreateUnique, ReadAt, ReadSome, WriteAt, Size, Truncate, Sync, Delete,
  // Rename and SyncDirectoryOf count, one call each; Close, FreeBytes, Exists and CanWriteIn
  // do not. A failed call does nothing. operationError is its error.
  int failOperationAt = 0;
  int operationError = kErrUnknown;
  // A fault above, once reached, stays: from the Nth call of its kind on,
  // every call fails (a disk gone, a file system turned read-only).
  bool persistent = false;
  int writeError = kErrShortWrite;
  int readError = kErrShortRead;
  int syncError = kErrShortWrite;    // what a failed Sync, Rename, Truncate or SyncDirectoryOf returns
  int syncs = 0, renames = 0, truncates = 0, operations = 0;  // calls counted so far
  int64_t freeBytes = -1;    // the free-space figure to report (-1: the real one)
  int freeBytesError = 0;    // make FreeBytes fail with this error
  int createError = 0;       // make every Create fail with this error (an unwritable directory)
  std::string unwritableDir; // CanWriteIn says no for this directory
  // The system's run the layer reports: a crash here loses writes not
  // synced, as a power loss does, so it is not the run of the real layer.
  std::string bootIdentity = "the faulty layer's run";
  int writes = 0, reads = 0; // calls counted so far

  int Create(const std::string& path, int& fd) override;
  int CreateUnique(const std::string& stem, int& fd, std::string& path) override;
  int ReadAt(int fd, int64_t offset, void* buf, size_t n) override;
  int ReadSome(int fd, void* buf, size_t n, size_t& got) override;
  int WriteAt(int fd, int64_t offset, const void* buf, size_t n) override;
  int FreeBytes(const std::string& dir, int64_t& bytes) override;
  int Open(const std::string& path, int& fd, bool readOnly = false) override;
  int Size(int fd, int64_t& bytes) override;
  int Truncate(int fd, int64_t bytes) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  // Counted in `directorySyncs` and as an operation, never a crash point:
  // names are not part of what a crash is made to lose (a rename here is
  // kept at once).
  int SyncDirectoryOf(const std::string& path) override;
  bool CanWriteIn(const std::string& dir) override;
  // Nothing to start: what a crash keeps is simulated.
  void StartWriteBack(int, int64_t, int64_t) override {}
  bool ManyThreads() const override { return false; }
  std::string BootIdentity() override { return bootIdentity; }

 private:
  // Counts a call and says whether it is to fail (the Nth, or any from the
  // Nth on when persistent).
  bool Fails(int& count, int at) const { return ++count, at > 0 && (count == at || (persistent && count > at)); }
  bool OperationFails() { return Fails(operations, failOperationAt); }
  struct Change {
    bool truncate = false;
    int64_t offset = 0;  // the write's offset, or the truncation's size
    std::string bytes;
  };
  struct Tracked {
    std::string synced;
    std::vector<Change> unsynced;
  };
  void Track(int fd, const std::string& path);
  void Crash();
  std::map<int, std::string> paths_;       // open fd -> path
  std::map<std::string, Tracked> tracked_;
};

}  // namespace store
