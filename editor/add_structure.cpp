// F7: adding a structure.
#include "editor/add_structure.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "editor/line_operations.h"
#include "navigation/index_lookup.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/file_layer.h"
#include "store/label_index.h"
#include "store/level0_landmarks.h"
#include "store/line_cache.h"
#include "store/line_model.h"
#include "store/work_files.h"
#include "templates/tag_selection.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace editor {
namespace {

constexpr size_t kMostNewLines = 50;  // lines below the head line; more would not fit a page section
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

struct RecordType {
  const char* tag;  // "INDI", "FAM", "SUBM"
  char kind;        // the label's letter
};
constexpr RecordType kTypes[] = {{"INDI", 'I'}, {"FAM", 'F'}, {"SUBM", 'S'}};

// One line of the new structure, and for a starred row the sub-selection
// it stands for (level and tag without the "*"), until it is expanded.
struct NewLine {
  std::string text;
  std::string starredLevel, starredTag;
};

bool IsLevelZero(std::string_view text) { return !text.empty() && text[0] == '0'; }

std::string CutLine(std::string text) {
  if (text.size() > size_t(store::kMaxLineText)) text.resize(store::kMaxLineText);
  return text;
}

std::string RowLine(const templates::TemplateRow& row) { return CutLine(row.level + " " + row.tag + " "); }

// The line of a tagged row of the first list: a starred row as its level and
// tag without the "*" (what stays when it is not expanded); a reference gets
// the placeholder the user types over.
NewLine FirstListLine(const templates::TemplateRow& row) {
  NewLine line;
  if (templates::IsStarredTag(row.tag)) {
    line.starredLevel = row.level;
    line.starredTag = row.tag.substr(0, row.tag.size() - 1);
    line.text = CutLine(row.level + " " + line.starredTag + " ");
    return line;
  }
  line.text = RowLine(row);
  if (row.description.empty()) return line;  // a group's head: no reference
  const std::string& t = line.text;
  if (t.find("FAM") != std::string::npos) {
    line.text = CutLine(t + "@F???@");
  } else if (t.find("INDI") != std::string::npos || t.find("HUSB") != std::string::npos ||
             t.find("WIFE") != std::string::npos || t.find("CHIL") != std::string::npos) {
    line.text = CutLine(t + "@I????@");
  }
  return line;
}

// A line of a sub-selection: level and tag, a starred row kept for its own
// expansion; no placeholders.
NewLine SubListLine(const templates::TemplateRow& row) {
  if (templates::IsStarredTag(row.tag)) return FirstListLine(row);
  NewLine line;
  line.text = RowLine(row);
  return line;
}

std::vector<int> TaggedRows(const templates::TagSelection& s) {
  std::vector<int> rows;
  for (int i = 1; i <= s.rowCount; ++i)
    if (s.pick.tagFlags[size_t(i)]) rows.push_back(i);
  return rows;
}

// Opens the window for (level, tag) with tagging on. False on ESC or the
// right button.
bool TagRows(EditorState& ed, const std::string& level, const std::string& tag, templates::TagSelection& s) {
  ed.parent.level = level;
  ed.parent.tag = tag;
  s.pick.tagging = true;
  templates::SelectTemplateTag(*ed.ui, ed.parent.level, ed.parent.tag, s);
  s.pick.tagging = false;
  return !templates::SelectionCancelled(s);
}

// The record type chosen in the "[ Select structure ]" window; nothing on
// ESC or the right button.
const RecordType* ChooseRecordType(EditorState& ed) {
  ui::Ui& u = *ed.ui;
  ui::OpenPopUp(u, 30, 7, 54, 11, ui::kYellow, ui::kBlack, ui::kFrameDouble);
  ui::WriteText(u.screen, 33, 7, ui::kYellow, ui::kBlack, "[ Select structure ]");
  int choice = 1;
  const int key = ui::WordChooser(u, 35, 8, "", "^INDIvidual FAMily SUBMitter", choice, ui::kYellow, ui::kBlack);
  ui::ClosePopUp(u);
  if (key == ui::kEsc || key == ui::kMouseRight) return nullptr;
  return &kTypes[std::clamp(choice, 1, 3) - 1];
}

// The lines of the new structure, starred rows expanded in place; nothing
// when the user cancelled at any step.
std::optional<std::vector<NewLine>> ChooseLines(EditorState& ed, const RecordType& type) {
  templates::TagSelection first;
  if (!TagRows(ed, "0", type.tag, first)) return std::nullopt;
  std::vector<NewLine> lines;
  for (int row : TaggedRows(first))
    if (lines.size() < kMostNewLines) lines.push_back(FirstListLine(first.table.rows[size_t(row)]));
  if (lines.empty()) return std::nullopt;

  // Lines inserted by an expansion are visited in their turn, so a starred
  // row of a sub-selection ("EVEN*" of the sources) is expanded too, from its
  // own level.
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].starredTag.empty()) {
      ++i;
      continue;
    }
    const std::string level = lines[i].starredLevel, tag = lines[i].starredTag;
    lines[i].starredLevel.clear();
    lines[i].starredTag.clear();
    templates::TagSelection sub;
    if (!TagRows(ed, level, tag, sub)) return std::nullopt;
    std::vector<NewLine> chosen;
    for (int row : TaggedRows(sub)) chosen.push_back(SubListLine(sub.table.rows[size_t(row)]));
    if (chosen.empty()) {  // nothing tagged: the plain line stays
      ++i;
      continue;
    }
    // A source line keeps its own line and takes the chosen rows below it
    // (they are one level deeper); an event line is replaced by them, which
    // are then visited from its place.
    size_t at = i;
    if (tag == "SOUR") {
      at = ++i;
    } else {
      lines.erase(lines.begin() + long(i));
    }
    for (const NewLine& line : chosen) {
      if (lines.size() >= kMostNewLines) break;
      lines.insert(lines.begin() + long(at++), line);
    }
  }
  return lines;
}

// ---- Where the new structure goes ----------------------------------------------

struct Place {
  int32_t after = -1;         // the record the new structure follows
  int32_t shownBefore = -1;   // the structure shown before it in the chain
};

// The last line of the structure that starts at `start`: the line before
// the next unmarked level-0 line, "0 TRLR", the end of the chain or a cycle.
int32_t LastLineOf(store::WorkFiles& w, store::LineCache& cache, int32_t start) {
  int error = 0;
  int64_t steps = store::CachedRecordCount(w, cache);
  int32_t last = start;
  const uint8_t* r = store::CachedLine(w, cache, start, error);
  while (r && steps-- > 0) {
    const int32_t next = store::RawNext(r);
    if (next == start) break;
    r = store::CachedLine(w, cache, next, error);
    if (!r) break;
    std::string_view text = store::RawText(r);
    if (IsLevelZero(text)) break;  // "0 TRLR" too
    last = next;
  }
  return last;
}

// One walk over the level-0 lines of the document: the line before
// "0 TRLR" (or the chain's last line), and the submitter with the greatest
// number.
struct DocumentWalk {
  int32_t beforeTrailer = -1;
  int32_t greatestSubmitter = -1;
  std::vector<std::string> submitterLabels;
  int64_t greatestNumber = -1;
};

DocumentWalk WalkDocument(store::WorkFiles& w, store::LineCache& cache) {
  DocumentWalk walk;
  int error = 0;
  int64_t steps = store::CachedRecordCount(w, cache);
  int32_t n = 0, before = -1;
  const uint8_t* r = store::CachedLine(w, cache, 0, error);
  while (r && steps-- > 0) {
    std::string_view text = store::RawText(r);
    if (text == "0 TRLR") break;
    if (const std::string_view label = store::SubmitterLabelOf(text); !label.empty()) {
      walk.submitterLabels.emplace_back(label);
      std::optional<int64_t> number = LabelNumberOf(label, 'S');
      if (number && *number > walk.greatestNumber) {
        walk.greatestNumber = *number;
        walk.greatestSubmitter = n;
      }
    }
    before = n;
    n = store::RawNext(r);
    r = store::CachedLine(w, cache, n, error);
  }
  walk.beforeTrailer = before;
  return walk;
}

// Whether a label is taken in either index: an entry holds it, or (work
// files of an older import) an entry holds a start of it, cut short. The
// number files tell for a numbered label; only what they cannot tell is
// looked up (the first lookup reads the index).
bool LabelInUse(store::WorkFiles& w, const std::string& label) {
  if (const std::optional<bool> known = store::LabelInUseByNumber(w, label)) return *known;
  for (store::RecordFile* f : {&w.idx, &w.fdx}) {
    const bool whole = store::ForEachCandidate(w, *f, label, [&](int64_t, const store::IndexRecord& entry) {
      return !store::IsLongEntry(entry) || store::EntryLabel(w, entry) == label;
    });
    if (whole) return true;
    for (size_t n = 1; n + 1 < label.size() && n <= size_t(store::kMaxLabel); ++n)
      if (store::ForEachCandidate(w, *f, label.substr(0, n), [](int64_t, const store::IndexRecord&) { return true; }))
        return true;
  }
  return false;
}

constexpr int kLabelTries = 64;  // numbers taken past the greatest (a label used by the other kind)

// The next label of a person or family: the greatest number of its kind
// plus one, in that label's shape ("I392005955647@" -> "I392005955648@",
// "33076125@" -> "33076126@", "I0099@" -> "I0100@"), from the index's
// number file without reading the index. With no numbered label, or no
// number that fits the head line, the smallest free "I<n>@" ("F<n>@").
// `greatestEntry` gets the index entry with the greatest label (-1: none).
std::string NextIndexLabel(store::WorkFiles& w, store::RecordFile& index, const RecordType& type,
                           store::IndexRecord& greatestEntry, bool& haveGreatest) {
  haveGreatest = false;
  store::GreatestLabel g;
  const size_t room = size_t(store::kMaxLineText) - std::string_view("0 @ ").size() - std::strlen(type.tag);
  if (store::FindGreatestLabel(w, index, g) == 0 && g.entry >= 0 && store::ReadIndex(w, index, g.entry) == 0) {
    greatestEntry = w.indexBuffer;
    haveGreatest = true;
    const std::optional<store::LabelNumberParts> parts = store::SplitLabelNumber(store::EntryLabel(w, greatestEntry));
    int64_t number = g.number;
    for (int tries = 0; parts && tries < kLabelTries && number < std::numeric_limits<int64_t>::max() / 10; ++tries) {
      std::string digits = std::to_string(++number);
      if (digits.size() < size_t(parts->digits)) digits.insert(0, size_t(parts->digits) - digits.size(), '0');
      const std::string candidate = parts->prefix + digits + "@";
      if (candidate.size() > room) break;
      if (!LabelInUse(w, candidate)) return candidate;
    }
  }
  for (int64_t n = 1;; ++n) {
    const std::string candidate = std::string(1, type.kind) + std::to_string(n) + "@";
    if (!LabelInUse(w, candidate)) return candidate;
  }
}

void ShowMessage(EditorState& ed, const std::string& text) {
  ui::Ui& u = *ed.ui;
  ui::Beep(u);
  ui::ClearMessageLine(u, *ed.frame);
  ui::WriteText(u.screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, text.substr(0, 78));
  ui::WaitForKey(u);
}

// Writes the head line, the index entry and the lines; returns the head
// line's record, or -1 when its insert failed. A failed insert is reported
// and ends the writing.
int32_t WriteStructure(EditorState& ed, const RecordType& type, const std::string& label, int32_t after,
                       const std::vector<NewLine>& lines) {
  store::WorkFiles& w = *ed.work;
  int error = 0;
  const std::string head = "0 @" + label + " " + type.tag;
  const int32_t headRecord = store::InsertLineAfter(w, after, head, &error);
  if (headRecord < 0) {
    ui::ReportIoError(ed.frame, error);
    return -1;
  }
  if (type.kind != 'S') {
    store::RecordFile& index = type.kind == 'I' ? w.idx : w.fdx;
    store::IndexRecord entry;
    store::SetLabel(entry, label);
    entry.record = headRecord;
    w.indexBuffer = entry;
    const int64_t number = store::IndexRecordCount(index);
    if ((error = store::AppendIndex(w, index))) {
      ui::ReportIoError(ed.frame, error);
    } else {
      (type.kind == 'I' ? w.personCount : w.familyCount) += 1;
      // The greatest label known at once by the next F7; a number file that
      // cannot be written is rebuilt then.
      store::NoteAppendedEntry(w, index, number, label);
    }
  }
  int32_t at = headRecord;
  for (const NewLine& line : lines) {
    at = store::InsertLineAfter(w, at, line.text, &error);
    if (at < 0) {
      ui::ReportIoError(ed.frame, error);
      break;
    }
  }
  return headRecord;
}

// Shows the new structure with a fresh chain: the structure it follows,
// then the new one.
void ShowNewStructure(EditorState& ed, int32_t shownBefore, int32_t headRecord) {
  ResetEditorState(ed);
  if (shownBefore >= 0 && ReadStartRecord(ed, shownBefore) == 0) LoadStructure(ed, true);
  if (ReadStartRecord(ed, headRecord) == 0) {
    FillPage(ed);
    LoadStructure(ed, true);
  }
}

}  // namespace

std::optional<int64_t> LabelNumberOf(std::string_view label, char kind) { return store::KindLabelNumber(label, kind); }

std::optional<int64_t> LabelSurvey::Add(std::string_view label, char kind) {
  std::optional<int64_t> n = LabelNumberOf(label, kind);
  if (n) greatest = std::max(greatest, *n);
  if (!label.empty() && label[0] == kind && label.find('@') == std::string_view::npos) cut.emplace(label);
  return n;
}

std::string FreshLabel(const LabelSurvey& survey, char kind, size_t maxLength) {
  // Numbered labels all lie at or below the greatest; only a cut label
  // (the start of some longer label) can stand for a number above it.
  auto inUse = [&survey](const std::string& candidate) {
    for (size_t n = 1; n <= candidate.size(); ++n)
      if (survey.cut.count(candidate.substr(0, n))) return true;
    return false;
  };
  int64_t number = survey.greatest;
  for (size_t tries = 0; tries <= survey.cut.size() && number < std::numeric_limits<int64_t>::max(); ++tries) {
    const std::string candidate = kind + std::to_string(++number) + "@";
    if (candidate.size() > maxLength) return {};
    if (!inUse(candidate)) return candidate;
  }
  return {};
}

std::string FreshLabel(const std::vector<std::string>& labels, char kind, size_t maxLength) {
  LabelSurvey survey;
  for (const std::string& l : labels) survey.Add(l, kind);
  return FreshLabel(survey, kind, maxLength);
}

void AddStructure(EditorState& ed, int& row) {
  const ParentContext before = ed.parent;
  const RecordType* type = ChooseRecordType(ed);
  if (!type) return;
  std::optional<std::vector<NewLine>> lines = ChooseLines(ed, *type);
  if (!lines) {
    ed.parent = before;
    DrawEditorScreen(ed);
    return;
  }
  ShowWorking(ed);

  store::WorkFiles& w = *ed.work;
  store::LineCache cache;
  DocumentWalk walk;
  std::string label;
  int32_t start = -1;
  // The trailer and the greatest "S" label as the import noted them and
  // the lines added since tell, else from a walk of the document.
  std::optional<store::Level0Landmarks> landmarks;
  if (type->kind == 'S') landmarks = store::FindLevel0Landmarks(w);
  if (type->kind == 'S' && landmarks) {
    LabelSurvey survey;
    survey.greatest = std::max<int64_t>(0, landmarks->greatestSNumber);
    label = FreshLabel(survey, 'S', kNoLimit);
    start = landmarks->greatestS;
  } else if (type->kind == 'S') {
    walk = WalkDocument(w, cache);
    label = FreshLabel(walk.submitterLabels, 'S', kNoLimit);
    start = walk.greatestSubmitter;
  } else {
    store::RecordFile& index = type->kind == 'I' ? w.idx : w.fdx;
    store::IndexRecord greatest;
    bool haveGreatest = false;
    label = NextIndexLabel(w, index, *type, greatest, haveGreatest);
    // After the structure with the greatest label; when F4 deleted it, the
    // one still there with the greatest number.
    auto live = [&w](const store::IndexRecord& entry) {
      return navigation::IsLiveStructureStart(w, entry.record, store::EntryLabel(w, entry));
    };
    store::GreatestLabel greatestLive;
    if (haveGreatest && live(greatest))
      start = greatest.record;
    else if (haveGreatest && store::FindGreatestLiveLabel(w, index, live, greatestLive) == 0 &&
             greatestLive.entry >= 0 && store::ReadIndex(w, index, greatestLive.entry) == 0)
      start = w.indexBuffer.record;
    if (start < 0) landmarks = store::FindLevel0Landmarks(w);  // the place is before the trailer
    if (start < 0 && !landmarks) walk = WalkDocument(w, cache);
  }
  if (label.empty()) {
    ed.parent = before;
    ShowMessage(ed, std::string("No new ") + type->tag + " label can be made. Press any key.");
    DrawEditorScreen(ed);
    return;
  }
  if (landmarks) walk.beforeTrailer = landmarks->beforeTrailer;
  Place place;
  if (start >= 0) {
    place.after = LastLineOf(w, cache, start);
    place.shownBefore = start;
  } else {
    place.after = walk.beforeTrailer;
    place.shownBefore = 0;
  }
  if (place.after < 0) place.after = 0;

  const int32_t head = WriteStructure(ed, *type, label, place.after, *lines);
  if (head < 0) {
    ed.parent = before;
    ui::ClearMessageLine(*ed.ui, *ed.frame);
    DrawEditorScreen(ed);
    return;
  }
  ShowNewStructure(ed, place.shownBefore, head);
  row = 1;
  ui::RefreshFields(*ed.ui, ed.form);
  DrawEditorScreen(ed);
}

}  // namespace editor
