#include "ui/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ui {
namespace {

// Writes all of `bytes`, going on after EINTR and short writes. Returns 0
// or the errno of the failure (EPIPE when a command stopped reading).
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// SIGPIPE ignored for as long as it lives, put back afterwards: a command
// that ends without reading its input gives EPIPE instead of ending us.
struct SigPipeIgnored {
  struct sigaction old {};
  SigPipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old);
  }
  ~SigPipeIgnored() { sigaction(SIGPIPE, &old, nullptr); }
};

std::string Problem(const char* what, const std::string& target, int error) {
  return std::string(what) + " " + target + ": " + std::strerror(error);
}

bool PrintToFile(const std::string& path, std::string_view bytes, std::string& problem) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = Problem("cannot open", path, errno);
    return false;
  }
  // Opened without waiting; the writes themselves may wait for the device.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) {
    problem = Problem("cannot write to", path, error);
    return false;
  }
  return true;
}

bool PrintToCommand(const std::string& command, std::string_view bytes, std::string& problem) {
  SigPipeIgnored ignored;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    problem = Problem("cannot start", "|" + command, errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(fds[0]);
    close(fds[1]);
    problem = Problem("cannot start", "|" + command, e);
    return false;
  }
  if (pid == 0) {
    // The command reads the report; what it says would land on our screen.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGPIPE}) sigaction(sig, &dfl, nullptr);
    dup2(fds[0], STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  const int error = WriteAll(fds[1], bytes);
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (error != 0) {
    problem = Problem("cannot write to", "|" + command, error);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    problem = "cannot run |" + command;
    return false;
  }
  return true;
}

bool PrintToSink(PrinterTestSink& sink, std::string_view bytes, std::string& problem) {
  if (sink.refuseOpen) {
    problem = "cannot open the test printer: not ready";
    return false;
  }
  ++sink.reports;
  if (sink.failAfterBytes >= 0 && int64_t(sink.bytes.size() + bytes.size()) > sink.failAfterBytes) {
    const size_t room = sink.bytes.size() < size_t(sink.failAfterBytes) ? size_t(sink.failAfterBytes) - sink.bytes.size() : 0;
    sink.bytes.append(bytes.substr(0, room));
    problem = "cannot write to the test printer: out of paper";
    return false;
  }
  sink.bytes.append(bytes);
  return true;
}

}  // namespace

std::string PrinterTargetFromEnvironment(const std::string& startDirectory) {
  const char* value = std::getenv("PELORIN_PRINTER");
  if (value && *value) return value;
  return (startDirectory.empty() ? std::string(".") : startDirectory) + "/LPT1.PRN";
}

bool PrintReportBytes(Printer& printer, std::string_view bytes, std::string& problem) {
  problem.clear();
  if (printer.testSink) return PrintToSink(*printer.testSink, bytes, problem);
  if (printer.target.starts_with("|")) return PrintToCommand(printer.target.substr(1), bytes, problem);
  if (printer.target.empty()) {
    problem = "no printer named";
    return false;
  }
  return PrintToFile(printer.target, bytes, problem);
}

}  // namespace ui
