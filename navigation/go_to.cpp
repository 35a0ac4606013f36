#include "navigation/go_to.h"

#include <algorithm>
#include <vector>

#include "navigation/index_lookup.h"
#include "navigation/messages.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/line_cache.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace navigation {
namespace {

constexpr int kLabelFieldWidth = 20;   // what the label field shows; longer labels scroll
constexpr int kLongestLabel = 78;      // "@" + label + "@" stays within a line's 80 characters
constexpr int kRecordsBetweenClockLooks = 256;  // a look at the clock costs next to nothing

}  // namespace

std::string OfferedLabel(std::string_view line) {
  size_t first = line.find('@');
  if (first == std::string_view::npos) return {};
  size_t second = line.find('@', first + 1);
  if (second == std::string_view::npos) return {};
  return std::string(line.substr(first + 1, second - first));
}

std::string ScanPattern(std::string_view label) {
  std::string pattern = "@";
  for (char ch : label)
    if (ch != ' ' && static_cast<uint8_t>(ch) != store::kFiller) pattern += ch;
  if (pattern.size() > size_t(store::kMaxLineText)) pattern.resize(store::kMaxLineText);
  return pattern;
}

bool HaltRequested(page::EditorState& ed, HaltPoll& poll) {
  ui::Ui& u = *ed.ui;
  const int64_t now = u.console->NowMs();
  if (now - poll.lastMs < poll.intervalMs) return false;
  poll.lastMs = now;
  ui::Key key;
  bool halt = false;
  while (!halt && ui::PollKey(u, key)) halt = key.code == ui::kEsc || key.code == ui::kMouseRight;
  return halt;
}

ScanOutcome ScanLevel0Lines(page::EditorState& ed, const std::string& pattern) {
  store::WorkFiles& w = *ed.work;
  page::ShowWorking(ed);
  ui::Present(*ed.ui);

  store::LineCache cache;
  const int64_t records = store::CachedRecordCount(w, cache);
  // The structure starts passed, the last 4000 of them (a ring).
  std::vector<int32_t> starts(page::kChainCapacity);
  int64_t passed = 0;
  HaltPoll poll;
  int32_t n = 0;
  int32_t found = -1;
  bool halted = false;
  for (int64_t step = 0; step < records; ++step) {
    int error = 0;
    const uint8_t* r = store::CachedLine(w, cache, n, error);
    if (!r) {
      if (error) ui::ReportIoError(ed.frame, error);
      break;
    }
    std::string_view text = store::RawText(r);
    if (text == "0 TRLR") break;
    const bool level0 = !text.empty() && text[0] == '0';
    if (level0 && text.find(pattern) != std::string_view::npos) {
      found = n;
      break;
    }
    // Where PgDn would have started a structure: a level-0 line or a page
    // section's first line.
    if (level0 || (!text.empty() && static_cast<uint8_t>(text[0]) == store::kPageBreak))
      starts[static_cast<size_t>(passed++ % page::kChainCapacity)] = n;
    if (step % kRecordsBetweenClockLooks == kRecordsBetweenClockLooks - 1 && HaltRequested(ed, poll)) {
      halted = true;
      break;
    }
    n = store::RawNext(r);
  }

  if (found >= 0) {
    page::ResetEditorState(ed);
    // The chain as if the user had paged from the head: the starts passed,
    // the oldest dropped beyond what the chain holds with the one found.
    const int64_t keep = std::min<int64_t>(passed, page::kChainCapacity - 1);
    for (int64_t i = passed - keep; i < passed; ++i)
      ed.chain.entries[static_cast<size_t>(++ed.chain.length)] =
          starts[static_cast<size_t>(i % page::kChainCapacity)];
    if (page::ReadStartRecord(ed, found) == 0) page::LoadStructure(ed, true);
    ed.lastGoToLabel = pattern;
    return ScanOutcome::kFound;
  }
  if (!halted) ShowNotice(ed, pattern + " not found. Press any key.");
  page::ReloadInPlace(ed);  // the chain was never touched
  return halted ? ScanOutcome::kHalted : ScanOutcome::kNotFound;
}

void GoToLabel(page::EditorState& ed, int row) {
  ui::Ui& u = *ed.ui;
  std::string answer;
  if (row >= 1 && row <= page::kPageLines && !page::IsFillerLine(ed.page.lines[static_cast<size_t>(row)]))
    answer = OfferedLabel(ed.page.lines[static_cast<size_t>(row)]);

  ui::InputOptions options;
  options.upperCase = true;
  options.upperCasePreset = true;
  options.replacePreset = true;
  options.maxLength = kLongestLabel;
  if (!ui::InputPrompt(u, 44, 19, kLabelFieldWidth, "GoTo structure @", answer, options)) return;
  // The prompt shows the leading "@" already; one typed again is dropped.
  answer.erase(0, std::min(answer.find_first_not_of('@'), answer.size()));
  if (answer.empty()) return;  // nothing asked for
  if (answer.find('@') == std::string::npos) answer += '@';
  ed.lastGoToLabel = answer;

  // Persons and families by their index, whatever their label's shape.
  if (const int32_t record = FindIndexedRecord(*ed.work, answer); record >= 0 && LoadIndexedRecord(ed, record)) return;
  // A placeholder a template left ("F???@") names no structure.
  if (answer.find('?') != std::string::npos) return;

  const std::string pattern = ScanPattern(answer);
  std::string choice = "q";
  ui::InputOptions choiceOptions;
  choiceOptions.replacePreset = true;
  if (!ui::InputPrompt(u, 14, 21, 1, pattern + " not in index. Enter: (s)earch (q)uit", choice, choiceOptions))
    return;
  if (choice == "q" || choice == "Q") return;
  ScanLevel0Lines(ed, pattern);
}

}  // namespace navigation
