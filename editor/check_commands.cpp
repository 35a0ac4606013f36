#include "editor/check_commands.h"

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "check/check.h"
#include "check/result.h"
#include "store/journal.h"
#include "navigation/index_lookup.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "ui/widgets.h"

namespace editor {
namespace {

// What the commands keep between keys.
struct CheckSession {
  // The labels the check of a written line looks up beside the index files:
  // those of the records the index files do not hold, from the last full
  // check, and every label of a level-0 line written since. The full
  // check's own table goes when the check ends.
  check::Checker labels;
  bool ready = false;            // a full check ran on the files now open
  check::grammar::Version version = check::grammar::Version::k551;  // the grammar it read the file by
  int64_t recordsAtCheck = 0;    // the work file's size then (new structures come after)
  std::string lastRecordRead;    // the text of its last record then (an undo may put others there)
  check::CheckResult result;     // the last full check's: its counts and problems, by kind and line
  int chosenRow = 1;
  // The last full check's result describes the document at this version.
  bool haveResult = false;
  bool haveList = false;  // ... and its problems (a kept result of an earlier version has only the counts)
  uint64_t resultVersion = 0;

  // The line checks of a fresh import, made in the import's own pass: the
  // first check behind the editor adds those between lines to them, unless
  // the document changes first.
  // They run on a worker thread of their own, which may still be at them
  // when the editor shows; the check behind the editor waits for it in its
  // first slice.
  check::ImportLineCheck imported;
  bool importEnded = false;      // the import completed: its line checks are those of the files loaded next
  bool importPending = false;    // ... and their worker has not been joined yet
  bool importRecordsMatch = false;  // the import stored as many records as the work file holds
  bool importUsable = false;
  uint64_t importVersion = 0;    // the document they are of

  // The check behind the editor: its own checker and tally until it ends.
  bool behind = false;
  uint64_t behindVersion = 0;    // the document it is checking
  check::Checker running;
  check::StoredDocumentCheck run;
  check::CheckResult runningResult;
  bool betweenOnly = false;      // it is the between-lines half, joined to the import's line checks
  std::vector<uint64_t> hiddenLines, twice;  // see check::JoinResults
  bool announce = false;         // the problem line waits for row 24 to be free

  // The end of the check behind the editor, a step at a time (EndCheckStep)
  // like the check itself: the result joined and sorted, the labels a
  // written line looks up copied out of the check's table, that table
  // freed. None of it takes effect before the last step; until then the
  // check counts as running (a change to the document starts it again).
  enum class Ending : uint8_t { kNo, kJoin, kLabels, kRelease, kLast };
  Ending ending = Ending::kNo;
  int endError = 0;
  check::CheckResult ended;         // the result it makes
  check::grammar::Version endVersion = check::grammar::Version::k551;
  check::Checker endLabels;         // the labels it keeps
  size_t endLabelsAt = 0;           // how far their copy is
  // The tables of checks started again before they ended, freed a part at
  // a time before the new check reads on (so that they are never held
  // beside a grown new one).
  std::list<check::Checker> dropped;
};

using Session = std::shared_ptr<CheckSession>;

std::string_view WithoutMark(std::string_view text) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  return text;
}

std::string PeekText(const store::WorkFiles& w, int32_t record) {
  store::LineRecord r;
  if (record < 0 || store::PeekLine(w, record, r) != 0) return "";
  return std::string(WithoutMark(store::Text(r)));
}

// The labels table holds the level-0 lines of the records the work file
// has now.
void NoteRecordsRead(const store::WorkFiles& w, CheckSession& s) {
  s.recordsAtCheck = store::LineRecordCount(w);
  s.lastRecordRead = PeekText(w, int32_t(s.recordsAtCheck - 1));
}

void ShowMessage(EditorState& ed, const std::string& text) {
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, text.substr(0, 78));
}

using check::GroupOf;

// Which document the files hold: every change, undo and redo moves the
// journal's end (a line written back unchanged makes no entry).
uint64_t DocumentVersion(const store::WorkFiles& w) {
  return store::JournalOpen(w) ? uint64_t(w.journal->end) : w.lineWrites;
}

// ---- The kept result ---------------------------------------------------------
//
// family.CHK, little-endian: "PELCHK02", the journal's end and the record
// counts of .WRK, .IDX and .FDX (int64 each) when the check ended, the
// result in its compact form (check::EncodeResult: the counts of each
// severity and kind, and the problems the list shows, at most 500 of each),
// and the CRC-32 of all before it. It stands for the document at that
// journal position; any change moves the journal on, and the journal
// deletes the file when it begins anew. A file of the first form
// ("PELCHK01": the counts alone, as a uint32 number of them and uint64
// each) still gives the problem line; Alt-C then checks again.

constexpr char kKeptMagic[8] = {'P', 'E', 'L', 'C', 'H', 'K', '0', '2'};
constexpr char kKeptCountsMagic[8] = {'P', 'E', 'L', 'C', 'H', 'K', '0', '1'};
constexpr int64_t kMaxKeptBytes = int64_t(16) << 20;

void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char(v >> (8 * i));
}
uint64_t GetU64(const std::string& in, size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  return v;
}

// The journal's end and the record counts (after the magic).
std::string KeptPosition(const store::WorkFiles& w) {
  std::string out;
  PutU64(out, uint64_t(w.journal->end));
  PutU64(out, uint64_t(store::LineRecordCount(w)));
  PutU64(out, uint64_t(store::IndexRecordCount(w.idx)));
  PutU64(out, uint64_t(store::IndexRecordCount(w.fdx)));
  return out;
}

// Writes the result beside the work files (through a temporary file, so
// that a torn write leaves the old one or none). Failing costs only a
// check at the next resume.
void KeepResult(EditorState& ed, const CheckSession& s) {
  store::WorkFiles& w = *ed.work;
  if (!store::JournalOpen(w) || w.keptCheckName.empty()) return;
  std::string bytes = std::string(kKeptMagic, sizeof kKeptMagic) + KeptPosition(w) + check::EncodeResult(s.result);
  const uint32_t crc = store::Crc32(bytes.data(), bytes.size());
  for (int i = 0; i < 4; ++i) bytes += char(crc >> (8 * i));
  store::FileLayer& files = store::FilesOf(w);
  const std::string temp = w.keptCheckName + ".tmp";
  int fd = -1;
  if (files.Create(temp, fd)) return;
  const int e = files.WriteAt(fd, 0, bytes.data(), bytes.size());
  files.Close(fd);
  if (e || files.Rename(temp, w.keptCheckName)) files.Delete(temp);
}

// The kept result when it stands for the document as it is now.
bool ReadKeptResult(EditorState& ed, CheckSession& s) {
  store::WorkFiles& w = *ed.work;
  if (!store::JournalOpen(w) || w.keptCheckName.empty()) return false;
  store::FileLayer& files = store::FilesOf(w);
  if (!files.Exists(w.keptCheckName)) return false;
  int fd = -1;
  if (files.Open(w.keptCheckName, fd, true)) return false;
  int64_t size = 0;
  const std::string position = std::string(kKeptMagic, sizeof kKeptMagic) + KeptPosition(w);
  std::string bytes;
  bool read = files.Size(fd, size) == 0 && size >= int64_t(position.size() + 4) && size <= kMaxKeptBytes;
  if (read) {
    bytes.resize(size_t(size));
    read = files.ReadAt(fd, 0, bytes.data(), bytes.size()) == 0;
  }
  files.Close(fd);
  if (!read) return false;
  const size_t end = bytes.size() - 4;
  uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) crc |= uint32_t(uint8_t(bytes[end + size_t(i)])) << (8 * i);
  if (crc != store::Crc32(bytes.data(), end)) return false;
  const size_t at = position.size();
  if (bytes.compare(sizeof kKeptMagic, at - sizeof kKeptMagic, position, sizeof kKeptMagic) != 0) return false;
  check::CheckResult kept;
  if (bytes.compare(0, sizeof kKeptMagic, kKeptMagic, sizeof kKeptMagic) == 0) {
    if (!check::DecodeResult(std::string_view(bytes).substr(at, end - at), kept)) return false;
    s.result = std::move(kept);
    s.haveList = true;
    return true;
  }
  // The first form: the counts alone.
  if (bytes.compare(0, sizeof kKeptMagic, kKeptCountsMagic, sizeof kKeptMagic) != 0 ||
      end != at + 4 + 8 * kept.counts.size())
    return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
  if (n != kept.counts.size()) return false;
  for (size_t i = 0; i < kept.counts.size(); ++i) kept.counts[i] = GetU64(bytes, at + 4 + 8 * i);
  s.result = std::move(kept);
  s.haveList = false;
  return true;
}

// The import's line checks once their worker has ended (waited for):
// whether they are of the files open.
void SettleImport(CheckSession& s) {
  if (!s.importPending) return;
  check::ImportLineCheckEnded(s.imported, -1);
  s.importPending = false;
  s.importUsable = s.imported.ended && !s.imported.result.tooMany && s.importRecordsMatch;
  if (!s.importUsable) check::DropImportLineCheck(s.imported);
}

// Forgets an end of the check that is under way (the check starts again).
void DropEnding(CheckSession& s) {
  s.ending = CheckSession::Ending::kNo;
  s.ended = check::CheckResult{};
  check::ReleaseCheck(s.endLabels);
  s.endLabelsAt = 0;
}

// A fresh full check of the open work files, to be run in steps: right
// after a fresh import whose line checks were made in its pass, only the
// checks between lines; once the document has changed, all of them.
void BeginCheck(EditorState& ed, CheckSession& s) {
  const uint64_t version = DocumentVersion(*ed.work);
  if (version != s.importVersion) {
    // The import's lines are not these.
    s.importUsable = s.importPending = false;
    check::DropImportLineCheck(s.imported);
  }
  SettleImport(s);
  DropEnding(s);
  if (s.running.tables) std::swap(s.dropped.emplace_back().tables, s.running.tables);
  s.runningResult = check::CheckResult{};
  s.twice.clear();
  s.betweenOnly = s.importUsable;
  if (s.betweenOnly) {
    s.hiddenLines = check::LinesHiddenIfLabelTwice(s.imported.result);
    check::StartCheck(
        s.running,
        [&s](const check::Problem& p) {
          if (p.kind == check::ProblemKind::kDuplicateLabel &&
              std::binary_search(s.hiddenLines.begin(), s.hiddenLines.end(), p.line))
            s.twice.push_back(p.line);
          check::Collect(s.runningResult, p);
        },
        check::CheckPart::kBetweenLines);
  } else {
    check::StartCheck(s.running, [&s](const check::Problem& p) { check::Collect(s.runningResult, p); });
  }
  s.behindVersion = version;
  check::StartStoredDocumentCheck(s.run, s.running, *ed.work);
  s.behind = true;
}

// The check that ran is the last full check now: its result, and the
// labels the check of a written line needs beside the index files. Its
// own label table goes. A step at a time: each step is short (a few
// thousand labels or table blocks), and goOn() is asked between them; true
// once ended, when the result takes effect.
constexpr size_t kLabelsPerEndStep = 2048;
constexpr size_t kBlocksPerEndStep = 4;

bool EndCheckStep(EditorState& ed, CheckSession& s, int error, const std::function<bool()>& goOn) {
  using Ending = CheckSession::Ending;
  if (s.ending == Ending::kNo) {
    s.ending = Ending::kJoin;
    s.endError = error;
    s.run = check::StoredDocumentCheck{};  // the walk's state
    if (!goOn()) return false;
  }
  for (;;) {
    switch (s.ending) {
      case Ending::kNo:
      case Ending::kJoin:
        if (s.betweenOnly) {
          std::sort(s.twice.begin(), s.twice.end());
          s.ended = check::JoinResults(s.imported.result, s.runningResult, s.twice);
          s.endVersion = s.imported.version;
        } else {
          s.ended = std::move(s.runningResult);
          s.endVersion = check::CheckedVersion(s.running);
        }
        s.ended.problems = check::SortedByKind(std::move(s.ended.problems));
        check::StartCheck(s.endLabels, {});
        s.endLabelsAt = 0;
        s.ending = Ending::kLabels;
        break;
      case Ending::kLabels:
        if (check::KeepOtherLabelsStep(s.running, s.endLabels, s.endLabelsAt, kLabelsPerEndStep))
          s.ending = Ending::kRelease;
        break;
      case Ending::kRelease:
        if (check::ReleaseCheckStep(s.running, kBlocksPerEndStep)) s.ending = Ending::kLast;
        break;
      case Ending::kLast: {
        const int e = s.endError;
        s.behind = false;
        s.ending = Ending::kNo;
        s.result = std::move(s.ended);
        s.ended = check::CheckResult{};
        s.version = s.endVersion;
        s.runningResult = check::CheckResult{};
        s.importUsable = s.betweenOnly = false;
        check::DropImportLineCheck(s.imported);
        std::vector<uint64_t>().swap(s.hiddenLines);
        std::vector<uint64_t>().swap(s.twice);
        std::swap(s.labels.tables, s.endLabels.tables);
        check::ReleaseCheck(s.endLabels);  // the small table of the check before
        s.ready = e == 0;
        NoteRecordsRead(*ed.work, s);
        s.haveResult = s.haveList = e == 0;
        s.resultVersion = s.behindVersion;
        if (e == 0 && s.resultVersion == DocumentVersion(*ed.work)) KeepResult(ed, s);
        ui::ReportIoError(ed.frame, e);
        return true;
      }
    }
    if (!goOn()) return false;
  }
}

// Frees the tables of checks started again; true once none is left.
bool ReleaseDropped(CheckSession& s, const std::function<bool()>& goOn) {
  while (!s.dropped.empty()) {
    if (check::ReleaseCheckStep(s.dropped.front(), kBlocksPerEndStep)) s.dropped.pop_front();
    if (!s.dropped.empty() && !goOn()) return false;
  }
  return true;
}

bool ResultIsCurrent(const EditorState& ed, const CheckSession& s) {
  return s.haveResult && !s.behind && s.resultVersion == DocumentVersion(*ed.work);
}

// Alt-C: the full check now, in front of the editor. A check running behind
// the editor is finished (started afresh when the document has changed
// since it began), with "Checking: 43%" on the message line meanwhile; a
// last check of the document as it stands is used as it is.
void RunFullCheck(EditorState& ed, CheckSession& s) {
  if (ResultIsCurrent(ed, s) && s.haveList) return;
  if (!s.behind || s.importPending || s.behindVersion != DocumentVersion(*ed.work)) BeginCheck(ed, s);
  const auto always = [] { return true; };
  ReleaseDropped(s, always);
  ui::ProgressPacer pacer;
  int error = 0;
  for (;;) {
    if (s.ending != CheckSession::Ending::kNo) break;  // only its end was left
    if (pacer.Due(*ed.ui)) {
      ShowMessage(ed, "Checking: " + std::to_string(check::StoredDocumentCheckPercent(s.run)) + "%");
      ui::Present(*ed.ui);
    }
    ui::Ui& u = *ed.ui;
    auto beforeNextDrawing = [&] { return !u.console || u.console->NowMs() - pacer.shownAt < ui::kProgressIntervalMs; };
    if (check::ContinueStoredDocumentCheck(s.run, beforeNextDrawing, error)) break;
  }
  s.announce = false;  // the list says it
  EndCheckStep(ed, s, error, always);
}

// Row 24 shows the key bar and nothing else: a message may take it.
bool MessageRowFree(const EditorState& ed) {
  const std::string row = ui::TextAt(ed.ui->screen, 2, ed.frame->MessageRow(), 78);
  for (const char* bar : {page::kNormalKeyBar, page::kFamilyKeyBar}) {
    const std::string_view b(bar);
    if (row.compare(0, b.size(), b) == 0 && row.find_first_not_of(' ', b.size()) == std::string::npos) return true;
  }
  return false;
}

uint64_t Total(const CheckSession& s) { return s.result.Total(); }

constexpr int kSliceMs = 8;  // one slice of the check behind the editor

// The key reader's background work while the editor waits for a key: the
// check of the whole document a slice at a time (a waiting key ends the
// slice at once), then its line on row 24 as soon as the row is free. A
// change to the document starts the check again from its beginning, so
// its result is that of the document as it is when it ends. Nothing runs
// while a command is under way (its journal group open, or a window of its
// own on the screen).
ui::Ui::Background CheckBehind(EditorState& ed, CheckSession& s) {
  using B = ui::Ui::Background;
  if (!s.behind && !s.announce) return B::kDone;
  ui::Ui& u = *ed.ui;
  if (!ed.work || store::GroupOpen(*ed.work) || !u.popups.empty()) return B::kPaused;
  if (s.behind) {
    if (s.importPending) {
      // The import's line checks first. Their worker is never more than its
      // short queue behind the import (a few milliseconds of lines), so the
      // wait for it is about a slice.
      BeginCheck(ed, s);
    }
    if (s.behindVersion != DocumentVersion(*ed.work)) BeginCheck(ed, s);
    const int64_t until = u.console->NowMs() + kSliceMs;
    const std::function<bool()> goOn = [&] { return !u.console->KeyWaiting() && u.console->NowMs() < until; };
    if (!ReleaseDropped(s, goOn) || !goOn()) return B::kMore;
    int error = 0;
    if (s.ending == CheckSession::Ending::kNo && !check::ContinueStoredDocumentCheck(s.run, goOn, error))
      return B::kMore;
    if (!EndCheckStep(ed, s, error, goOn)) return B::kMore;
    s.announce = s.haveResult;
  }
  if (s.announce) {
    if (!ResultIsCurrent(ed, s)) {
      // Changed since it ended: the line must say what the document holds now.
      BeginCheck(ed, s);
      return B::kMore;
    }
    if (!MessageRowFree(ed)) return B::kPaused;
    s.announce = false;
    ShowMessage(ed, LoadCheckMessage(Total(s)));
  }
  return B::kDone;
}

// ---- The problems list ----------------------------------------------------

// Document bytes as list text: valid UTF-8 kept, other bytes as '?', cut
// at `width` characters.
std::string ListText(std::string_view bytes, size_t width) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < bytes.size() && chars < width; ++chars) {
    const uint8_t b = uint8_t(bytes[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= bytes.size() && b >= 0x20;
    for (size_t k = 1; ok && k < n; ++k) ok = (uint8_t(bytes[i + k]) >> 6) == 2;
    if (ok) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

// The label of a structure's level-0 line, or its tag when it has none.
std::string StructureName(const std::string& head) {
  const check::LineParts p = check::ParseLine(head);
  if (!p.valid) return "?";
  return std::string(p.label.empty() ? p.tag : p.label);
}

constexpr int kListWidth = 72;

struct ProblemList {
  std::vector<std::string> rows;
  std::vector<int> problemOf;  // per row: the problem shown (-1: a "more" row)
  std::vector<check::LineLocation> where;  // per problem
};

ProblemList BuildProblemList(EditorState& ed, const CheckSession& s) {
  ProblemList list;
  std::vector<uint64_t> lines;
  for (const check::Problem& p : s.result.problems)
    if (p.line) lines.push_back(p.line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  const std::vector<check::LineLocation> located = check::LocateLines(*ed.work, lines);
  for (const check::Problem& p : s.result.problems) {
    check::LineLocation at;
    if (p.line) at = located[size_t(std::lower_bound(lines.begin(), lines.end(), p.line) - lines.begin())];
    if (at.record < 0 && p.record >= 0) at.record = at.structure = at.section = p.record;
    list.where.push_back(at);
  }
  size_t group = 0;
  for (size_t i = 0; i < s.result.problems.size(); ++i) {
    const check::Problem& p = s.result.problems[i];
    if (GroupOf(p) != group) {
      group = GroupOf(p);
      const uint64_t count = s.result.counts[group];
      const bool warning = p.severity == check::Severity::kWarning;
      list.rows.push_back(std::string(check::KindTitle(p.kind)) + (warning ? " (warnings)" : "") + ": " +
                          std::to_string(count));
      list.problemOf.push_back(int(i));
    }
    const check::LineLocation& at = list.where[i];
    std::string row = "  ";
    if (at.record < 0) {
      row += ListText(p.message, kListWidth - 2);
    } else {
      std::string name = StructureName(PeekText(*ed.work, at.structure));
      std::string number = std::to_string(p.line ? p.line : 0);
      name.resize(std::max<size_t>(name.size(), 10), ' ');
      number.insert(0, number.size() < 7 ? 7 - number.size() : 0, ' ');
      row += ListText(name, 16) + " " + number + "  ";
      row += ListText(PeekText(*ed.work, at.record), kListWidth - std::min<size_t>(row.size(), kListWidth));
    }
    list.rows.push_back(row);
    list.problemOf.push_back(int(i));
    const bool lastOfGroup = i + 1 == s.result.problems.size() || GroupOf(s.result.problems[i + 1]) != group;
    if (lastOfGroup && s.result.counts[group] > kCheckRowsPerKind) {
      list.rows.push_back("  ... and " + std::to_string(s.result.counts[group] - kCheckRowsPerKind) + " more");
      list.problemOf.push_back(-1);
    }
  }
  return list;
}

// Loads the page section that holds the record and puts the cursor on it.
bool GoToRecord(EditorState& ed, const check::LineLocation& at, int& row) {
  if (at.record < 0 || at.section < 0 || !navigation::LoadIndexedRecord(ed, at.section)) return false;
  int line = 1;
  for (int i = 1; i <= ed.page.lineCount; ++i) {
    if (ed.page.recordNumbers[i] == at.record) {
      line = i;
      break;
    }
  }
  const int screens = (line - 1) / kScreenLines;
  for (int k = 0; k < screens; ++k) NextScreen(ed);
  row = line - screens * kScreenLines;
  if (!ed.form.fields.empty()) ui::RefreshFields(*ed.ui, ed.form);
  DrawEditorScreen(ed);
  return true;
}

void CheckDocument(EditorState& ed, int& row, CheckSession& s) {
  ShowWorking(ed);
  ui::Present(*ed.ui);
  RunFullCheck(ed, s);
  DrawEditorScreen(ed);
  if (Total(s) == 0) {
    ShowMessage(ed, "The check found no problems in the file.");
    return;
  }
  const ProblemList list = BuildProblemList(ed, s);
  ui::PickListState state;
  state.chosenRow = std::clamp(s.chosenRow, 1, int(list.rows.size()));
  ui::RunPickList(*ed.ui, list.rows, kListWidth, state);
  if (state.exitKey.code != ui::kEnter && state.exitKey.code != ui::kMouseLeft) return;
  s.chosenRow = state.chosenRow;
  const int index = state.chosenRow >= 1 && state.chosenRow <= int(list.rows.size())
                        ? list.problemOf[size_t(state.chosenRow - 1)]
                        : -1;
  if (index < 0 || !GoToRecord(ed, list.where[size_t(index)], row)) {
    ui::Beep(*ed.ui);
    return;
  }
  // Shown now, and again by the redraw when the cursor leaves its row.
  ShowMessage(ed, s.result.problems[size_t(index)].message);
  ed.message = s.result.problems[size_t(index)].message;
}

// ---- The check of a written line ------------------------------------------

int LevelOf(const std::string& text) {
  const check::LineParts p = check::ParseLine(WithoutMark(text));
  return p.valid ? p.level : -1;
}

// The level-0 line of the structure on the page: page line 1, or the line
// before it along the chain for a later page section.
std::string StructureHead(EditorState& ed) {
  if (ed.page.lineCount < 1) return "";
  if (LevelOf(ed.page.lines[1]) == 0) return ed.page.lines[1];
  store::LineRecord r;
  int32_t n = ed.page.recordNumbers[1];
  for (int steps = 0; steps < 1000000 && n >= 0 && store::PeekLine(*ed.work, n, r) == 0; ++steps) {
    std::string_view text = WithoutMark(store::Text(r));
    if (!text.empty() && text[0] == '0') return std::string(text);
    n = r.previous;
  }
  return "";
}

// The kind and record of the structure a label names, its record confirmed
// by the work file (a structure deleted since is gone): a label written
// since the last full check or one of a record the index files do not
// hold from the session's small table, an individual or a family from the
// index files. When the work file has grown since, the level-0 lines of
// the records appended are read into the small table first; when records
// went (an undo) since, all level-0 lines are read again.
check::LabelInfo LookUp(EditorState& ed, CheckSession& s, const std::string& pointer) {
  const std::string indexLabel = pointer.substr(1);  // "I21@"
  auto confirmed = [&](const check::LabelInfo& info) {
    return info.kind != check::RecordKind::kNone && info.record >= 0 &&
           navigation::IsLiveStructureStart(*ed.work, info.record, indexLabel);
  };
  const int64_t records = store::LineRecordCount(*ed.work);
  if (!s.ready) {
    check::StartCheck(s.labels, {});
    s.ready = true;
    s.recordsAtCheck = -1;
  }
  check::LabelInfo info = check::LookUpLabel(s.labels, pointer);
  if (confirmed(info)) return info;
  for (const store::IndexKind kind : {store::IndexKind::kPerson, store::IndexKind::kFamily}) {
    const int32_t record = navigation::FindIndexedRecord(*ed.work, indexLabel, kind);
    if (record >= 0)
      return check::LabelInfo{
          kind == store::IndexKind::kPerson ? check::RecordKind::kIndividual : check::RecordKind::kFamily, 0, record};
  }
  if (info.kind == check::RecordKind::kNone && records == s.recordsAtCheck) return info;
  check::SetLabel(s.labels, pointer, check::RecordKind::kNone, -1);
  if (s.recordsAtCheck >= 0 && records >= s.recordsAtCheck &&
      PeekText(*ed.work, int32_t(s.recordsAtCheck - 1)) == s.lastRecordRead)
    check::AddLevel0LabelsOf(s.labels, *ed.work, s.recordsAtCheck, records, /*withIndexed=*/false);
  else
    check::AddLevel0Labels(s.labels, *ed.work, /*withIndexed=*/false);
  NoteRecordsRead(*ed.work, s);
  info = check::LookUpLabel(s.labels, pointer);
  return confirmed(info) ? info : check::LabelInfo{};
}

// A family link of a line: the line is level 1 of an individual (FAMS,
// FAMC) or of a family (HUSB, WIFE, CHIL) and names a record.
struct FamilyLink {
  bool is = false;
  bool person = false, child = false;
  std::string target;
};

FamilyLink FamilyLinkOf(const check::LineParts& p, check::RecordKind structure) {
  FamilyLink link;
  if (!p.valid || p.level != 1 || !check::IsPointerValue(p.value)) return link;
  const bool person = structure == check::RecordKind::kIndividual && (p.tag == "FAMS" || p.tag == "FAMC");
  const bool family =
      structure == check::RecordKind::kFamily && (p.tag == "HUSB" || p.tag == "WIFE" || p.tag == "CHIL");
  if (!person && !family) return link;
  link.is = true;
  link.person = person;
  link.child = p.tag == "FAMC" || p.tag == "CHIL";
  link.target = std::string(p.value);
  return link;
}

// Whether the structure at `record` has a level-1 line that links back to
// `self` the way `link` needs.
bool HasLinkBack(const store::WorkFiles& w, int32_t record, const FamilyLink& link, const std::string& self) {
  store::LineRecord r;
  int32_t n = record;
  for (int steps = 0; steps < 100000 && n >= 0 && store::PeekLine(w, n, r) == 0; ++steps) {
    const std::string_view text = WithoutMark(store::Text(r));
    if (steps > 0 && !text.empty() && text[0] == '0') return false;
    const check::LineParts p = check::ParseLine(text);
    if (p.valid && p.level == 1 && p.value == self) {
      if (link.person && (link.child ? p.tag == "CHIL" : (p.tag == "HUSB" || p.tag == "WIFE"))) return true;
      if (!link.person && p.tag == (link.child ? "FAMC" : "FAMS")) return true;
    }
    n = r.next;
  }
  return false;
}

std::string OneWayMessage(const FamilyLink& link, const std::string& self) {
  return check::OneWayLinkMessage(link.target, self, link.person, link.child);
}

// The tags of the lines a page line stands under, from its level-0 line
// down to its parent; false when the page does not show them all (a later
// page section, or a level jump).
bool TagPath(const EditorState& ed, int row, int level, std::vector<std::string>& path) {
  path.assign(size_t(std::max(level, 0)), std::string());
  int want = level - 1;
  for (int r = row - 1; r >= 1 && want >= 0; --r) {
    const check::LineParts p = check::ParseLine(WithoutMark(ed.page.lines[r]));
    if (!p.valid || p.level > want) continue;
    if (p.level < want) return false;
    path[size_t(want)] = std::string(p.tag);
    --want;
  }
  return want < 0;
}

// The problems of kinds 4, 5 and 1 that a line's text shows in its place,
// and what the grammar of the file's version says of it there.
std::vector<std::string> PlainProblems(EditorState& ed, CheckSession& s, int row, const std::string& text,
                                       check::RecordKind structure) {
  std::vector<std::string> out;
  const int previous = row > 1 ? LevelOf(ed.page.lines[row - 1]) : 1000;
  for (const check::Problem& p : check::CheckLineAlone(text, previous < 0 ? 1000 : previous, structure))
    out.push_back(p.message);
  const check::LineParts parts = check::ParseLine(WithoutMark(text));
  if (!parts.valid) return out;
  if (row < ed.page.lineCount && !IsFillerLine(ed.page.lines[row + 1])) {
    const int next = LevelOf(ed.page.lines[row + 1]);
    if (next >= 0 && !check::LevelMayFollow(next, parts.level)) out.push_back(check::LevelJumpMessage(next, parts.level));
  }
  std::vector<std::string> path;
  if (TagPath(ed, row, parts.level, path))
    for (const check::Problem& p : check::CheckLineGrammar(text, s.version, path)) out.push_back(p.message);
  if (parts.label.empty() && check::IsPointerValue(parts.value)) {
    const std::string pointer(parts.value);
    const check::LabelInfo info = LookUp(ed, s, pointer);
    std::string m = check::PointerProblem(parts.tag, pointer, check::ExpectedKind(parts.tag, parts.level),
                                          info.kind);
    if (!m.empty()) out.push_back(m);
  }
  return out;
}

// The label table follows an edited level-0 line.
void FollowLabel(CheckSession& s, const std::string& before, const std::string& after, int32_t record) {
  if (!s.ready) return;
  const check::LineParts b = check::ParseLine(WithoutMark(before)), a = check::ParseLine(WithoutMark(after));
  const bool wasLabel = b.valid && b.level == 0 && !b.label.empty();
  const bool isLabel = a.valid && a.level == 0 && !a.label.empty();
  if (wasLabel && (!isLabel || a.label != b.label)) check::SetLabel(s.labels, b.label, check::RecordKind::kNone, -1);
  if (isLabel) check::SetLabel(s.labels, a.label, check::RecordKindOfTag(a.tag), record);
}

void CheckWrittenLine(EditorState& ed, int row, const std::string& storedBefore, CheckSession& s) {
  if (row < 1 || row > kPageLines) return;
  const std::string before(WithoutMark(storedBefore));
  const std::string& after = ed.page.lines[row];
  if (after == before) return;
  FollowLabel(s, before, after, ed.page.recordNumbers[row]);
  const std::string head = StructureHead(ed);
  const check::LineParts headParts = check::ParseLine(head);
  const check::RecordKind structure =
      headParts.valid && !headParts.label.empty() ? check::RecordKindOfTag(headParts.tag) : check::RecordKind::kNone;
  const std::string self(headParts.valid ? headParts.label : std::string_view());

  const std::vector<std::string> then = PlainProblems(ed, s, row, before, structure);
  std::vector<std::string> now = PlainProblems(ed, s, row, after, structure);
  // A family link made or changed: its target must link back.
  const FamilyLink was = FamilyLinkOf(check::ParseLine(before), structure);
  const FamilyLink is = FamilyLinkOf(check::ParseLine(after), structure);
  const bool sameLink = was.is && is.is && was.target == is.target && was.child == is.child;
  if (now.empty() && is.is && !self.empty() && !sameLink) {
    const check::LabelInfo target = LookUp(ed, s, is.target);
    if (target.record >= 0 && !HasLinkBack(*ed.work, target.record, is, self)) now.push_back(OneWayMessage(is, self));
  }
  // A family link removed or changed: a target that linked back is now one-way.
  if (now.empty() && was.is && !self.empty() && !sameLink) {
    const check::LabelInfo target = LookUp(ed, s, was.target);
    bool stillLinked = false;
    for (int i = 1; i <= ed.page.lineCount && !stillLinked; ++i) {
      const FamilyLink other = FamilyLinkOf(check::ParseLine(WithoutMark(ed.page.lines[i])), structure);
      stillLinked = other.is && other.target == was.target && other.child == was.child;
    }
    if (!stillLinked && target.record >= 0 && HasLinkBack(*ed.work, target.record, was, self)) {
      FamilyLink reverse{true, !was.person, was.child, self};
      now.push_back(OneWayMessage(reverse, was.target));
    }
  }
  for (const std::string& m : now) {
    if (std::find(then.begin(), then.end(), m) == then.end()) {
      ShowMessage(ed, m);
      return;
    }
  }
}

}  // namespace

std::string LoadCheckMessage(uint64_t problems) {
  if (problems == 0) return "The check found no problems in the file.";
  return "The file has " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") + "; Alt-C lists " +
         (problems == 1 ? "it." : "them.");
}

void InstallCheckCommands(EditorState& ed) {
  Session s = std::make_shared<CheckSession>();
  ed.commands.checkDocument = [s](EditorState& e, int& row) { CheckDocument(e, row, *s); };
  ed.commands.checkImportBegin = [s] {
    s->importEnded = false;
    check::StartImportLineCheck(s->imported, true);
  };
  ed.commands.checkImportedRecord = [s](std::string_view text, int32_t record) {
    check::ImportLineCheckRecord(s->imported, text, record);
  };
  ed.commands.checkImportEnd = [s](bool imported) {
    // The worker ends the checks on its own; the editor shows meanwhile.
    if (imported) check::FinishImportLineCheck(s->imported, false);
    else check::DropImportLineCheck(s->imported);
    s->importEnded = imported;
  };
  ed.commands.checkAfterLoad = [s](EditorState& e, int&) {
    // The editor first: the check runs behind it.
    s->chosenRow = 1;
    s->ready = s->haveResult = s->haveList = false;
    s->behind = s->announce = false;
    s->result = check::CheckResult{};
    check::ReleaseCheck(s->labels);
    DropEnding(*s);
    s->dropped.clear();
    // The line checks of the import just made, when they are of these
    // files: settled once their worker has ended (SettleImport).
    s->importPending = s->importEnded;
    s->importUsable = false;
    s->importRecordsMatch = s->imported.records == store::LineRecordCount(*e.work);
    s->importEnded = false;
    s->importVersion = DocumentVersion(*e.work);
    if (!s->importPending) check::DropImportLineCheck(s->imported);
    if (ReadKeptResult(e, *s)) {
      // A resume with no change since the last full check: its line at once.
      s->haveResult = true;
      s->resultVersion = DocumentVersion(*e.work);
      e.message = LoadCheckMessage(Total(*s));
      return;
    }
    if (s->importPending) {
      // Begun once the import's worker has ended (CheckBehind).
      s->behind = true;
      s->behindVersion = s->importVersion;
    } else {
      BeginCheck(e, *s);
    }
    s->announce = true;
    e.ui->background = [s, &e] { return CheckBehind(e, *s); };
  };
  ed.commands.checkWrittenLine = [s](EditorState& e, int row, const std::string& before) {
    CheckWrittenLine(e, row, before, *s);
  };
}

}  // namespace editor
