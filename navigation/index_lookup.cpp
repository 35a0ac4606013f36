#include "navigation/index_lookup.h"

#include <algorithm>
#include <vector>

#include "navigation/messages.h"
#include "page/structure_page.h"
#include "store/file_layer.h"
#include "store/store.h"
#include "ui/frame.h"
#include "ui/screen.h"

namespace navigation {
namespace {

constexpr int64_t kIndexBlockRecords = 4096;  // index records read at once by the search

bool TrustedEntry(store::WorkFiles& w, const store::IndexRecord& entry, std::string_view label) {
  return store::Label(entry) == label && IsLiveStructureStart(w, entry.record, label);
}

}  // namespace

store::RecordFile* IndexFileFor(store::WorkFiles& w, std::string_view label) {
  if (label.empty()) return nullptr;
  if (label[0] == 'I') return &w.idx;
  if (label[0] == 'F') return &w.fdx;
  return nullptr;
}

std::optional<int64_t> LabelNumber(std::string_view label) {
  if (label.empty()) return std::nullopt;
  std::string_view digits = label.substr(1);
  size_t at = digits.find('@');
  if (at != std::string_view::npos) digits = digits.substr(0, at);
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
    if (n > INT32_MAX) return std::nullopt;
  }
  return n;
}

bool IsLiveStructureStart(store::WorkFiles& w, int32_t record, std::string_view label) {
  const int64_t count = store::LineRecordCount(w);
  if (record < 0 || record >= count) return false;
  store::LineRecord line;
  if (store::PeekLine(w, record, line) != 0) return false;
  std::string_view text = store::Text(line);
  if (!text.starts_with("0 @") || text.substr(3).substr(0, label.size()) != label) return false;
  if (record == 0) return true;
  const int32_t before = line.previous;
  if (before < 0 || before >= count) return false;
  store::LineRecord previous;
  return store::PeekLine(w, before, previous) == 0 && previous.next == record;
}

int32_t FindIndexedRecord(store::WorkFiles& w, std::string_view label) {
  store::RecordFile* f = IndexFileFor(w, label);
  if (!f || f->fd < 0 || label.size() > size_t(store::kMaxLabel)) return -1;
  // The records as the store sees them (an open journal group's too) and
  // as the file holds them.
  const int64_t count = store::IndexRecordCount(*f);
  int64_t bytes = 0;
  store::FileLayer& files = store::FilesOf(w);
  const int64_t inFile = files.Size(f->fd, bytes) == 0 ? std::min(count, bytes / store::kIndexRecordSize) : 0;
  const int fileNumber = store::JournalFileOf(w, f);
  // Index record i, an open journal group's image of it first.
  auto entryAt = [&](int64_t i, const uint8_t* fromFile, store::IndexRecord& entry) {
    if (const store::JournalImage* image = store::GroupImage(w, fileNumber, i)) {
      entry = store::DecodeIndex(image->after.data());
      return true;
    }
    if (!fromFile) return false;
    entry = store::DecodeIndex(fromFile);
    return true;
  };
  store::IndexRecord entry;

  // The direct probe: label number n is usually index record n - 1.
  if (std::optional<int64_t> n = LabelNumber(label); n && *n >= 1 && *n <= count) {
    uint8_t raw[store::kIndexRecordSize];
    const bool read = *n <= inFile && files.ReadAt(f->fd, (*n - 1) * store::kIndexRecordSize, raw, sizeof raw) == 0;
    if (entryAt(*n - 1, read ? raw : nullptr, entry) && TrustedEntry(w, entry, label)) return entry.record;
  }
  // The index in file order, a block at a time, each label compared in place.
  const bool groupImages = store::GroupOpen(w);
  std::vector<uint8_t> block;
  for (int64_t first = 0; first < count; first += kIndexBlockRecords) {
    const int64_t n = std::min(kIndexBlockRecords, count - first);
    const int64_t fromFile = std::clamp<int64_t>(inFile - first, 0, n);
    block.resize(static_cast<size_t>(n * store::kIndexRecordSize));
    if (fromFile > 0 &&
        files.ReadAt(f->fd, first * store::kIndexRecordSize, block.data(),
                     static_cast<size_t>(fromFile * store::kIndexRecordSize)) != 0)
      return -1;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* at = i < fromFile ? block.data() + i * store::kIndexRecordSize : nullptr;
      if (!groupImages) {
        if (!at) continue;
        if (at[0] != label.size() || std::string_view(reinterpret_cast<const char*>(at + 1), label.size()) != label)
          continue;
      }
      if (entryAt(first + i, at, entry) && TrustedEntry(w, entry, label)) return entry.record;
    }
  }
  return -1;
}

bool LoadIndexedRecord(page::EditorState& ed, int32_t record) {
  if (page::ReadStartRecord(ed, record) != 0) return false;
  page::FillPage(ed);
  // A navigation load appends `record` itself as the new top (normal mode,
  // global replace off); in any other mode the chain is left alone.
  page::LoadStructure(ed, true);
  return true;
}

ui::Key ShowLabelNotFound(page::EditorState& ed, std::string_view label) {
  return ShowNotice(ed, "@" + std::string(label) + " not found. Press any key to continue");
}

bool LookUpIndexedStructure(page::EditorState& ed, std::string_view label, bool quietWhenMissing,
                            ui::Key* lastKey) {
  if (!IndexFileFor(*ed.work, label)) return false;
  const int32_t record = FindIndexedRecord(*ed.work, label);
  if (record >= 0 && LoadIndexedRecord(ed, record)) return true;
  if (!quietWhenMissing) {
    ui::Key key = ShowLabelNotFound(ed, label);
    if (lastKey) *lastKey = key;
  }
  return false;
}

}  // namespace navigation
