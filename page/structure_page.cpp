// The structure page and the chain.
#include "page/structure_page.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "page/editor_screen.h"
#include "pelorin_version.h"
#include "store/file_layer.h"
#include "store/journal.h"
#include "store/line_model.h"

namespace page {
namespace {

void RefreshScreenFields(EditorState& ed) {
  if (ed.ui && !ed.form.fields.empty()) ui::RefreshFields(*ed.ui, ed.form);
}

// True when record n already holds one of page lines 1..upTo: following
// the link again would go round a cycle.
bool AlreadyOnPage(const StructurePage& page, int upTo, int32_t n) {
  for (int i = 1; i <= upTo; ++i)
    if (page.recordNumbers[i] == n) return true;
  return false;
}

// The saved read state of the work file, put back after a write-back.
struct ReadState {
  store::LineRecord current;
  int32_t currentNumber;
  int64_t position;
  std::string lineBeingSplit;
};
ReadState SaveReadState(const store::WorkFiles& w) {
  return {w.current, w.currentNumber, w.wrk.position, w.lineBeingSplit};
}
void RestoreReadState(store::WorkFiles& w, const ReadState& s) {
  w.current = s.current;
  w.currentNumber = s.currentNumber;
  w.wrk.position = s.position;
  w.lineBeingSplit = s.lineBeingSplit;
}

// Puts `extra` page lines in below page line `row`, moving the lines after
// it down. Returns the record number of the first line of the structure
// that no longer fits the page, or -1 when none fell off.
int32_t InsertPageLines(StructurePage& page, int row, const std::vector<std::string>& extra,
                        const std::vector<int32_t>& records) {
  int shown = kPageLines;  // page lines in use (fewer than lineCount on a later screen)
  while (shown > 0 && IsFillerLine(page.lines[shown])) --shown;
  std::vector<std::pair<std::string, int32_t>> lines;
  for (int i = 1; i <= shown; ++i) {
    lines.emplace_back(page.lines[i], page.recordNumbers[i]);
    if (i == row)
      for (size_t j = 0; j < extra.size(); ++j) lines.emplace_back(store::PageRowText(extra[j]), records[j]);
  }
  int32_t fellOff = lines.size() > size_t(kPageLines) ? lines[kPageLines].second : -1;
  if (lines.size() > size_t(kPageLines)) lines.resize(kPageLines);
  for (size_t i = 0; i < lines.size(); ++i) {
    page.lines[i + 1] = lines[i].first;
    page.recordNumbers[i + 1] = lines[i].second;
  }
  page.lineCount = std::min(kPageLines, page.lineCount + static_cast<int>(lines.size()) - shown);
  return fellOff;
}

}  // namespace

void BindEditorState(EditorState& ed, ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& work) {
  ed.ui = &ui;
  ed.frame = &frame;
  ed.work = &work;
}

void FillPage(EditorState& ed) {
  for (int i = 1; i <= kPageLines; ++i) {
    ed.page.lines[i].assign(store::kMaxLineText, char(store::kFiller));  // FillerLine(), in the line's own room
    ed.page.recordNumbers[i] = kNoRecord;
  }
}

void ClearRecordNumbers(EditorState& ed) { ed.page.recordNumbers.fill(0); }

std::string StructureLabelOf(std::string_view stored) {
  if (!stored.starts_with("0 ")) return "";
  stored.remove_prefix(2);
  return std::string(stored.substr(0, stored.find(' ')));
}

// Whether the open journal group (if any) holds a write of the record: its
// text then is not yet the file's.
bool GroupWrote(const store::WorkFiles& w, int32_t record) {
  return store::GroupOpen(w) && store::GroupImage(w, 0, record) != nullptr;
}

void NoteStartLabel(const store::WorkFiles& w, StructurePage& page, int32_t record, std::string_view stored) {
  // A line the open group still holds is read again when asked for.
  page.startLabelRecord = GroupWrote(w, record) ? kNoRecord : record;
  page.startLabelWrites = w.lineWrites;
  page.startLabel = StructureLabelOf(stored);
}

bool StructureLabelNow(const EditorState& ed, std::string& label) {
  const StructurePage& page = ed.page;
  if (!ed.work || page.startRecord == kNoRecord || page.startLabelRecord != page.startRecord ||
      page.startLabelWrites != ed.work->lineWrites || GroupWrote(*ed.work, page.startRecord))
    return false;
  label = page.startLabel;
  return true;
}

void ResetEditorState(EditorState& ed) {
  ed.chain.entries.fill(0);
  ed.chain.length = 0;
  ClearRecordNumbers(ed);
  FillPage(ed);
  ed.structureLevel.clear();
  ed.structureTag.clear();
  ed.page.lineCount = 0;
  ed.page.screenNumber = 1;
  ed.page.startRecord = kNoRecord;
  ed.page.startLabelRecord = kNoRecord;
  ed.mode = EditorMode::kNormal;
  ed.chainEnded = false;
}

std::string AdjustHeaderLine(const std::string& text, const std::string& lastLevel1) {
  if (text.starts_with("1 SOUR")) return "1 SOUR Pelorin";
  if (text.starts_with("2 VERS") && lastLevel1.starts_with("1 SOUR")) return "2 VERS " + std::string(pelorin::kVersion);
  return text;
}

int ReadStartRecord(EditorState& ed, int32_t n) {
  store::WorkFiles& w = *ed.work;
  int error = store::ReadLine(w, n);
  if (error) {
    ui::ReportIoError(ed.frame, error);
    return error;
  }
  w.lineBeingSplit = std::string(store::Text(w.current));
  return 0;
}

void LoadStructure(EditorState& ed, bool recordInChain) {
  store::WorkFiles& w = *ed.work;
  StructurePage& page = ed.page;
  ed.structureLevel.clear();
  ed.structureTag.clear();
  ed.chainEnded = false;
  const int64_t records = store::LineRecordCount(w);
  int next = 1;        // the next page line to fill
  bool first = true;   // the line at hand is the structure's first line
  std::string lastLevel1;
  int32_t number = w.currentNumber;
  std::string text(store::Text(w.current));

  while (text != "0 TRLR") {
    store::GedcomLineFields fields = store::splitLine(text);
    if (first) {
      first = false;
      ed.structureLevel = fields.level;
      ed.structureTag = fields.tag;
      ed.parent.level = fields.level;
      ed.parent.tag = fields.tag;
      if (recordInChain && ed.mode == EditorMode::kNormal && !ed.globalReplace) RecordInChain(ed, number);
    } else if (store::endsStructure(ed.structureLevel, fields.level)) {
      ed.structureLevel.clear();
      break;
    } else if (next > kPageLines) {
      break;  // a run longer than the page: the rest is a structure of its own
    }
    if (next == 1) {
      page.startRecord = number;
      NoteStartLabel(w, page, number, text);
    }
    page.lines[next] = store::PageRowText(text);
    page.recordNumbers[next] = number;
    if (fields.level == "1") lastLevel1 = page.lines[next];
    ++next;

    // Follow the next link, unless the chain ends here.
    int32_t link = w.current.next;
    if (link < 0 || link >= records || AlreadyOnPage(page, next - 1, link)) {
      // -1 and one past the last record are the ends the store makes; any
      // other link outside the file is damage, shown as the read error that
      // following it would give.
      if (link < -1 || link > records) ui::ReportIoError(ed.frame, store::kErrShortRead);
      ed.chainEnded = true;
      break;
    }
    int error = store::ReadLine(w, link);
    if (error) {
      ui::ReportIoError(ed.frame, error);
      ed.chainEnded = true;
      break;
    }
    number = link;
    text = std::string(store::Text(w.current));
    if (page.lines[1] == "0 HEAD") text = AdjustHeaderLine(text, lastLevel1);
    w.lineBeingSplit = text;
  }
  page.lineCount = next - 1;
  page.screenNumber = 1;
  ed.crossReferenceMark = 0;
  RefreshScreenFields(ed);
}

int ReloadInPlace(EditorState& ed) {
  const int32_t start = ed.page.startRecord;
  if (start == kNoRecord) return store::kErrShortRead;
  if (int error = ReadStartRecord(ed, start)) return error;
  FillPage(ed);
  LoadStructure(ed, false);
  return 0;
}

void MakeShownStructureTop(EditorState& ed) {
  if (ed.page.startRecord == kNoRecord) return;
  if (ed.chain.length == 0 || ChainTop(ed) != ed.page.startRecord) RecordInChain(ed, ed.page.startRecord);
}

void WriteBackLine(EditorState& ed, int row) {
  if (row < 1 || row > kPageLines) return;
  StructurePage& page = ed.page;
  const std::string line = page.lines[row];
  if (IsFillerLine(line)) return;
  const int32_t n = page.recordNumbers[row];
  if (n == kNoRecord) {
    page.lines[row] = FillerLine();  // text typed over a filler row goes nowhere
    return;
  }
  store::WorkFiles& w = *ed.work;
  ReadState saved = SaveReadState(w);
  bool mended = false;

  if (int readError = store::ReadLine(w, n)) {
    ui::ReportIoError(ed.frame, readError);  // the line cannot reach its record: say so
  } else {
    std::string_view stored = store::Text(w.current);
    bool marked = store::IsMarked(stored);
    // A marked line keeps its mark in front; when mark and text exceed a
    // record, the text is split as the import splits a marked line.
    // An emptied line is written as the empty text it now is.
    std::vector<std::string> pieces = marked ? store::MarkedPieces(line) : std::vector<std::string>{line};
    // The cursor leaves every line it was on: one that holds what the record
    // holds is not written (the record would get its own bytes again).
    const bool same = pieces.size() == 1 && pieces[0] == stored;
    store::SetText(w.current, pieces[0]);
    int error = same ? 0 : store::WriteLine(w, n);
    std::vector<std::string> extra(pieces.begin() + 1, pieces.end());
    std::vector<int32_t> extraRecords;
    int32_t after = n;
    for (size_t i = 0; error == 0 && i < extra.size(); ++i) {
      after = store::InsertLineAfter(w, after, extra[i], &error);
      if (after < 0) break;
      extraRecords.push_back(after);
    }
    // A failed write must not pass unseen: the line is not (or not whole)
    // in the work file.
    if (error) ui::ReportIoError(ed.frame, error);
    mended = error == store::kErrWorkFilesMended;
    extra.resize(extraRecords.size());
    if (!extra.empty()) {
      page.lines[row] = store::PageRowText(pieces[0]);
      int32_t fellOff = InsertPageLines(page, row, extra, extraRecords);
      if (fellOff >= 0 && store::ReadLine(w, fellOff) == 0) {
        // The line pushed off the page is where the next load goes on.
        saved.current = w.current;
        saved.currentNumber = fellOff;
        saved.position = fellOff + 1;
        saved.lineBeingSplit = std::string(store::Text(w.current));
        ed.chainEnded = false;
      }
    }
  }
  RestoreReadState(w, saved);
  // The work files were mended under the page (a failed write had left them
  // torn): it shows them as they now are, and the typing is to be done again.
  if (mended) ReloadInPlace(ed);
}

void NextScreen(EditorState& ed) {
  StructurePage& page = ed.page;
  if (!IsFillerLine(page.lines[kScreenLines + 1])) {
    for (int i = kScreenLines + 1; i <= kPageLines; ++i) {
      const bool empty = page.lines[i].empty();
      page.lines[i - kScreenLines] = empty ? FillerLine() : page.lines[i];
      page.recordNumbers[i - kScreenLines] = empty ? kNoRecord : page.recordNumbers[i];
    }
    for (int i = kPageLines - kScreenLines + 1; i <= kPageLines; ++i) {
      page.lines[i] = FillerLine();
      page.recordNumbers[i] = kNoRecord;
    }
    ++page.screenNumber;
  } else if (ed.chain.length > 1) {
    if (ReadStartRecord(ed, ed.chain.entries[ed.chain.length - 1]) == 0) {
      FillPage(ed);
      LoadStructure(ed, false);
      page.screenNumber = 1;
    }
  }
  RefreshScreenFields(ed);
}

void RecordInChain(EditorState& ed, int32_t startRecord) {
  Chain& chain = ed.chain;
  ++chain.length;
  if (chain.length > kChainCapacity) {
    if (ed.ui && ed.frame) ShowWorking(ed);
    std::copy(chain.entries.begin() + 2, chain.entries.end(), chain.entries.begin() + 1);
    chain.length = kChainCapacity;
    if (ed.ui && ed.frame) DrawEditorScreen(ed);
  }
  chain.entries[chain.length] = startRecord;
}

int32_t ChainTop(const EditorState& ed) { return ed.chain.entries[std::max(0, ed.chain.length)]; }

void PopChain(EditorState& ed) {
  if (ed.chain.length > 1) --ed.chain.length;
}

}  // namespace page
