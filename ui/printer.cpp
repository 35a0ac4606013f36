#include "ui/printer.h"

#include <fcntl.h>
#include <poll.h>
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

constexpr int kLookMs = 100;  // how often a running command's caller is asked

// What a command's end says: "" for status 0.
std::string EndProblem(const std::string& command, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "cannot run |" + command;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "|" + command + " exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "|" + command + " was ended by signal " + std::to_string(WTERMSIG(status));
  return "";
}

// Waits up to ms for the child to end; true when it has (status set).
bool WaitForEnd(pid_t pid, int ms, int& status) {
  for (int waited = 0;; waited += 10) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (waited >= ms) return false;
    usleep(10 * 1000);
  }
}

bool PrintToCommand(Printer& printer, const std::string& command, std::string_view bytes, std::string& problem,
                    const PrintWait& wait) {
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
  // The report goes in as the command takes it: a command that does not
  // read holds the writing only as long as the caller waits.
  const int out = fds[1];
  const int flags = fcntl(out, F_GETFL);
  if (flags >= 0) fcntl(out, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  bool stopped = false;
  while (!bytes.empty()) {
    const ssize_t n = write(out, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    struct pollfd p {out, POLLOUT, 0};
    if (poll(&p, 1, wait ? kLookMs : -1) == 0 && !wait()) {
      stopped = true;
      break;
    }
  }
  close(out);
  int status = 0;
  bool ended = false;
  while (!stopped && !ended) {
    if (!wait) {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ended = true;
    } else if (!(ended = WaitForEnd(pid, kLookMs, status)) && !wait()) {
      stopped = true;
    }
  }
  if (!ended) {
    // Left to finish by itself; reaped at the next report.
    printer.background.push_back(pid);
    if (!bytes.empty()) {
      problem = "stopped waiting for |" + command + " before it took the whole report";
      return false;
    }
  } else {
    // The exit status says more than the closed pipe that it caused.
    problem = EndProblem(command, status);
    if (!problem.empty()) return false;
  }
  if (error != 0) {
    problem = Problem("cannot write to", "|" + command, error);
    return false;
  }
  return true;
}

// Reaps the commands left running by earlier reports that have ended.
void ReapBackground(Printer& printer) {
  std::erase_if(printer.background, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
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

bool PrintReportBytes(Printer& printer, std::string_view bytes, std::string& problem, const PrintWait& wait) {
  problem.clear();
  ReapBackground(printer);
  if (printer.testSink) return PrintToSink(*printer.testSink, bytes, problem);
  if (printer.target.starts_with("|")) return PrintToCommand(printer, printer.target.substr(1), bytes, problem, wait);
  if (printer.target.empty()) {
    problem = "no printer named";
    return false;
  }
  return PrintToFile(printer.target, bytes, problem);
}

}  // namespace ui
