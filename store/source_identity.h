// What the work files know of the GEDCOM file they were made from: its
// full path, device and inode, size, modification time and a checksum of
// all its bytes, kept in a small file beside them (family.SRC), written
// whole or not at all. A load compares it with the file before it resumes
// the work files, and a save before it writes over the file.
//
// family.SRC is text, one field a line:
//   PELSRC 1
//   path /full/path/family.ged
//   device 2049
//   inode 1234567
//   size 123456
//   mtime 1735130000.123456789
//   crc32 1a2b3c4d
//   ctime 1735130000.123456789
// A file of another first line (another version) reads as absent. The
// ctime line may be missing (records written before it was kept): such a
// record is always checked against the file's bytes.
#pragma once

#include <cstdint>
#include <string>

#include "store/work_files.h"

namespace store {

struct SourceIdentity {
  std::string path;
  uint64_t device = 0, inode = 0;
  int64_t size = 0;
  int64_t mtimeSeconds = 0, mtimeNanoseconds = 0;
  uint32_t crc = 0;  // CRC-32 of every byte of the file
  // The inode's change time; -1 when not known. No program can set it back,
  // so a file whose device, inode, size, modification and change times are
  // all as recorded still holds the recorded bytes. A change time less than
  // kSettledSeconds before the stat is not kept: the clock that stamps it
  // is coarse, and a write within the same tick would leave it as it was.
  int64_t ctimeSeconds = -1, ctimeNanoseconds = 0;
};

// The same content: the same size and checksum. Where the file lies, its
// inode and its time are not asked: a file copied or written again with
// the same bytes still fits its work files.
bool SameContent(const SourceIdentity& a, const SourceIdentity& b);

constexpr int64_t kSettledSeconds = 2;

// Fills device, inode, size and times from an open file (fstat).
int StatSource(int fd, SourceIdentity& id);
// Measures the file at `path`: its stat and the checksum of its bytes.
// Given the record of a known file (`known`), a file whose stat is all as
// recorded there, change time included, is not read again: its checksum
// is the recorded one. So a resume of an untouched file costs one stat
// whatever its size.
int MeasureSource(FileLayer& files, const std::string& path, SourceIdentity& id,
                  const SourceIdentity* known = nullptr);

// Writes w.sourceName: a temporary beside it, synced, renamed into place.
int WriteSourceIdentity(WorkFiles& w, const SourceIdentity& id);
// Reads w.sourceName; kErrFileNotFound when there is none (or it is of
// another version, or damaged).
int ReadSourceIdentity(const WorkFiles& w, SourceIdentity& id);

}  // namespace store
