/*
 * Turns POSIX file calls into the program's own small set of error numbers, and adds a test double
 * that can fail chosen calls or simulate a crash. The plain layer keeps no state: a caller gets a
 * descriptor from an open or create call, passes it to the positioned reads and writes, and closes
 * it. The double counts a call, decides whether to fail it, and otherwise hands it to the plain
 * layer. For crashes it also logs the unsynced changes by path, so crashAt has to be set before
 * the files concerned are opened.
 */
#include "store/file_layer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace store {

int ErrorFromErrno(int e) {
  switch (e) {
    case 0: return 0;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE: case ENFILE: return kErrTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return kErrAccessDenied;
    case ENAMETOOLONG: case EINVAL: case EILSEQ: return kErrBadName;
    case ENOSPC: case EDQUOT: case EFBIG: return kErrShortWrite;
    case EBADF: return kErrFileClosed;
    case ELOOP: return kErrAccessDenied;  // a link where a plain file must be
    default: return kErrUnknown;
  }
}

// A missing directory in the path also gives ENOENT; tell it apart from a
// missing file by looking at the directory part.
static int OpenError(const std::string& path, int e) {
  // Only ENOENT is ambiguous. For "a/b/c.txt" it gives 3 when a/b is missing or is no directory,
  // and 2 when a/b is there and only the file is not.
  if (e != ENOENT) return ErrorFromErrno(e);
  auto slash = path.rfind('/');
  // A bare name lies in the current directory and "/name" in the root, so there is no directory
  // part to look at.
  if (slash == std::string::npos || slash == 0) return kErrFileNotFound;
  struct stat st;
  std::string dir = path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
  return kErrFileNotFound;
}

// A std::string may hold a NUL, but the system calls stop at it and would act on a shorter name
// than the caller gave.
static int BadName(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

// A file opened for writing must be a plain file: the open did not follow a
// link (O_NOFOLLOW), and a pipe, a device or a directory under the name is
// closed again untouched.
static int KeepIfPlain(int f, bool plainOnly, int& fd) {
  struct stat st;
  // Directories are refused for reading too, because open with O_RDONLY succeeds on them. Pipes
  // and devices are turned away only when plainOnly is set. On refusal the descriptor is closed
  // and fd keeps the caller's -1.
  if (fstat(f, &st) != 0 || S_ISDIR(st.st_mode) || (plainOnly && !S_ISREG(st.st_mode))) {
    ::close(f);
    return kErrAccessDenied;
  }
  fd = f;
  return 0;
}

int FileLayer::Open(const std::string& path, int& fd, bool readOnly) {
  fd = -1;
  if (BadName(path)) return kErrBadName;
  // O_NONBLOCK: a pipe under the name must not hang the open; it is refused.
  int f = ::open(path.c_str(), readOnly ? O_RDONLY | O_CLOEXEC : O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return OpenError(path, errno);
  int e = KeepIfPlain(f, !readOnly, fd);
  // The flag was wanted only for the open itself, so it is cleared again once the file is known to
  // be plain.
  if (e == 0 && !readOnly) fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
  return e;
}

int FileLayer::Create(const std::string& path, int& fd) {
  fd = -1;
  if (BadName(path)) return kErrBadName;
  // Emptied only once it is known to be a plain file of its own (O_TRUNC
  // would empty whatever stands there first).
  int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (f < 0) return OpenError(path, errno);
  if (int e = KeepIfPlain(f, true, fd)) return e;
  fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
  while (ftruncate(f, 0) != 0) {
    if (errno == EINTR) continue;
    int e = ErrorFromErrno(errno);
    ::close(f);
    // KeepIfPlain has already handed the number out. Without this reset the caller would hold a
    // closed descriptor, which the system may give to the next file opened.
    fd = -1;
    return e;
  }
  return 0;
}

int FileLayer::CreateUnique(const std::string& stem, int& fd, std::string& path) {
  fd = -1;
  path.clear();
  if (BadName(stem)) return kErrBadName;
  std::string name = stem + "XXXXXX";
  // mkostemp overwrites the six X's in place, so name holds the real file name afterwards. It
  // creates the file exclusively, which is why no check for a link or a plain file follows.
  int f = mkostemp(name.data(), O_CLOEXEC);
  if (f < 0) return OpenError(name, errno);
  fd = f;
  path = name;
  return 0;
}

int FileLayer::ReadAt(int fd, int64_t offset, void* buf, size_t n) {
  if (fd < 0) return kErrFileClosed;
  // Caught here because pread would answer a negative offset with EINVAL, which maps to a bad
  // name.
  if (offset < 0) return kErrShortRead;
  size_t done = 0;
  while (done < n) {
    // pread may deliver less than asked. With n = 10 and 4 bytes delivered, the next turn asks for
    // 6 bytes at offset + 4.
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // The end of the file came before n bytes. What was read so far stays in buf, so a caller must
    // not take the buffer as untouched after an error.
    if (r == 0) return kErrShortRead;
    done += static_cast<size_t>(r);
  }
  return 0;
}

int FileLayer::ReadSome(int fd, void* buf, size_t n, size_t& got) {
  got = 0;
  if (fd < 0) return kErrFileClosed;
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // Zero bytes at the end of the file is a success here, unlike in ReadAt; the caller has to
    // look at got.
    got = static_cast<size_t>(r);
    return 0;
  }
}

int FileLayer::WriteAt(int fd, int64_t offset, const void* buf, size_t n) {
  if (fd < 0) return kErrFileClosed;
  if (offset < 0) return kErrShortWrite;
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // A write that makes no progress ends as a short write, since trying again could loop forever.
    if (r == 0) return kErrShortWrite;
    done += static_cast<size_t>(r);
  }
  return 0;
}

int FileLayer::Size(int fd, int64_t& bytes) {
  bytes = 0;
  if (fd < 0) return kErrFileClosed;
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  bytes = st.st_size;
  return 0;
}

int FileLayer::Truncate(int fd, int64_t bytes) {
  if (fd < 0) return kErrFileClosed;
  if (bytes < 0) return kErrShortWrite;
  while (ftruncate(fd, bytes) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  return 0;
}

// The data and what is needed to read it back (the size): fdatasync. A
// full fsync would also wait for the times to reach the disk, which under
// other writes costs milliseconds.
int FileLayer::Sync(int fd) {
  if (fd < 0) return kErrFileClosed;
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  return 0;
}

void FileLayer::StartWriteBack(int fd, int64_t offset, int64_t n) {
  // The result is dropped because this is only a hint. A count of 0 must not get through:
  // sync_file_range takes it to mean everything from offset to the end of the file.
  if (fd >= 0 && n > 0) (void)sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
}

int FileLayer::Close(int fd) {
  if (fd < 0) return kErrFileClosed;
  // Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
  // hit a file another thread has just opened.
  if (::close(fd) != 0) return ErrorFromErrno(errno);
  return 0;
}

int FileLayer::Delete(const std::string& path) {
  if (BadName(path)) return kErrBadName;
  if (::unlink(path.c_str()) != 0) return OpenError(path, errno);
  return 0;
}

int FileLayer::Rename(const std::string& from, const std::string& to) {
  if (BadName(from) || BadName(to)) return kErrBadName;
  // ENOENT is judged by the target's directory: 3 when that is missing, otherwise 2, which then
  // points to the source.
  if (::rename(from.c_str(), to.c_str()) != 0) return OpenError(to, errno);
  return 0;
}

int FileLayer::SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "name" gives ".", "/name" gives "/", and "/a/name" gives "/a".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (BadName(dir)) return kErrBadName;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  int e = 0;
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) e = ErrorFromErrno(errno);
    break;
  }
  ::close(fd);
  return e;
}

int FileLayer::FreeBytes(const std::string& dir, int64_t& bytes) {
  bytes = 0;
  struct statvfs s;
  if (statvfs(dir.empty() ? "." : dir.c_str(), &s) != 0) return ErrorFromErrno(errno);
  // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000 blocks
  // of 4096 give 4096000. Both are widened before multiplying.
  bytes = static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
  return 0;
}

bool FileLayer::Exists(const std::string& path) {
  struct stat st;
  return !BadName(path) && ::stat(path.c_str(), &st) == 0;
}

bool FileLayer::CanWriteIn(const std::string& dir) {
  // Making a name in a directory takes search permission as well as write permission.
  return !BadName(dir) && access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string FileLayer::BootIdentity() {
  const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  std::string id = n > 0 ? std::string(buf, size_t(n)) : "";
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// ---- FaultyFileLayer ----

// The whole content of an open file, read without moving its position.
static std::string Contents(int fd) {
  std::string all;
  char buf[1 << 16];
  for (int64_t at = 0;;) {
    ssize_t r = ::pread(fd, buf, sizeof buf, at);
    if (r <= 0) return all;
    all.append(buf, static_cast<size_t>(r));
    at += r;
  }
}

void FaultyFileLayer::Track(int fd, const std::string& path) {
  // Without a planned crash nothing is copied or logged, so the other faults cost no memory.
  if (crashAt <= 0) return;
  paths_[fd] = path;
  // A file first seen counts as synced as it is.
  if (!tracked_.count(path)) tracked_[path].synced = Contents(fd);
}

void FaultyFileLayer::Crash() {
  crashed = true;
  // A fixed seed and the path order of the map make a crash repeatable for the same series of
  // calls.
  std::mt19937 random(crashSeed);
  for (auto& [path, t] : tracked_) {
    std::vector<const Change*> kept;
    for (const Change& c : t.unsynced)
      if (random() & 1) kept.push_back(&c);
    std::string image = t.synced;
    for (size_t i = 0; i < kept.size(); ++i) {
      const Change& c = *kept[i];
      if (c.truncate) {
        image.resize(static_cast<size_t>(c.offset));
        continue;
      }
      size_t n = c.bytes.size();
      bool last = true;
      // Only truncations may follow the write that is torn; any earlier kept write is applied
      // whole.
      for (size_t j = i + 1; j < kept.size(); ++j) last = last && kept[j]->truncate;
      if (last) n = random() % (n + 1);  // torn (or, at n, whole)
      auto at = static_cast<size_t>(c.offset);
      // A gap before the write is filled with zeros, as in a sparse file. With 10 synced bytes and
      // a write at 20 torn to 3, the image becomes 23 bytes long with zeros at 10 to 19.
      if (image.size() < at + n) image.resize(at + n);
      image.replace(at, n, c.bytes, 0, n);
    }
    // There is no O_CREAT, so a file that has been deleted meanwhile is skipped and not brought
    // back.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) continue;
    if (!image.empty() && ::pwrite(fd, image.data(), image.size(), 0) < 0) {
      // The crash image could not be made; the test sees the file as it is.
    }
    ::close(fd);
    t.unsynced.clear();
  }
}

int FaultyFileLayer::Open(const std::string& path, int& fd, bool readOnly) {
  fd = -1;
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  int e = FileLayer::Open(path, fd, readOnly);
  if (e == 0) Track(fd, path);
  return e;
}

int FaultyFileLayer::Create(const std::string& path, int& fd) {
  fd = -1;
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (createError) return createError;
  int e = FileLayer::Create(path, fd);
  if (e == 0 && crashAt > 0) {
    // The old history is dropped first, because Track keeps an existing entry. The synced state
    // thus starts from the newly emptied file and not from its former contents.
    tracked_.erase(path);
    Track(fd, path);
  }
  return e;
}

int FaultyFileLayer::CreateUnique(const std::string& stem, int& fd, std::string& path) {
  fd = -1;
  path.clear();
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (createError) return createError;
  int e = FileLayer::CreateUnique(stem, fd, path);
  if (e == 0 && crashAt > 0) {
    tracked_.erase(path);
    Track(fd, path);
  }
  return e;
}

int FaultyFileLayer::ReadAt(int fd, int64_t offset, void* buf, size_t n) {
  if (crashed) return kErrUnknown;
  // The general count comes first, so a call failed here is not counted in reads.
  if (OperationFails()) return operationError;
  if (Fails(reads, failReadAt)) return readError;
  return FileLayer::ReadAt(fd, offset, buf, n);
}

int FaultyFileLayer::ReadSome(int fd, void* buf, size_t n, size_t& got) {
  got = 0;
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (Fails(reads, failReadAt)) return readError;
  return FileLayer::ReadSome(fd, buf, n, got);
}

int FaultyFileLayer::WriteAt(int fd, int64_t offset, const void* buf, size_t n) {
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (Fails(writes, failWriteAt)) return writeError;
  ++changes;
  auto p = paths_.find(fd);
  if (p != paths_.end()) {
    // Logged before the crash test, so that the write which triggers the crash can itself survive,
    // whole or torn.
    tracked_[p->second].unsynced.push_back({false, offset, std::string(static_cast<const char*>(buf), n)});
    if (changes == crashAt) {
      Crash();
      return kErrUnknown;
    }
  }
  return FileLayer::WriteAt(fd, offset, buf, n);
}

int FaultyFileLayer::Size(int fd, int64_t& bytes) {
  bytes = 0;
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  return FileLayer::Size(fd, bytes);
}

int FaultyFileLayer::Truncate(int fd, int64_t bytes) {
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (Fails(truncates, failTruncateAt)) return syncError;
  ++changes;
  auto p = paths_.find(fd);
  if (p != paths_.end()) {
    tracked_[p->second].unsynced.push_back({true, bytes, {}});
    if (changes == crashAt) {
      Crash();
      return kErrUnknown;
    }
  }
  return FileLayer::Truncate(fd, bytes);
}

int FaultyFileLayer::Sync(int fd) {
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (Fails(syncs, failSyncAt)) return syncError;
  ++changes;
  auto p = paths_.find(fd);
  if (p != paths_.end()) {
    // Tested before the synced copy is renewed: a crash at a Sync leaves the earlier changes as
    // uncertain as they were.
    if (changes == crashAt) {
      Crash();
      return kErrUnknown;
    }
    Tracked& t = tracked_[p->second];
    // The writes went to the real file as they were made, so its present contents are what this
    // sync makes durable.
    t.synced = Contents(fd);
    t.unsynced.clear();
    return 0;  // what a crash keeps is simulated: the disk need not be asked
  }
  return FileLayer::Sync(fd);
}

int FaultyFileLayer::Close(int fd) {
  // Only the descriptor is forgotten, as its number may be used again. The file's log stays under
  // its path, so a later crash can still lose what was not synced before closing.
  paths_.erase(fd);
  return FileLayer::Close(fd);
}

int FaultyFileLayer::Delete(const std::string& path) {
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  tracked_.erase(path);
  return FileLayer::Delete(path);
}

int FaultyFileLayer::Rename(const std::string& from, const std::string& to) {
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (Fails(renames, failRenameAt)) return syncError;
  int e = FileLayer::Rename(from, to);
  if (e == 0 && tracked_.count(from)) {
    tracked_[to] = std::move(tracked_[from]);
    tracked_.erase(from);
    // Descriptors still open on the file must follow it to the new name, or their later changes
    // would be logged under the old one.
    for (auto& [fd, path] : paths_)
      if (path == from) path = to;
  }
  return e;
}

int FaultyFileLayer::SyncDirectoryOf(const std::string& path) {
  if (crashed) return kErrUnknown;
  if (OperationFails()) return operationError;
  if (Fails(directorySyncs, failDirectorySyncAt)) return syncError;
  return FileLayer::SyncDirectoryOf(path);
}

bool FaultyFileLayer::CanWriteIn(const std::string& dir) {
  return dir != unwritableDir && FileLayer::CanWriteIn(dir);
}

int FaultyFileLayer::FreeBytes(const std::string& dir, int64_t& bytes) {
  // An error set here wins over a set figure. Neither is counted as an operation, and a figure of
  // 0 is valid and stands for a full disk.
  if (freeBytesError) {
    bytes = 0;
    return freeBytesError;
  }
  if (freeBytes >= 0) {
    bytes = freeBytes;
    return 0;
  }
  return FileLayer::FreeBytes(dir, bytes);
}

}  // namespace store
