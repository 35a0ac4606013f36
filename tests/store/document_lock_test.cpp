// The lock per document across processes: a live holder keeps a second
// one out and is named; a holder that dies, even by kill -9, leaves no lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/document_lock.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace store;

struct Child {
  pid_t pid = -1;
  int ready[2] = {-1, -1};
};

// A child process that takes the lock of `w`, says so through a pipe and
// then waits to be killed.
Child LockInChild(WorkFiles& w) {
  Child c;
  EXPECT_EQ(pipe(c.ready), 0);
  c.pid = fork();
  if (c.pid == 0) {
    LockHolder h;
    const char ok = LockDocument(w, h) == LockOutcome::kTaken ? 'y' : 'n';
    if (write(c.ready[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char ok = 0;
  EXPECT_EQ(read(c.ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  close(c.ready[0]);
  close(c.ready[1]);
  return c;
}

TEST(DocumentLock, ALiveHolderIsNamedAndAKilledOneLeavesNoLock) {
  test_support::TempDir dir;
  WorkFiles w;
  AssignNames(w, dir.File("family.ged"), dir.path());
  Child c = LockInChild(w);
  LockHolder h;
  EXPECT_EQ(LockDocument(w, h), LockOutcome::kHeld);
  EXPECT_EQ(h.pid, c.pid);
  EXPECT_EQ(h.host, HostName());
  EXPECT_FALSE(DocumentLocked(w));
  kill(c.pid, SIGKILL);
  int status = 0;
  waitpid(c.pid, &status, 0);
  // Its lock file is still there; the lock is gone with the process.
  EXPECT_TRUE(dir.Exists("family.LCK"));
  EXPECT_EQ(LockDocument(w, h), LockOutcome::kTaken);
  EXPECT_TRUE(DocumentLocked(w));
  UnlockDocument(w);
  EXPECT_FALSE(dir.Exists("family.LCK"));
}

// Two holders in one process (two loads of the same file) exclude each
// other too: the lock is the open file's, not the process's.
TEST(DocumentLock, TwoLoadsInOneProcessExcludeEachOther) {
  test_support::TempDir dir;
  WorkFiles a, b;
  AssignNames(a, dir.File("family.ged"), dir.path());
  AssignNames(b, dir.File("family.ged"), dir.path());
  LockHolder h;
  ASSERT_EQ(LockDocument(a, h), LockOutcome::kTaken);
  EXPECT_EQ(LockDocument(b, h), LockOutcome::kHeld);
  EXPECT_EQ(h.pid, getpid());
  UnlockDocument(a);
  EXPECT_EQ(LockDocument(b, h), LockOutcome::kTaken);
  UnlockDocument(b);
}

}  // namespace
