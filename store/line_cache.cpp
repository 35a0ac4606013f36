#include "store/line_cache.h"

#include <algorithm>
#include <utility>

#include "store/file_layer.h"

namespace store {
namespace {

void Revalidate(const WorkFiles& w, LineCache& cache) {
  if (cache.writesSeen == w.lineWrites) {
    // Writes into an open journal group leave the file as it is; only the
    // records the group appended are new (each has its image in the group).
    if (w.journal->groupRecords[0] >= 0) cache.recordCount = w.journal->groupRecords[0];
    return;
  }
  for (LineCache::Block& b : cache.blocks) b.first = -1;
  cache.recordCount = LineRecordCount(w);
  // In the file itself: fewer while a journal group has appended records.
  int64_t bytes = 0;
  cache.fileRecords = FilesOf(w).Size(w.wrk.fd, bytes) == 0 ? bytes / kLineRecordSize : 0;
  cache.writesSeen = w.lineWrites;
}

}  // namespace

int64_t CachedRecordCount(const WorkFiles& w, LineCache& cache) {
  Revalidate(w, cache);
  return cache.recordCount;
}

const uint8_t* CachedLine(const WorkFiles& w, LineCache& cache, int32_t n, int& error) {
  error = 0;
  Revalidate(w, cache);
  if (n < 0 || n >= cache.recordCount) return nullptr;
  // An open journal group's own writes are not in the file yet.
  if (!w.journal->images.empty())
    if (const JournalImage* image = GroupImage(w, 0, n)) return image->after.data();
  const int64_t first = n / LineCache::kBlockRecords * LineCache::kBlockRecords;
  ++cache.uses;
  // Most steps stay in the block of the step before, or go back to the one
  // before that (a chain that hops between the original records and those
  // appended later).
  for (int k : {cache.recent, cache.recentBefore}) {
    LineCache::Block& b = cache.blocks[static_cast<size_t>(k)];
    if (b.first == first) {
      b.lastUse = cache.uses;
      if (k != cache.recent) std::swap(cache.recent, cache.recentBefore);
      return b.bytes.data() + (n - first) * kLineRecordSize;
    }
  }
  LineCache::Block* victim = &cache.blocks[0];
  for (LineCache::Block& b : cache.blocks) {
    if (b.first == first) {
      b.lastUse = cache.uses;
      cache.recentBefore = cache.recent;
      cache.recent = static_cast<int>(&b - cache.blocks.data());
      return b.bytes.data() + (n - first) * kLineRecordSize;
    }
    if (b.first < 0 || (victim->first >= 0 && b.lastUse < victim->lastUse)) victim = &b;
  }
  const int64_t count = std::min<int64_t>(LineCache::kBlockRecords, cache.fileRecords - first);
  if (count <= 0) {
    error = kErrShortRead;
    return nullptr;
  }
  victim->bytes.resize(static_cast<size_t>(LineCache::kBlockRecords) * kLineRecordSize);
  victim->first = -1;
  error = FilesOf(w).ReadAt(w.wrk.fd, first * kLineRecordSize, victim->bytes.data(),
                            static_cast<size_t>(count) * kLineRecordSize);
  if (error) return nullptr;
  ++cache.blockReads;
  victim->first = first;
  victim->count = count;
  victim->lastUse = cache.uses;
  cache.recentBefore = cache.recent;
  cache.recent = static_cast<int>(victim - cache.blocks.data());
  return victim->bytes.data() + (n - first) * kLineRecordSize;
}

int ReadCachedLine(WorkFiles& w, LineCache& cache, int32_t n) {
  if (w.wrk.fd < 0) return kErrFileClosed;
  int error = 0;
  const uint8_t* r = CachedLine(w, cache, n, error);
  if (!r) return error ? error : kErrShortRead;
  if (!GroupImage(w, 0, n)) {
    // As read from the file: the before-image of a write that follows.
    w.journal->lastRead = n;
    std::copy_n(r, kLineRecordSize, w.journal->lastReadBytes.data());
  }
  w.current = DecodeLine(r);
  w.currentNumber = n;
  w.wrk.position = int64_t(n) + 1;
  return 0;
}

}  // namespace store
