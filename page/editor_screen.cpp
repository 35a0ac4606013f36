// The editor screen: the file line, the hint, the counters, the key bars,
// the "Working..." notice and the Alt key bar.
#include <string>

#include "page/editor_screen.h"

#include "store/line_model.h"
#include "store/file_layer.h"
#include "ui/frame.h"
#include "ui/screen.h"

namespace page {
namespace {

constexpr int kCharsetRoom = 16;  // columns for the set's name left of the date

constexpr int64_t kFreeSpaceMs = 1000;  // the longest a redraw shows a figure read before

int64_t ReadFreeBytes(EditorState& ed) {
  if (ed.services.freeBytes) return ed.services.freeBytes();
  int64_t bytes = 0;
  if (!ed.work || !ed.work->files || ed.work->files->FreeBytes(".", bytes) != 0) return 0;
  return bytes;
}

int64_t ClockMs(const EditorState& ed) { return ed.ui && ed.ui->console ? ed.ui->console->NowMs() : 0; }

void ReadFreeSpace(EditorState& ed, int64_t now) {
  EditorState::FreeSpace& f = ed.freeSpace;
  f.bytes = ReadFreeBytes(ed);
  f.readAtMs = now;
  f.writes = ed.work ? ed.work->lineWrites : 0;
  f.known = true;
}

// The figure a redraw shows: read again once it is a second old, so that a
// key's redraw makes no system call for it.
int64_t FreeBytes(EditorState& ed) {
  const int64_t now = ClockMs(ed);
  if (!ed.freeSpace.known || now - ed.freeSpace.readAtMs >= kFreeSpaceMs || now < ed.freeSpace.readAtMs)
    ReadFreeSpace(ed, now);
  return ed.freeSpace.bytes;
}

}  // namespace

std::string GoToLabelFrom(const std::string& line) {
  size_t at = line.find('@');
  if (at == std::string::npos) return {};
  std::string rest = line.substr(at + 1);
  size_t close = rest.find('@');
  if (close == std::string::npos) return {};
  return rest.substr(0, close + 1);
}

namespace {

// The tag of a line "level tag ..." or "level @label@ tag ...".
std::string_view TagOf(std::string_view line) {
  size_t at = line.find(' ');
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + 1);
  if (rest.starts_with('@')) {
    const size_t close = rest.find("@ ", 1);
    if (close == std::string_view::npos) return {};
    rest = rest.substr(close + 2);
  }
  return rest.substr(0, rest.find(' '));
}

// A marked line points at a family: by its tag (FAMC, FAMS), whatever the
// label; a pointer of a person's tag never; any other line by its "@F".
bool PointsAtFamily(const std::string& line) {
  const std::string_view tag = TagOf(line);
  if (tag == "FAMC" || tag == "FAMS") return line.find('@') != std::string::npos;
  if (tag == "HUSB" || tag == "WIFE" || tag == "CHIL" || tag == "ASSO" || tag == "ALIA") return false;
  return line.find("@F") != std::string::npos;
}

}  // namespace

int FamilyKeyBarLine(const EditorState& ed) {
  const int mark = ed.crossReferenceMark;
  if (mark >= 1 && mark <= kPageLines && PointsAtFamily(ed.page.lines[mark])) return mark;
  // The structure is a family by its tag: "0 @F1@ FAM", "0 @33076125@ FAM".
  if (store::IndexEntryKind(ed.page.lines[1]) == store::IndexKind::kFamily) return 1;
  return 0;
}

void DrawEditorScreen(EditorState& ed) {
  ui::Screen& s = ed.ui->screen;
  const ui::FrameState& frame = *ed.frame;
  std::string fileLine = "Editing: " + frame.currentFileName;
  ui::WriteText(s, 1, 2, ui::kYellow, ui::kBlue, ui::FitText(fileLine, ui::kScreenCols));
  // The document's character set, on the bottom frame left of the date
  // (the file line's end belongs to the clock).
  ui::WriteText(s, 4, frame.DateRow(), ui::kBlack, ui::kLightGrey,
                "[ " + ui::FitText(frame.documentCharsetName, kCharsetRoom) + " ]");
  ui::WriteText(s, 1, 3, ui::kYellow, ui::kBlack, std::string(ui::kScreenCols, ' '));
  ui::WriteCentred(s, 3, ui::kYellow, ui::kBlack, kEditorHint);
  ui::ShowCounters(*ed.ui, frame, ed.work ? ed.work->personCount : 0, ed.work ? ed.work->familyCount : 0,
                   FreeBytes(ed));
  const int familyLine = FamilyKeyBarLine(ed);
  // The family the key bar offers is the one the family report takes.
  if (familyLine) ed.reportFamilyLabel = GoToLabelFrom(ed.page.lines[familyLine]);
  ui::WriteText(s, 2, frame.MessageRow(), ui::kYellow, ui::kBlack, familyLine ? kFamilyKeyBar : kNormalKeyBar);
  if (!ed.message.empty()) {
    ui::ClearMessageLine(*ed.ui, frame);
    ui::WriteText(s, 2, frame.MessageRow(), ui::kYellow, ui::kBlack, ed.message.substr(0, ui::kScreenCols - 2));
    ed.message.clear();
  }
  ed.altBarFlag = false;
  ed.altBarByHold = false;
  ed.altBarByKey = false;
}

void ShowWorking(EditorState& ed) {
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kBlack, ui::kYellow, "Working...");
  ui::Present(*ed.ui);
}

void ShowAltKeyBar(EditorState& ed) {
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, kAltKeyBar);
  ed.altBarFlag = true;
}

// The idle routine cannot wait for Alt to be released (the key reader calls
// it between reads), so it shows the bar on the first call that sees Alt
// held and puts the key bar back on the first call that sees it released.
void EditorFreeSpaceIdle(EditorState& ed) {
  EditorState::FreeSpace& f = ed.freeSpace;
  if (!f.known) return;
  const int64_t now = ClockMs(ed);
  if (now - f.readAtMs < kFreeSpaceMs && now >= f.readAtMs && f.writes == (ed.work ? ed.work->lineWrites : 0)) return;
  ReadFreeSpace(ed, now);
}

void AltBarIdle(EditorState& ed) {
  ui::ShowClock(*ed.ui, *ed.frame);
  const bool held = ed.ui->console && ed.ui->console->AltHeld();
  if (held && !ed.altBarFlag) {
    ShowAltKeyBar(ed);
    ed.altBarByHold = true;
  } else if (!held && ed.altBarByHold) {
    DrawEditorScreen(ed);
  }
}

}  // namespace page
