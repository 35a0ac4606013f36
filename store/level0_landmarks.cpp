// The first "0 TRLR" and the greatest "S" label without a walk of the chain.
#include "store/level0_landmarks.h"

#include <limits>

#include "store/line_cache.h"
#include "store/original_forms.h"

namespace store {
namespace {

constexpr std::string_view kTrailer = "0 TRLR";

// Line n is linked in: record 0, or the line its previous number names
// names it as its next.
bool Linked(const WorkFiles& w, int32_t n, const LineRecord& line, int64_t count) {
  if (n == 0) return true;
  LineRecord before;
  return line.previous >= 0 && line.previous < count && PeekLine(w, line.previous, before) == 0 &&
         before.next == n;
}

// The records appended after the import's, read again after any write.
const LabelIndexState::Appended* ReadAppended(WorkFiles& w, int64_t from, int64_t count) {
  LabelIndexState::Appended& a = w.labelIndex->appended;
  if (a.from == from && a.upTo == count && a.lineWrites == w.lineWrites) return &a;
  a = LabelIndexState::Appended{};
  LineCache cache;
  int error = 0;
  for (int64_t n = from; n < count; ++n) {
    const uint8_t* r = CachedLine(w, cache, static_cast<int32_t>(n), error);
    if (!r) return nullptr;
    const std::string_view text = RawText(r);
    if (text.empty() || text[0] != '0') continue;
    const std::string_view label = SubmitterLabelOf(text);
    if (text != kTrailer && label.empty()) continue;
    LineRecord line;
    if (PeekLine(w, static_cast<int32_t>(n), line) != 0) return nullptr;
    if (!Linked(w, static_cast<int32_t>(n), line, count)) continue;
    if (text == kTrailer) a.trailer = true;
    if (label.find('@') == std::string_view::npos) a.cut = true;
    const std::optional<int64_t> number = KindLabelNumber(label, 'S');
    if (number && *number >= a.greatestSNumber) {
      a.tie = *number == a.greatestSNumber;
      a.greatestSNumber = *number;
      a.greatestS = static_cast<int32_t>(n);
    }
  }
  a.from = from;
  a.upTo = count;
  a.lineWrites = w.lineWrites;
  return &a;
}

}  // namespace

std::optional<int64_t> KindLabelNumber(std::string_view label, char kind) {
  if (label.size() < 2 || label[0] != kind) return std::nullopt;
  std::string_view digits = label.substr(1);
  if (const size_t at = digits.find('@'); at != std::string_view::npos) digits = digits.substr(0, at);
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (n > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string_view SubmitterLabelOf(std::string_view text) {
  if (!text.starts_with("0 @S")) return {};
  std::string_view label = text.substr(3);
  const size_t close = label.find('@');
  return close == std::string_view::npos ? label : label.substr(0, close + 1);
}

void Level0Notes::Next(std::string_view text, int32_t record) {
  if (done || text.empty() || text[0] != '0') return;
  if (text == kTrailer) {
    done = true;
    trailer = record;
    return;
  }
  const std::string_view label = SubmitterLabelOf(text);
  if (label.empty()) return;
  if (label.find('@') == std::string_view::npos) cut = true;
  const std::optional<int64_t> number = KindLabelNumber(label, 'S');
  if (number && *number > greatestSNumber) {
    greatestSNumber = *number;
    greatestS = record;
  }
}

std::optional<Level0Landmarks> FindLevel0Landmarks(WorkFiles& w) {
  if (!w.forms) return std::nullopt;
  const FileStyle& style = w.forms->style();
  const int64_t count = LineRecordCount(w);
  const int64_t imported = style.importRecords;
  if (!style.level0Noted || style.trailerRecord < 0 || style.trailerRecord >= count || imported > count)
    return std::nullopt;
  Level0Landmarks m;
  // The trailer, still linked in and with no line linked in after it: every
  // line linked in is then one of the document's.
  LineRecord t;
  m.trailer = style.trailerRecord;
  if (PeekLine(w, m.trailer, t) != 0 || Text(t) != kTrailer || !Linked(w, m.trailer, t, count)) return std::nullopt;
  if (t.next >= 0 && t.next < count) {
    LineRecord after;
    if (PeekLine(w, t.next, after) != 0 || after.previous == m.trailer) return std::nullopt;
  }
  m.beforeTrailer = m.trailer == 0 ? -1 : t.previous;
  // The import's greatest "S" label, where it still stands.
  if (style.greatestSRecord >= 0) {
    LineRecord s;
    if (style.greatestSRecord >= count || PeekLine(w, style.greatestSRecord, s) != 0) return std::nullopt;
    const std::optional<int64_t> number = KindLabelNumber(SubmitterLabelOf(Text(s)), 'S');
    if (!number || uint16_t(*number) != style.greatestSLow || !Linked(w, style.greatestSRecord, s, count))
      return std::nullopt;
    m.greatestS = style.greatestSRecord;
    m.greatestSNumber = *number;
  }
  // What the records appended since hold.
  const LabelIndexState::Appended* a = ReadAppended(w, imported, count);
  if (!a || a->trailer || a->cut) return std::nullopt;
  if (a->greatestS >= 0 && a->greatestSNumber >= m.greatestSNumber) {
    // Equal labels: which one comes first along the chain is not known.
    if (a->tie || a->greatestSNumber == m.greatestSNumber) return std::nullopt;
    m.greatestS = a->greatestS;
    m.greatestSNumber = a->greatestSNumber;
  }
  return m;
}

}  // namespace store
