/*
 * Fingerprints a file by its stat and a CRC-32 of its bytes, and keeps that fingerprint as text in
 * w.sourceName. MeasureSource fills a SourceIdentity, WriteSourceIdentity formats it and renames
 * it into place, and ReadSourceIdentity parses it back. A record read back can be handed to
 * MeasureSource as `known`, which then skips the read when the stat agrees. SameContent compares
 * two identities by size and checksum alone.
 */
#include "store/source_identity.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "store/file_layer.h"
#include "store/journal.h"

namespace store {

namespace {

constexpr const char* kMagic = "PELSRC 1";

// The order of the lines is fixed: Parse reads them back with one scan pattern, so a change here
// needs the same change there. An unknown change time (-1) gets no line at all.
std::string Format(const SourceIdentity& id) {
  char tail[200];
  std::snprintf(tail, sizeof tail, "device %llu\ninode %llu\nsize %lld\nmtime %lld.%09lld\ncrc32 %08x\n",
                static_cast<unsigned long long>(id.device), static_cast<unsigned long long>(id.inode),
                static_cast<long long>(id.size), static_cast<long long>(id.mtimeSeconds),
                static_cast<long long>(id.mtimeNanoseconds), id.crc);
  std::string text = std::string(kMagic) + "\npath " + id.path + "\n" + tail;
  if (id.ctimeSeconds >= 0) {
    char ctime[64];
    std::snprintf(ctime, sizeof ctime, "ctime %lld.%09lld\n", static_cast<long long>(id.ctimeSeconds),
                  static_cast<long long>(id.ctimeNanoseconds));
    text += ctime;
  }
  return text;
}

bool Parse(const std::string& text, SourceIdentity& id) {
  size_t at = 0;
  auto line = [&](std::string& out) {
    const size_t nl = text.find('\n', at);
    // A line counts only with its newline, so a text cut inside its first two lines is refused.
    if (nl == std::string::npos) return false;
    out = text.substr(at, nl - at);
    at = nl + 1;
    return true;
  };
  std::string l;
  if (!line(l) || l != kMagic) return false;
  if (!line(l) || !l.starts_with("path ")) return false;
  id.path = l.substr(5);
  unsigned long long device = 0, inode = 0;
  long long size = 0, sec = 0, nsec = 0;
  unsigned crc = 0;
  const std::string rest = text.substr(at);
  // The fraction is written as nine digits and read as a decimal number, so ".000000042" comes
  // back as 42 nanoseconds. All six values must be found.
  if (std::sscanf(rest.c_str(), "device %llu\ninode %llu\nsize %lld\nmtime %lld.%lld\ncrc32 %x", &device, &inode,
                  &size, &sec, &nsec, &crc) != 6)
    return false;
  id.device = device;
  id.inode = inode;
  id.size = size;
  id.mtimeSeconds = sec;
  id.mtimeNanoseconds = nsec;
  id.crc = crc;
  // The change time, when the record has it.
  const size_t c = rest.find("\nctime ");
  long long csec = 0, cnsec = 0;
  // The +1 steps over the newline that the search matched. Without a usable ctime line id keeps
  // the change time it came with, which ReadSourceIdentity has reset to -1.
  if (c != std::string::npos && std::sscanf(rest.c_str() + c + 1, "ctime %lld.%lld", &csec, &cnsec) == 2 &&
      csec >= 0) {
    id.ctimeSeconds = csec;
    id.ctimeNanoseconds = cnsec;
  }
  return true;
}

// Only a's change time is tested for being known: if b's is -1, the comparison of the two fails by
// itself.
bool SameStat(const SourceIdentity& a, const SourceIdentity& b) {
  return a.ctimeSeconds >= 0 && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds &&
         a.ctimeSeconds == b.ctimeSeconds && a.ctimeNanoseconds == b.ctimeNanoseconds;
}

}  // namespace

bool SameContent(const SourceIdentity& a, const SourceIdentity& b) { return a.size == b.size && a.crc == b.crc; }

int StatSource(int fd, SourceIdentity& id) {
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtimeSeconds = st.st_mtim.tv_sec;
  id.mtimeNanoseconds = st.st_mtim.tv_nsec;
  // Set first, so that an id used before does not keep an old change time when the new one is too
  // recent.
  id.ctimeSeconds = -1;
  id.ctimeNanoseconds = 0;
  struct timespec now;
  // With a change at second 100, a stat at second 101 leaves -1 and one at 102 keeps it. A change
  // time ahead of the clock gives a negative difference and is not kept either.
  if (clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec - st.st_ctim.tv_sec >= kSettledSeconds) {
    id.ctimeSeconds = st.st_ctim.tv_sec;
    id.ctimeNanoseconds = st.st_ctim.tv_nsec;
  }
  return 0;
}

int MeasureSource(FileLayer& files, const std::string& path, SourceIdentity& id, const SourceIdentity* known) {
  id = SourceIdentity{};
  id.path = path;
  int fd = -1;
  if (int e = files.Open(path, fd, true)) return e;
  // The stat comes before the bytes are read, so a write during the read leaves the older times in
  // the record and a later comparison does not take the stat as proof.
  int e = StatSource(fd, id);
  if (!e && known && SameStat(*known, id)) {
    id.crc = known->crc;
    files.Close(fd);
    return 0;
  }
  std::vector<char> buf(1 << 18);
  int64_t bytes = 0;
  // The starting value of `got` only lets the loop begin; a read of 0 bytes ends it. The checksum
  // is carried from block to block in id.crc.
  for (size_t got = 1; !e && got > 0;) {
    e = files.ReadSome(fd, buf.data(), buf.size(), got);
    id.crc = Crc32(buf.data(), got, id.crc);
    bytes += int64_t(got);
  }
  files.Close(fd);
  if (!e) id.size = bytes;  // what was read is what the checksum covers
  return e;
}

int WriteSourceIdentity(WorkFiles& w, const SourceIdentity& id) {
  FileLayer& files = FilesOf(w);
  const std::string text = Format(id);
  std::string temp;
  int fd = -1;
  int e = files.CreateUnique(w.sourceName + ".tmp", fd, temp);
  if (e) return e;
  e = files.WriteAt(fd, 0, text.data(), text.size());
  // Synced before the rename, so that the final name does not come to stand for bytes that have
  // not reached the disk.
  if (!e) e = files.Sync(fd);
  // The file is closed even after a failed write or sync, and the first error is the one returned.
  const int closed = files.Close(fd);
  if (!e) e = closed;
  if (!e) e = files.Rename(temp, w.sourceName);
  if (e) files.Delete(temp);
  return e;
}

int ReadSourceIdentity(const WorkFiles& w, SourceIdentity& id) {
  id = SourceIdentity{};
  FileLayer& files = FilesOf(w);
  int fd = -1;
  if (int e = files.Open(w.sourceName, fd, true)) return e;
  std::string text(4096 + 512, '\0');
  size_t got = 0;
  int e = files.ReadSome(fd, text.data(), text.size(), got);
  files.Close(fd);
  if (e) return e;
  text.resize(got);
  // A text that does not parse may have filled part of id already, so id counts only when 0 is
  // returned.
  return Parse(text, id) ? 0 : kErrFileNotFound;
}

}  // namespace store
