#include "store/file_layer.h"

#include <cerrno>
#include <cstdio>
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
    default: return kErrUnknown;
  }
}

// A missing directory in the path also gives ENOENT; tell it apart from a
// missing file by looking at the directory part.
static int OpenError(const std::string& path, int e) {
  if (e != ENOENT) return ErrorFromErrno(e);
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return kErrFileNotFound;
  struct stat st;
  std::string dir = path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
  return kErrFileNotFound;
}

static int BadName(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

int FileLayer::Open(const std::string& path, int& fd, bool readOnly) {
  fd = -1;
  if (BadName(path)) return kErrBadName;
  int f = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (f < 0) return OpenError(path, errno);
  struct stat st;
  if (fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(f);
    return kErrAccessDenied;
  }
  fd = f;
  return 0;
}

int FileLayer::Create(const std::string& path, int& fd) {
  fd = -1;
  if (BadName(path)) return kErrBadName;
  int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f < 0) return OpenError(path, errno);
  fd = f;
  return 0;
}

int FileLayer::ReadAt(int fd, int64_t offset, void* buf, size_t n) {
  if (fd < 0) return kErrFileClosed;
  if (offset < 0) return kErrShortRead;
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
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

int FileLayer::Sync(int fd) {
  if (fd < 0) return kErrFileClosed;
  if (fsync(fd) != 0) return ErrorFromErrno(errno);
  return 0;
}

int FileLayer::Close(int fd) {
  if (fd < 0) return kErrFileClosed;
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
  if (::rename(from.c_str(), to.c_str()) != 0) return OpenError(to, errno);
  return 0;
}

int FileLayer::FreeBytes(const std::string& dir, int64_t& bytes) {
  bytes = 0;
  struct statvfs s;
  if (statvfs(dir.empty() ? "." : dir.c_str(), &s) != 0) return ErrorFromErrno(errno);
  bytes = static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
  return 0;
}

bool FileLayer::Exists(const std::string& path) {
  struct stat st;
  return !BadName(path) && ::stat(path.c_str(), &st) == 0;
}

// ---- FaultyFileLayer ----

int FaultyFileLayer::Create(const std::string& path, int& fd) {
  fd = -1;
  if (createError) return createError;
  return FileLayer::Create(path, fd);
}

int FaultyFileLayer::ReadAt(int fd, int64_t offset, void* buf, size_t n) {
  if (++reads == failReadAt) return readError;
  return FileLayer::ReadAt(fd, offset, buf, n);
}

int FaultyFileLayer::ReadSome(int fd, void* buf, size_t n, size_t& got) {
  got = 0;
  if (++reads == failReadAt) return readError;
  return FileLayer::ReadSome(fd, buf, n, got);
}

int FaultyFileLayer::WriteAt(int fd, int64_t offset, const void* buf, size_t n) {
  if (++writes == failWriteAt) return writeError;
  return FileLayer::WriteAt(fd, offset, buf, n);
}

int FaultyFileLayer::FreeBytes(const std::string& dir, int64_t& bytes) {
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
