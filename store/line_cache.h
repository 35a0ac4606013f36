// Block reads of the work file for long walks along the chain (the search,
// the go-to scan): records are read a block at a time into a small cache
// and tested in place, instead of one 89-byte read per record.
//
// The cache keeps a few blocks (LineCache::kBlocks of kBlockRecords records
// each, least recently used goes first), which serves a chain in import
// order (one block after the other) and a chain that inserts have spread
// between the original records and the appended ones (a block in each
// region). Its memory is fixed, whatever the size of the file.
//
// Any write of a line record to the file (WorkFiles::lineWrites changes)
// empties the cache at its next use, so a walk that writes (a replace)
// reads what it wrote; the records an open journal group has written are
// read from the group, and writes into the group keep the cache. The reads go through the store's file layer, so injected faults
// reach the walk. The work file's current record is not touched.
//
//   store::LineCache cache;
//   int error = 0;
//   const uint8_t* r = store::CachedLine(w, cache, n, error);   // nullptr: outside the file, or error
//   std::string_view text = store::RawText(r);  int32_t next = store::RawNext(r);
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/store.h"
#include "store/work_files.h"

namespace store {

struct LineCache {
  static constexpr int kBlockRecords = 512;  // 45,568 bytes a block
  static constexpr int kBlocks = 8;
  struct Block {
    int64_t first = -1;  // number of its first record; -1: empty
    int64_t count = 0;   // records it holds
    uint64_t lastUse = 0;
    std::vector<uint8_t> bytes;
  };
  std::array<Block, kBlocks> blocks;
  uint64_t writesSeen = ~uint64_t(0);  // WorkFiles::lineWrites when last checked
  int64_t recordCount = 0;             // the work file's records then
  int64_t fileRecords = 0;             // ... of them in the file (not only in an open journal group)
  uint64_t uses = 0;
  int recent = 0;                      // the block used last
  int recentBefore = 0;                // the one used before it
  int64_t blockReads = 0;              // blocks read so far (for measurements)
};

// The raw bytes (kLineRecordSize) of record n, valid until the next call
// on this cache. nullptr when n is outside the file (error 0) or a read
// failed (error set).
const uint8_t* CachedLine(const WorkFiles& w, LineCache& cache, int32_t n, int& error);
// The number of records of the work file as the cache last saw it.
int64_t CachedRecordCount(const WorkFiles& w, LineCache& cache);
// ReadLine through the cache: record n becomes w.current (and, read from
// the file, the before-image of a journalled write of it that follows).
int ReadCachedLine(WorkFiles& w, LineCache& cache, int32_t n);

// Fields of a raw line record.
inline std::string_view RawText(const uint8_t* r) {
  return {reinterpret_cast<const char*>(r + 1), r[0] < kMaxLineText ? r[0] : size_t(kMaxLineText)};
}
inline int32_t RawInt(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline int32_t RawNext(const uint8_t* r) { return RawInt(r + 1 + kMaxLineText); }
inline int32_t RawPrevious(const uint8_t* r) { return RawInt(r + 1 + kMaxLineText + 4); }

}  // namespace store
