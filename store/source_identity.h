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
// A file of another first line (another version) reads as absent.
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
};

// The same content: the same size and checksum. Where the file lies, its
// inode and its time are not asked: a file copied or written again with
// the same bytes still fits its work files.
bool SameContent(const SourceIdentity& a, const SourceIdentity& b);

// Fills device, inode, size and time from an open file (fstat).
int StatSource(int fd, SourceIdentity& id);
// Measures the file at `path`: its stat and the checksum of its bytes.
int MeasureSource(FileLayer& files, const std::string& path, SourceIdentity& id);

// Writes w.sourceName: a temporary beside it, synced, renamed into place.
int WriteSourceIdentity(WorkFiles& w, const SourceIdentity& id);
// Reads w.sourceName; kErrFileNotFound when there is none (or it is of
// another version, or damaged).
int ReadSourceIdentity(const WorkFiles& w, SourceIdentity& id);

}  // namespace store
