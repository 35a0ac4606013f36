#include "navigation/search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "navigation/go_to.h"
#include "navigation/messages.h"
#include "navigation/replace.h"
#include "navigation/search_walk.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/journal.h"
#include "store/line_cache.h"
#include "store/line_model.h"
#include "store/subtree.h"
#include "text/codec.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/widget_parts.h"
#include "ui/widgets.h"

namespace navigation {
namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kLongestReplacement = 78;  // as long as a search text may usefully be
// Structures hold at most 95 lines, so a few thousand lines pass between
// two looks at the clock: well under a millisecond.
constexpr int kStructuresBetweenClockLooks = 16;


// The level text as the line model splits it (the first two characters
// without blanks, or the page-break mark alone), in a buffer of its own.
struct Level {
  char bytes[2] = {};
  size_t size = 0;
  explicit Level(std::string_view text) {
    for (size_t i = 0; i < 2 && i < text.size(); ++i)
      if (text[i] != ' ') bytes[size++] = text[i];
    if (size > 0 && static_cast<uint8_t>(bytes[0]) == store::kPageBreak) size = 1;
  }
  Level() = default;
  std::string_view view() const { return {bytes, size}; }
};



// The pattern test of one line.
struct Matcher {
  std::string pattern;
  bool ignoreCase = false;
  const text::Codec* codec = nullptr;
  bool asciiPattern = true;
  std::string foldedPattern;  // ASCII pattern, lower case
  char firstLower = 0, firstUpper = 0;

  static bool PlainAscii(std::string_view s) {
    unsigned char any = 0;
    for (char ch : s) any |= static_cast<unsigned char>(ch);
    return (any & 0x80) == 0;
  }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  void Set(std::string p, bool fold, const text::Codec& c) {
    pattern = std::move(p);
    ignoreCase = fold;
    codec = &c;
    asciiPattern = PlainAscii(pattern);
    for (char ch : pattern)
      if (static_cast<uint8_t>(ch) < 32) asciiPattern = false;  // control bytes: the codec decides
    foldedPattern = pattern;
    for (char& ch : foldedPattern) ch = Lower(ch);
    if (!pattern.empty()) {
      firstLower = Lower(pattern[0]);
      firstUpper = Upper(pattern[0]);
    }
  }

  // No byte over 127: every byte is a whole character (eight at a time).
  static bool AllAscii(std::string_view text) {
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      any |= word;
    }
    for (; i < text.size(); ++i) any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ull) == 0;
  }

  // Bytes 32..127 only (eight at a time): ASCII, and no page-break mark.
  static bool Printable(std::string_view text) {
    constexpr uint64_t kHigh = 0x8080808080808080ull, kBlank = 0x2020202020202020ull;
    uint64_t bad = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      bad |= word | ((word - kBlank) & ~word);  // a high bit, or a byte below 32
    }
    for (; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 32 || c > 127) return false;
    }
    return (bad & kHigh) == 0;
  }

  // Find for a text that Printable accepted.
  size_t FindPrintable(std::string_view text) const {
    if (pattern.empty()) return std::string_view::npos;
    if (!asciiPattern) return text::FindText(*codec, text, pattern, 0, ignoreCase, nullptr);
    return ignoreCase ? FoldedFind(text) : text.find(pattern);
  }

  // A case-blind search of the ASCII pattern in ASCII text. The places of
  // the first letter are found eight bytes at a time: a byte with the
  // lower-case bit set equals the first letter in lower case exactly when
  // it is that letter in either case (for a first character that is no
  // letter, the byte itself is compared).
  size_t FoldedFind(std::string_view text) const {
    const size_t m = foldedPattern.size();
    if (text.size() < m) return std::string_view::npos;
    const char* t = text.data();
    const size_t last = text.size() - m;  // the last place a match can begin
    const bool letter = firstLower != firstUpper;
    const uint64_t fold = letter ? 0x2020202020202020ull : 0;
    const uint64_t wanted = 0x0101010101010101ull * static_cast<unsigned char>(firstLower);
    auto matchesAt = [&](size_t j) {
      if ((t[j] | (letter ? 0x20 : 0)) != firstLower) return false;
      size_t k = 1;
      while (k < m && Lower(t[j + k]) == foldedPattern[k]) ++k;
      return k == m;
    };
    size_t j = 0;
    for (; j + 8 <= last + 1; j += 8) {
      uint64_t word;
      std::memcpy(&word, t + j, 8);
      const uint64_t x = (word | fold) ^ wanted;  // a zero byte where the first letter may be
      if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) continue;
      for (size_t i = j; i < j + 8; ++i)
        if (matchesAt(i)) return i;
    }
    for (; j <= last; ++j)
      if (matchesAt(j)) return j;
    return std::string_view::npos;
  }

  // Where the pattern begins in `text` and how many bytes of it match.
  size_t Find(std::string_view text, size_t& length) const {
    length = 0;
    if (pattern.empty()) return std::string_view::npos;
    if (asciiPattern && AllAscii(text)) {
      // Plain ASCII on both sides: bytes are characters, and folding is
      // that of a..z.
      const size_t at = ignoreCase ? FoldedFind(text) : text.find(pattern);
      if (at != std::string_view::npos) length = pattern.size();
      return at;
    }
    return text::FindText(*codec, text, pattern, 0, ignoreCase, &length);
  }
};

// What a structure holds, found in place without building its lines: its
// first line, where the next one begins, and whether a line from `row` on
// matches. It cuts the structure exactly as Walk::Read (and the loader)
// do. The header always counts as a possible hit: its source lines are
// tested as the page shows them, which Read works out.
struct QuickLook {
  bool empty = true;    // nothing to load: the trailer, or the chain ended
  bool maybeHit = false;
  int32_t next = -1;
  bool last = true;
};

QuickLook QuickScan(Walk& walk, int32_t start, int row, const Matcher& matcher) {
  QuickLook q;
  const uint8_t* r = walk.Line(start);
  if (!r) return q;
  const int64_t records = store::CachedRecordCount(walk.w, walk.cache);
  int32_t onPage[page::kPageLines];
  int32_t highest = -1;
  int lines = 0;
  Level level;
  int32_t number = start;
  for (;;) {
    std::string_view text = store::RawText(r);
    if (text == "0 TRLR") return q;
    const Level lineLevel(text);
    if (lines == 0) {
      level = lineLevel;
      q.empty = false;
      if (text == "0 HEAD") q.maybeHit = true;
    } else if (store::endsStructure(level.view(), lineLevel.view()) || lines >= page::kPageLines) {
      q.next = number;
      q.last = false;
      return q;
    }
    onPage[lines++] = number;
    if (!q.maybeHit && lines >= row) {
      size_t length = 0;
      if (Matcher::Printable(text)) {
        q.maybeHit = matcher.FindPrintable(text) != std::string_view::npos;
      } else {
        const bool marked = store::HasMark(text);
        q.maybeHit = matcher.Find(marked ? std::string_view(store::PageRowText(text)) : text, length) != std::string_view::npos;
      }
    }
    if (--walk.budget < 0) return q;
    const int32_t link = store::RawNext(r);
    if (link < 0 || link >= records) return q;
    // A cycle: the link leads back onto a line of this structure (past the
    // highest record on it, it cannot).
    highest = std::max(highest, number);
    if (link <= highest)
      for (int i = 0; i < lines; ++i)
        if (onPage[i] == link) return q;
    r = walk.Line(link);
    if (!r) return q;
    number = link;
  }
}

// The display of a hit: the structure on the page, the window with the
// hit's page line. Returns the window row, 0 when the line cannot be shown.
int ShowHitWindow(page::EditorState& ed, const WalkStructure& s, int pageLine) {
  if (pageLine < 1 || pageLine > page::kPageLines) return 0;
  const int window = (pageLine - 1) / page::kScreenLines + 1;
  if (ed.page.startRecord != s.start || ed.page.screenNumber > window) {
    if (page::ReadStartRecord(ed, s.start) != 0) return 0;
    page::FillPage(ed);
    page::LoadStructure(ed, true);
  }
  while (ed.page.screenNumber < window && !page::IsFillerLine(ed.page.lines[page::kScreenLines + 1]))
    page::NextScreen(ed);
  if (ed.page.screenNumber != window) return 0;
  return (pageLine - 1) % page::kScreenLines + 1;
}

// Columns a page line takes on the screen.
int ShownWidth(const page::EditorState& ed, const std::string& line) {
  int width = 0;
  for (char32_t c : text::Decode(ed.frame->documentCodec, line)) width += text::CharWidth(c);
  return width;
}

// "Replace? " beside the marked hit. Returns false on ESC.
bool AskReplace(page::EditorState& ed, int windowRow, bool& yes) {
  ui::Ui& u = *ed.ui;
  ui::ClearMessageLine(u, *ed.frame);
  ui::RefreshFields(u, ed.form);
  const int col = std::min(ShownWidth(ed, ed.page.lines[static_cast<size_t>(windowRow)]) + 2, ui::kScreenCols - 2);
  ui::WriteText(u.screen, col, windowRow + 3, ui::kBlack, ui::kYellow, "<-");
  yes = true;
  bool answered = ui::YesNoPrompt(u, 1, windowRow >= 10 ? 7 : 21, "Replace? ", yes);
  ui::RefreshFields(u, ed.form);
  return answered;
}


// Appends structure starts to the chain, the oldest dropped past 4000.
void AppendStarts(page::EditorState& ed, const std::vector<int32_t>& starts) {
  page::Chain& chain = ed.chain;
  for (int32_t s : starts) {
    if (chain.length >= page::kChainCapacity) {
      std::copy(chain.entries.begin() + 2, chain.entries.end(), chain.entries.begin() + 1);
      chain.length = page::kChainCapacity - 1;
    }
    chain.entries[static_cast<size_t>(++chain.length)] = s;
  }
}

// Between structures: the progress line (the structure at `start`, at
// most every kProgressIntervalMs) and a look at the halt keys. Returns true
// when the user halts the search at "Halt Search? ".
bool HaltBetweenStructures(page::EditorState& ed, Walk& walk, int32_t start, HaltPoll& poll, int64_t& lastProgress) {
  ui::Ui& u = *ed.ui;
  const int64_t now = u.console->NowMs();
  if (now - lastProgress >= kProgressIntervalMs) {
    lastProgress = now;
    int error = 0;
    if (const uint8_t* r = store::CachedLine(walk.w, walk.cache, start, error))
      ui::ShowProgressLine(u, *ed.frame, store::PageRowText(store::RawText(r)));
    ui::Present(u);
  }
  if (!HaltRequested(ed, poll)) return false;
  bool halt = true;
  if (!ui::YesNoPrompt(u, 20, 15, "Halt Search? ", halt) || halt) return true;
  page::ShowWorking(ed);
  return false;
}

// The follow-up of a deletion: the deleted lines are gone from the
// structure at hand (`shift` counts the page lines lost above the next
// one), the line that took a deleted page-break mark shows it, whatever
// named a deleted section start names its successor, and the walk goes on
// after the deleted lines.
void FollowDeletedRecords(page::EditorState& ed, Walk& walk, const Change& change, WalkStructure& s, int& shift,
                          int32_t& rememberedStart, page::Chain& rememberedChain, std::vector<int32_t>& passed) {
  auto deleted = [&](int32_t n) {
    return std::find(change.deleted.begin(), change.deleted.end(), n) != change.deleted.end();
  };
  for (WalkLine& l : s.lines) {
    if (deleted(l.record)) {
      if (!l.gone) --shift;
      l.gone = true;
    } else if (l.record == change.markTakenBy) {
      int error2 = 0;
      if (const uint8_t* r = store::CachedLine(walk.w, walk.cache, l.record, error2)) {
        l.marked = true;
        l.text = store::PageRowText(store::RawText(r));
      }
    }
  }
  if (change.heldMark) {
    // A deleted line started a page section: whatever named it (the
    // page, the chain, the position to put back) names the line that
    // took its mark, or else the section that now ends before it.
    const int32_t instead = change.markTakenBy >= 0 ? change.markTakenBy : change.sectionBefore;
    auto rename = [&](int32_t& n) {
      if (instead >= 0 && deleted(n)) n = instead;
    };
    rename(rememberedStart);
    rename(ed.page.startRecord);
    for (int k = 1; k <= ed.chain.length; ++k) rename(ed.chain.entries[size_t(k)]);
    for (int k = 1; k <= rememberedChain.length; ++k) rename(rememberedChain.entries[size_t(k)]);
    for (int32_t& p : passed) rename(p);
    if (deleted(s.start) && change.markTakenBy >= 0) s.start = change.markTakenBy;
  }
  if (std::find(change.deleted.begin(), change.deleted.end(), s.next) != change.deleted.end()) {
    s.next = change.firstKept;
    s.last = s.next < 0;
  }
}

}  // namespace

const uint8_t* Walk::Line(int32_t n) {
  int error = 0;
  const uint8_t* r = store::CachedLine(w, cache, n, error);
  if (!r && error) {
    ui::ReportIoError(ed.frame, error);
    readError = true;
  }
  return r;
}

// The structure that begins at `start` (the rules of LoadStructure). The
// lines of the structure read before are filled again, so that a walk over
// many structures keeps the room their texts took.
void Walk::Read(int32_t start, WalkStructure& s) {
  size_t used = 0;
  s.start = start;
  s.next = -1;
  s.last = true;
  const uint8_t* r = Line(start);
  std::string_view stored = r ? store::RawText(r) : std::string_view();
  bool header = false;  // the structure is the header
  std::string adjusted;  // a line of the header, as the page shows it
  int32_t number = start;
  Level level;
  std::string lastLevel1;
  const int64_t records = store::CachedRecordCount(w, cache);
  while (r) {
    if (stored == "0 TRLR") break;
    const Level lineLevel(stored);
    if (used == 0) {
      level = lineLevel;
    } else if (store::endsStructure(level.view(), lineLevel.view()) || used >= size_t(page::kPageLines)) {
      s.next = number;
      s.last = false;
      break;
    }
    if (used == s.lines.size()) s.lines.emplace_back();
    WalkLine& line = s.lines[used++];
    line.record = number;
    line.marked = store::IsMarked(stored);
    line.gone = false;
    if (store::HasMark(stored)) line.text = store::PageRowText(stored);
    else line.text.assign(stored.substr(0, store::kMaxLineText));
    if (used == 1) header = line.text == "0 HEAD";
    if (header && lineLevel.view() == "1") lastLevel1 = line.text;
    if (--budget < 0) break;
    const int32_t link = store::RawNext(r);
    if (link < 0 || link >= records) break;
    bool cycle = false;
    for (size_t k = 0; k < used && !cycle; ++k) cycle = s.lines[k].record == link;
    if (cycle) break;
    r = Line(link);
    if (!r) break;
    number = link;
    stored = store::RawText(r);
    if (header) {
      adjusted = page::AdjustHeaderLine(std::string(stored), lastLevel1);
      stored = adjusted;
    }
  }
  s.lines.resize(used);
}

std::string ChangesMessage(int64_t changes, int64_t refused) {
  std::string text = std::to_string(changes) + " changes made";
  if (refused > 0) text += ", " + std::to_string(refused) + " left as it was";
  return text + ". Press any key.";
}

SearchOutcome SearchAndReplace(page::EditorState& ed, SearchMode mode, int32_t startRecord, int startRow) {
  ui::Ui& u = *ed.ui;
  page::SearchSettings& settings = ed.search;
  SearchOutcome out;

  // The pattern; in Replace mode a final "*" asks for line deletion.
  std::string pattern = settings.searchText;
  bool deletion = false;
  if (mode == SearchMode::kReplace && !pattern.empty() && pattern.back() == '*') {
    pattern.pop_back();
    deletion = true;
  }
  Matcher matcher;
  matcher.Set(pattern, settings.ignoreCase, ed.frame->documentCodec);
  const std::string shownPattern = settings.ignoreCase ? ui::UpperAscii(pattern) : pattern;
  ed.searchPattern = shownPattern;
  if (mode == SearchMode::kFind) ed.mode = page::EditorMode::kSearch;
  const bool global = mode == SearchMode::kReplace && ed.globalReplace;
  // The whole of a global replace is one step of the undo history.
  if (global) store::DescribeGroup(*ed.work, "global replace");

  // The position to put back when nothing is found.
  int32_t rememberedStart = ed.page.startRecord;
  page::Chain rememberedChain = ed.chain;

  page::ShowWorking(ed);
  ui::Present(u);
  HaltPoll poll;
  int64_t lastProgress = INT64_MIN / 2;
  int64_t structuresPassed = -1;
  std::vector<int32_t> passed;  // structures a non-global Replace walked past

  auto putBack = [&] {
    ed.globalReplace = false;
    ed.chain = rememberedChain;
    if (rememberedStart != page::kNoRecord && page::ReadStartRecord(ed, rememberedStart) == 0) {
      page::FillPage(ed);
      page::LoadStructure(ed, false);
    }
    out.resultRow = 1;
  };
  // The structure s on the page: a navigation load (which the modes keep
  // out of the chain where they must).
  auto showStructure = [&](int32_t structureStart) {
    if (!global && mode == SearchMode::kReplace) AppendStarts(ed, passed);
    passed.clear();
    if (page::ReadStartRecord(ed, structureStart) == 0) {
      page::FillPage(ed);
      page::LoadStructure(ed, true);
    }
  };

  Walk walk(ed);
  WalkStructure s;
  int32_t start = startRecord;
  int row = std::max(startRow, 1);
  // A global replace of a common text finds a hit in structure after
  // structure: after a structure with a hit the next one is read at once,
  // without the quick look first.
  bool readAtOnce = false;
  for (bool firstStructure = true;; firstStructure = false) {
    QuickLook look;
    if (readAtOnce) {
      walk.Read(start, s);
      look.empty = s.lines.empty();
      look.maybeHit = true;
      look.next = s.next;
      look.last = s.last;
    } else {
      look = QuickScan(walk, start, row, matcher);
    }
    if (look.empty) break;  // the trailer, or the chain ended

    // Between structures (a look at the clock every few of them): the
    // progress, and ESC.
    if (!firstStructure && ++structuresPassed % kStructuresBetweenClockLooks == 0 &&
        HaltBetweenStructures(ed, walk, start, poll, lastProgress)) {
      showStructure(start);
      page::MakeShownStructureTop(ed);
      out.ending = SearchEnding::kHalted;
      out.resultRow = 1;
      return out;
    }

    if (!look.maybeHit) {
      // Nothing here: on to the next structure without building its lines.
      if (!global && mode == SearchMode::kReplace && !(firstStructure && start == page::ChainTop(ed)))
        passed.push_back(start);
      row = 1;
      if (look.last || walk.readError) break;
      start = look.next;
      continue;
    }
    if (!readAtOnce) {
      // The quick look has counted these lines already: Read gets room for
      // the one structure.
      const int64_t budget = walk.budget;
      walk.budget = page::kPageLines + 1;
      walk.Read(start, s);
      walk.budget = budget;
    }
    readAtOnce = false;

    int shift = 0;  // page lines added (+) or deleted (-) above the line at hand
    for (int i = row; i <= static_cast<int>(s.lines.size()); ++i) {
      WalkLine& line = s.lines[static_cast<size_t>(i - 1)];
      if (line.gone) continue;
      size_t length = 0;
      const size_t at = matcher.Find(line.text, length);
      if (at == std::string::npos) continue;
      readAtOnce = global;

      if (mode == SearchMode::kFind) {
        showStructure(s.start);
        out.ending = SearchEnding::kHit;
        out.resultRow = i;
        return out;
      }
      // Replace.
      const int pageLine = i + shift;
      int windowRow = 0;
      if (!global || settings.askFirst) {
        if (!global) {
          // Every structure walked past, then the one with the hit, as PgDn
          // would have left the chain.
          AppendStarts(ed, passed);
          passed.clear();
        }
        windowRow = ShowHitWindow(ed, s, pageLine);
        if (!global && page::ChainTop(ed) != s.start) page::RecordInChain(ed, s.start);
        if (windowRow == 0) continue;  // beyond what the page can show: left alone
      }
      bool yes = true;
      if (settings.askFirst && !AskReplace(ed, windowRow, yes)) {
        out.ending = SearchEnding::kCancelled;
        out.resultRow = windowRow;
        return out;
      }
      ChangeResult result = ChangeResult::kRefused;
      Change change;
      int error = 0;
      if (yes) {
        result = EditHit(walk, line, deletion, at, length, settings.replacementText, change, error);
        if (result == ChangeResult::kError) {
          ui::ReportIoError(ed.frame, error);
          putBack();
          out.ending = SearchEnding::kFailed;
          return out;
        }
        if (result == ChangeResult::kWritten) ++out.changes;
        if (result == ChangeResult::kRefused) ++out.refused;
        if (result == ChangeResult::kWritten && !change.deleted.empty())
          FollowDeletedRecords(ed, walk, change, s, shift, rememberedStart, rememberedChain, passed);
        shift += change.inserted;
      }
      if (!global) {
        settings.lastReplaceHit = line.record;
        if (result == ChangeResult::kWritten) {
          // Show the line as it now is.
          page::ReloadInPlace(ed);
          windowRow = ShowHitWindow(ed, s, deletion ? std::max(1, pageLine - 1) : pageLine);
        }
        out.ending = SearchEnding::kHit;
        out.resultRow = std::max(windowRow, 1);
        return out;
      }
      if (settings.askFirst) page::ShowWorking(ed);
    }
    // The structure on display when the search began is the chain's top already.
    if (!global && mode == SearchMode::kReplace && !(firstStructure && s.start == page::ChainTop(ed)))
      passed.push_back(s.start);
    row = 1;
    if (s.last || walk.readError) break;
    start = s.next;
  }

  if (global) {
    // The changes are made once the journal has them: committed before the
    // message says so, so that a hang-up at the message keeps them. A
    // commit that failed made nothing, and says so instead.
    bool committed = true;
    if (store::GroupOpen(walk.w)) {
      const int error = store::CommitOpenGroup(walk.w, {rememberedStart, page::kNoRecord}, &committed);
      if (error) ui::ReportIoError(ed.frame, error);
    }
    if (committed) ShowNotice(ed, ChangesMessage(out.changes, out.refused));
  } else {
    ShowNotice(ed, (shownPattern.empty() ? settings.searchText : shownPattern) + " not found. Press any key.");
  }
  putBack();
  out.ending = SearchEnding::kNotFound;
  return out;
}

void SearchCommand(page::EditorState& ed, int& row, bool fromHead) {
  ui::Ui& u = *ed.ui;
  page::SearchSettings& settings = ed.search;
  ed.globalReplace = false;
  auto finish = [&] {
    ui::RefreshFields(u, ed.form);
    page::DrawEditorScreen(ed);
    ed.globalReplace = false;
  };

  SearchMode mode = SearchMode::kFind;
  {
    ui::ScopedPopUp box(u, 1, 20, 22, 22, ui::kYellow, ui::kBlack, ui::kFrameSingle);
    int choice = 1;
    const int key = ui::WordChooser(u, 2, 21, "Choose: ", "Find Replace", choice);
    if (key == ui::kEsc || key == ui::kMouseRight) return finish();
    if (choice == 2) mode = SearchMode::kReplace;
  }
  ui::InputOptions text;
  text.replacePreset = true;
  text.codec = &ed.frame->documentCodec;  // the texts are typed in the document's characters
  if (!ui::InputPrompt(u, 1, 19, 66, "Search For: ", settings.searchText, text)) return finish();
  if (!ui::YesNoPrompt(u, 1, 21, "Ignore case? ", settings.ignoreCase)) return finish();
  if (mode == SearchMode::kReplace) {
    ui::InputOptions replacement = text;
    replacement.maxLength = kLongestReplacement;  // the field scrolls
    if (!ui::InputPrompt(u, 1, 19, 64, "Replace with: ", settings.replacementText, replacement)) return finish();
    if (!ui::YesNoPrompt(u, 1, 21, "Ask 1st? ", settings.askFirst)) return finish();
    bool global = false;
    if (!ui::YesNoPrompt(u, 1, 21, " Global? ", global)) return finish();
    ed.globalReplace = global;
  }
  if (settings.searchText.empty()) return finish();

  const page::StructurePage& page = ed.page;
  const int screenOffset = (page.screenNumber - 1) * page::kScreenLines;
  int32_t startRecord = page.startRecord == page::kNoRecord ? 0 : page.startRecord;
  int startRow = 0;
  if (mode == SearchMode::kFind) {
    startRow = fromHead ? row + 1 : screenOffset + row + 1;
    if (fromHead) startRecord = 0;
  } else {
    startRow = screenOffset + row;
    // A Replace that is not global goes on below the line it changed last.
    const int32_t cursorRecord = row >= 1 && row <= page::kPageLines ? page.recordNumbers[static_cast<size_t>(row)] : -1;
    if (!ed.globalReplace && cursorRecord != page::kNoRecord && cursorRecord == settings.lastReplaceHit) ++startRow;
  }

  SearchOutcome outcome = SearchAndReplace(ed, mode, startRecord, startRow);
  int resultRow = outcome.resultRow;
  if (mode == SearchMode::kFind) ed.mode = page::EditorMode::kNormal;
  // The structure the search leaves on screen is the chain's top (a global
  // replace asked or halted on a structure it loaded without the chain).
  if (outcome.ending != SearchEnding::kNotFound && outcome.ending != SearchEnding::kFailed)
    page::MakeShownStructureTop(ed);
  if (mode == SearchMode::kFind) {
    while (resultRow > page::kScreenLines) {
      page::NextScreen(ed);
      resultRow -= page::kScreenLines;
    }
  }
  row = std::clamp(resultRow, 1, page::kScreenLines);
  finish();
}

}  // namespace navigation
