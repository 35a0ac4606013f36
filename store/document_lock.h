// The lock that keeps one document to one program: an exclusive flock on
// the lock file beside the work files (family.LCK), held for as long as
// the document is loaded. The kernel drops it when the program ends in any
// way, a crash or kill -9 included, so a lock never outlives its holder; a
// lock file left by a crash holds no lock and is simply taken by the next
// load. The file names the holder (its process number and terminal) for
// the message the next program shows: its process number, terminal and
// machine, one a line.
#pragma once

#include <string>

#include "store/work_files.h"

namespace store {

struct LockHolder {
  long pid = 0;
  std::string terminal;  // "" when it had none
  std::string host;      // the machine it runs on (files shared over a network)
};

// The name of this machine ("" when it cannot be had).
std::string HostName();

enum class LockOutcome {
  kTaken,     // w.lockFd holds the lock
  kHeld,      // another program holds it (named in `holder`); nothing was written
  kFailed,    // the lock file could not be made or opened (the error returned)
};

// Takes the lock named w.lockName (AssignNames). A file system that cannot
// lock at all gives kTaken without a lock (lockFd stays -1).
LockOutcome LockDocument(WorkFiles& w, LockHolder& holder, int* error = nullptr);
// Releases it and removes the lock file (nothing when not held).
void UnlockDocument(WorkFiles& w);
bool DocumentLocked(const WorkFiles& w);

}  // namespace store
