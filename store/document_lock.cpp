#include "store/document_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "store/file_layer.h"

namespace store {

namespace {

std::string Terminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    char name[256];
    if (ttyname_r(fd, name, sizeof name) == 0) return name;
  }
  return "";
}

LockHolder ReadHolder(int fd) {
  LockHolder h;
  char buf[1024];
  ssize_t n = pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return h;
  std::string text(buf, size_t(n));
  std::string fields[3];
  size_t at = 0;
  for (std::string& f : fields) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    f = text.substr(at, nl - at);
    at = nl + 1;
  }
  h.pid = std::strtol(fields[0].c_str(), nullptr, 10);
  h.terminal = fields[1];
  h.host = fields[2];
  return h;
}

}  // namespace

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

bool DocumentLocked(const WorkFiles& w) { return w.lockFd >= 0; }

LockOutcome LockDocument(WorkFiles& w, LockHolder& holder, int* error) {
  if (error) *error = 0;
  holder = LockHolder{};
  UnlockDocument(w);
  auto fail = [&](int e) {
    if (error) *error = e;
    return LockOutcome::kFailed;
  };
  if (w.lockName.empty()) return fail(kErrBadName);
  // A few tries: the file may be removed by its holder between our open
  // and our lock, and a lock on a removed file keeps nobody out.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(w.lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return fail(ErrorFromErrno(errno));
    struct stat mine;
    if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
      ::close(fd);
      return fail(kErrAccessDenied);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      if (e == EWOULDBLOCK) {
        holder = ReadHolder(fd);
        ::close(fd);
        return LockOutcome::kHeld;
      }
      ::close(fd);
      // No locks on this file system: the document goes unlocked.
      if (e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS) return LockOutcome::kTaken;
      return fail(ErrorFromErrno(e));
    }
    struct stat named;
    if (stat(w.lockName.c_str(), &named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino) {
      ::close(fd);  // locked a file its holder had just removed
      continue;
    }
    const std::string text = std::to_string(long(getpid())) + "\n" + Terminal() + "\n" + HostName() + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) {
      // The holder's name is only for the message of the next program.
    }
    w.lockFd = fd;
    return LockOutcome::kTaken;
  }
  return fail(kErrAccessDenied);
}

void UnlockDocument(WorkFiles& w) {
  if (w.lockFd < 0) return;
  // Removed while still held: whoever opened it meanwhile sees, once it
  // has the lock, that the name is no longer its file, and tries again.
  ::unlink(w.lockName.c_str());
  ::close(w.lockFd);
  w.lockFd = -1;
}

}  // namespace store
