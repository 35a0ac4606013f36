// The document's character set, decided once per load from the work file:
// the header's CHAR line and the bytes of the lines.
#include <algorithm>

#include "gedcom_io/import_export.h"
#include "store/line_cache.h"
#include "store/line_model.h"

namespace gedcom_io {

namespace {

// How far a resume looks at the bytes: reopening a large file must stay fast.
constexpr int64_t kResumeEvidenceBytes = 1 << 20;
// A header longer than this is no header: the walk for CHAR stops.
constexpr int kMostHeaderLines = 5000;

// A record's text without the editor's marks.
std::string_view DocumentText(std::string_view raw, std::string& stripped) {
  if (raw.find(static_cast<char>(store::kPageBreak)) == std::string_view::npos &&
      raw.find(static_cast<char>(store::kFiller)) == std::string_view::npos)
    return raw;
  stripped = store::StripEditorMarks(raw);
  return stripped;
}

}  // namespace

std::string HeaderCharValue(const store::WorkFiles& w, int* readError) {
  store::LineCache cache;
  int error = 0;
  int32_t n = 0;
  if (readError) *readError = 0;
  std::string stripped;
  HeaderVersionScan scan;
  for (int steps = 0; steps < kMostHeaderLines; ++steps) {
    const uint8_t* r = store::CachedLine(w, cache, n, error);
    if (!r) {
      if (readError) *readError = error;
      break;
    }
    if (!scan.Next(DocumentText(store::RawText(r), stripped))) break;  // the header has ended
    n = store::RawNext(r);
  }
  return scan.charValue;
}

text::CharsetChoice ChooseDocumentCharset(const store::WorkFiles& w, const text::CharsetEvidence* imported,
                                          const char* overrideName) {
  text::CharsetEvidence evidence;
  if (imported) {
    evidence = *imported;
  } else {
    store::LineCache cache;
    int error = 0;
    const int64_t records =
        std::min<int64_t>(store::CachedRecordCount(w, cache), kResumeEvidenceBytes / store::kLineRecordSize);
    std::string stripped;
    for (int64_t n = 0; n < records; ++n) {
      const uint8_t* r = store::CachedLine(w, cache, static_cast<int32_t>(n), error);
      if (!r) break;
      text::Observe(evidence, DocumentText(store::RawText(r), stripped));
    }
  }
  return text::ChooseCharset(HeaderCharValue(w), evidence, overrideName);
}

}  // namespace gedcom_io
