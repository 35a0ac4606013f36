/*
 * Shows pick lists of persons, families and the structures on the chain, and loads the one the
 * user picks. For the index lists, BuildIndexListPage and SearchNames read entries, drop those the
 * work file contradicts, and return row texts with the matching records, so that a row number
 * leads back to its entry. The row texts come from SummarizePerson, which walks the lines of one
 * structure. ShowIndexList pages by index entry number and keeps a stack of page starts for going
 * back, while ShowChainList pages through chain.listPage. Both hold a ListScreen, so the editor is
 * redrawn after any load, on whichever return they take.
 */
#include "navigation/lists.h"

#include "navigation/index_lookup.h"
#include "navigation/messages.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/file_layer.h"
#include "store/label_index.h"
#include "store/line_cache.h"
#include "store/line_model.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace navigation {
namespace {

using page::EditorState;

constexpr int kListWidth = 80;
constexpr int kLongestNameSearch = 40;

// Drops every page-break byte, wherever it stands. On the first line of a page section that byte
// comes before the level digit, so tests such as text[0] == '0' or HasTag would miss the line if
// it stayed.
std::string WithoutPageBreak(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (static_cast<uint8_t>(c) != store::kPageBreak) out += c;
  return out;
}

store::RecordFile& IndexFile(store::WorkFiles& w, IndexKind kind) {
  return kind == IndexKind::kPersons ? w.idx : w.fdx;
}

// The row number alone does not tell a choice from a cancel, because the callers preset chosenRow
// before the list runs; the exit key decides.
bool Chose(const ui::PickListState& state) {
  return state.exitKey.code == ui::kEnter || state.exitKey.code == ui::kMouseLeft;
}

// The screen the list covers, kept in the lists' own slot (messages and
// lookups use slot 1 meanwhile) and put back when the list is done, with
// the fields refreshed from the page and the editor's rows drawn again.
struct ListScreen {
  EditorState& ed;
  explicit ListScreen(EditorState& e) : ed(e) { ui::SaveScreen(*ed.ui, ui::kSlotLists); }
  // Runs after the return expression of the list has been evaluated, so a structure loaded there
  // is already in the page when the fields are refreshed and the rows drawn. The saved screen goes
  // back first, or it would cover the new rows.
  ~ListScreen() {
    ui::RestoreScreen(*ed.ui, ui::kSlotLists);
    ui::ReleaseSlot(*ed.ui, ui::kSlotLists);
    if (!ed.form.fields.empty()) ui::RefreshFields(*ed.ui, ed.form);
    page::DrawEditorScreen(ed);
  }
};

constexpr int kStructureLinesRead = 95;  // a list reads at most a section's lines of a structure

// The year of a date value: its last run of three or four digits ("" when none).
std::string YearOf(std::string_view date) {
  // "12 MAR 1850" gives "1850", as the run "12" is too short; "BET 1850 AND 1860" gives "1860", as
  // a later run replaces an earlier one; "1850/51" stays "1850".
  std::string year;
  for (size_t i = 0; i < date.size();) {
    size_t j = i;
    while (j < date.size() && date[j] >= '0' && date[j] <= '9') ++j;
    if (j - i >= 3 && j - i <= 4) year = std::string(date.substr(i, j - i));
    // A run is skipped whole, so five digits never yield a year from their tail; a character that
    // is no digit moves on by one.
    i = j > i ? j : i + 1;
  }
  return year;
}

// The value of a line "1 TAG value" (after the tag), or "".
std::string_view ValueAfterTag(std::string_view line) {
  // In "1 NAME John /Smith/" the blanks are at 1 and 6, so the value starts at 7. The result is a
  // view into the caller's line and lives no longer than it.
  const size_t level = line.find(' ');
  if (level == std::string_view::npos) return {};
  const size_t tag = line.find(' ', level + 1);
  return tag == std::string_view::npos ? std::string_view() : line.substr(tag + 1);
}

bool HasTag(std::string_view line, std::string_view levelAndTag) {
  // The character after the tag must be a blank or the end of the line, so that "1 NAME" does not
  // match a longer tag beginning with the same letters.
  return line.starts_with(levelAndTag) && (line.size() == levelAndTag.size() || line[levelAndTag.size()] == ' ');
}

}  // namespace

// Turns a NAME value into the form the lists show: "John /Smith/ Jr." becomes "John SMITH Jr.". A
// value without slashes comes back trimmed, with its case unchanged; with an opening slash only,
// everything after it is the surname.
std::string ShownName(std::string_view nameValue, const text::Codec* codec) {
  const size_t open = nameValue.find('/');
  std::string given(store::TrimBlanks(nameValue.substr(0, open)));
  if (open == std::string_view::npos) return given;
  std::string_view rest = nameValue.substr(open + 1);
  const size_t close = rest.find('/');
  std::string surname(store::TrimBlanks(rest.substr(0, close)));
  std::string upper;
  std::u32string chars = codec ? text::Decode(*codec, surname) : std::u32string();
  for (char32_t& c : chars) c = text::UpperCase(c);
  // When there is no codec or Encode fails, only the letters a to z are raised and the other bytes
  // of the surname stay as they are.
  if (codec && text::Encode(*codec, chars, upper)) {
    surname = upper;
  } else {
    for (char& c : surname)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string suffix(close == std::string_view::npos ? std::string_view() : store::TrimBlanks(rest.substr(close + 1)));
  std::string out = given;
  // Empty parts add no blank, so "/Smith/" gives "SMITH" without a leading one.
  for (const std::string* part : {&surname, &suffix})
    if (!part->empty()) out += (out.empty() ? "" : " ") + *part;
  return out;
}

// Walks the structure at `record` line by line and collects name, years and spouse pointers in one
// pass. It serves family records as well, whose HUSB and WIFE pointers FamilyListText takes from
// it. The first NAME wins, and so does the first non-empty year or pointer. A read error ends the
// walk and leaves what was gathered so far.
PersonSummary SummarizePerson(const store::WorkFiles& w, int32_t record, const text::Codec* codec,
                              store::LineCache* shared) {
  PersonSummary s;
  store::LineCache own;
  // A caller that summarizes many persons passes its own cache, so that blocks already read serve
  // the next person too.
  store::LineCache& cache = shared ? *shared : own;
  int error = 0;
  const uint8_t* r = store::CachedLine(w, cache, record, error);
  enum class Event { kNone, kBirth, kDeath } event = Event::kNone;
  bool haveName = false;
  for (int lines = 0; r && lines < kStructureLinesRead; ++lines) {
    std::string text = WithoutPageBreak(store::RawText(r));
    if (lines > 0 && (text.empty() || text[0] == '0')) break;  // the next structure
    if (HasTag(text, "1 NAME") && !haveName) {
      s.name = ShownName(ValueAfterTag(text), codec);
      haveName = true;
    }
    // Each level-1 line sets the event anew, so a "2 DATE" below "1 MARR", for instance, is not
    // taken for a birth or death.
    if (text.starts_with("1 ")) event = HasTag(text, "1 BIRT") ? Event::kBirth : HasTag(text, "1 DEAT") ? Event::kDeath : Event::kNone;
    if (HasTag(text, "2 DATE") && event != Event::kNone) {
      std::string& year = event == Event::kBirth ? s.birthYear : s.deathYear;
      if (year.empty()) year = YearOf(ValueAfterTag(text));
    }
    if (lines > 0 && HasTag(text, "1 HUSB") && s.husband.empty()) s.husband = std::string(ValueAfterTag(text));
    if (lines > 0 && HasTag(text, "1 WIFE") && s.wife.empty()) s.wife = std::string(ValueAfterTag(text));
    const int32_t next = store::RawNext(r);
    // A link back to the head ends the walk at once; a cycle that misses the head ends at the line
    // limit.
    r = next == record ? nullptr : store::CachedLine(w, cache, next, error);
  }
  s.hasName = haveName;
  return s;
}

std::string PersonListText(const store::WorkFiles& w, int32_t record, const text::Codec* codec,
                           store::LineCache* cache) {
  const PersonSummary s = SummarizePerson(w, record, codec, cache);
  // Without a NAME line the row shows the line after the head; a NAME line with an empty value
  // gives "(no name)" instead.
  if (!s.hasName) return ListEntryText(w, record, true);
  std::string text = s.name.empty() ? "(no name)" : s.name;
  // One known year is enough for the brackets: "John SMITH (1850-)" or "John SMITH (-1910)".
  if (!s.birthYear.empty() || !s.deathYear.empty()) text += " (" + s.birthYear + "-" + s.deathYear + ")";
  return text;
}

std::string FamilyListText(store::WorkFiles& w, int32_t record, const text::Codec* codec) {
  const PersonSummary family = SummarizePerson(w, record, codec);
  // Turns a pointer such as "@I12@" into a name by looking up "I12@" in the persons' index,
  // whatever its first letter. A person that is not found or has no name is shown by the pointer
  // itself, and a value that is no pointer counts as no spouse.
  auto spouse = [&](const std::string& pointer) -> std::string {
    if (pointer.size() < 3 || pointer[0] != '@') return "";
    const int32_t person = FindIndexedRecord(w, std::string_view(pointer).substr(1), store::IndexKind::kPerson);
    if (person < 0) return pointer;
    const PersonSummary s = SummarizePerson(w, person, codec);
    return s.hasName && !s.name.empty() ? s.name : pointer;
  };
  const std::string husband = spouse(family.husband), wife = spouse(family.wife);
  // With one spouse the other side is "?", as in "John SMITH & ?"; with none the row is the
  // family's own first line.
  if (husband.empty() && wife.empty()) return ListEntryText(w, record, false);
  return (husband.empty() ? "?" : husband) + " & " + (wife.empty() ? "?" : wife);
}

std::string ListEntryText(const store::WorkFiles& w, int32_t record, bool personLine) {
  store::LineRecord head;
  if (store::PeekLine(w, record, head) != 0) return "";
  std::string text = WithoutPageBreak(store::Text(head));
  if (!personLine) return text;
  store::LineRecord after;
  // The following line is used only when it links back to this record; a self-link, a read error
  // or a mismatch leaves the head line as the row.
  if (head.next == record || store::PeekLine(w, head.next, after) != 0 || after.previous != record) return text;
  const std::string next = WithoutPageBreak(store::Text(after));
  // A line of level 0 (or an empty one) is the next structure's.
  if (next.empty() || next[0] == '0') return text;
  return next;
}

// Fills one list page from index entry `first` on. Entries that fail the check take no row, so
// rows and entry numbers drift apart: with entry 2 stale, the rows hold entries 0, 1, 3 and so on,
// and page.numbers keeps that mapping. A start past the end gives an empty page, which
// ShowIndexList takes as the sign to close.
IndexListPage BuildIndexListPage(store::WorkFiles& w, IndexKind kind, int64_t first, const text::Codec* codec) {
  IndexListPage page;
  page.next = first;
  store::RecordFile& f = IndexFile(w, kind);
  if (f.fd < 0) return page;
  // ReadIndex goes through the shared index buffer and moves the file position; both are put back
  // below, so that a caller in the middle of its own index walk is not disturbed.
  const store::IndexRecord kept = w.indexBuffer;
  const int64_t position = f.position;
  const int64_t count = store::IndexRecordCount(f);
  store::LineCache cache;  // the persons of a page lie near one another
  for (int64_t n = first; n < count && int(page.entries.size()) < kIndexListPage; ++n) {
    // Set before the entry is judged, so skipped entries are not read again for the next page.
    page.next = n + 1;
    if (store::ReadIndex(w, f, n) != 0) break;
    const store::IndexRecord entry = w.indexBuffer;
    // A structure F4 deleted (or an entry the work file contradicts) is not listed.
    std::string label = store::EntryLabel(w, entry);
    if (label.empty() || !IsLiveStructureStart(w, entry.record, label)) continue;
    std::string text =
        kind == IndexKind::kPersons ? PersonListText(w, entry.record, codec, &cache) : FamilyListText(w, entry.record, codec);
    // A blank row would say nothing, so the label stands in for an empty text.
    if (text.empty()) text = label;
    page.entries.push_back(std::move(text));
    page.records.push_back(entry);
    page.numbers.push_back(n);
  }
  w.indexBuffer = kept;
  f.position = position;
  return page;
}

// Collects up to `want` persons whose name contains `text`, from index entry `from` on. The
// result's next is the entry after the last match when the page is full, and otherwise the record
// count, which tells the caller that nothing is left; a read error also ends the search that way.
NameSearchPage SearchNames(store::WorkFiles& w, std::string_view text, int64_t from, int want,
                           const text::Codec* codec) {
  NameSearchPage page;
  store::RecordFile& f = w.idx;
  const int64_t count = store::IndexRecordCount(f);
  page.next = count;
  if (f.fd < 0 || text.empty()) return page;
  const text::Codec& set = codec ? *codec : text::Utf8Codec();
  const std::u32string needle = text::FoldCase(set, text);
  // Letters of ASCII are compared in place; a text with others goes
  // through the set's case folding.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  std::string asciiNeedle(text);
  for (char& c : asciiNeedle)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string folded;
  // The NAME value of the person at `head`, slashes dropped and letters
  // folded, holds the text?
  auto nameHolds = [&](store::LineCache& cache, int32_t head) {
    int error = 0;
    const uint8_t* r = store::CachedLine(w, cache, head, error);
    // The first NAME line decides, the same one SummarizePerson shows; reaching the next structure
    // without one is no match.
    for (int lines = 0; r && lines < kStructureLinesRead; ++lines) {
      std::string_view t = store::RawText(r);
      if (!t.empty() && static_cast<uint8_t>(t[0]) == store::kPageBreak) t.remove_prefix(1);
      if (lines > 0 && (t.empty() || t[0] == '0')) return false;
      if (HasTag(t, "1 NAME")) {
        const std::string_view value = ValueAfterTag(t);
        if (!ascii) return text::FoldCase(set, ShownName(value, codec)).find(needle) != std::u32string::npos;
        folded.clear();
        for (char c : value) {
          if (c == '/') continue;
          // Leading and repeated blanks are dropped, so " John  /Smith/" is compared as "john
          // smith" and a typed "john smith" finds it.
          if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
          folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return folded.find(asciiNeedle) != std::string::npos;
      }
      const int32_t next = store::RawNext(r);
      r = next == head ? nullptr : store::CachedLine(w, cache, next, error);
    }
    return false;
  };
  store::LineCache cache;
  std::vector<uint8_t> block;
  constexpr int64_t kBlock = 4096;
  for (int64_t first = from; first < count; first += kBlock) {
    // The last block is shorter: with 5000 entries from 0 on, the reads take 4096 and then 904.
    const int64_t n = std::min(kBlock, count - first);
    block.resize(size_t(n * store::kIndexRecordSize));
    if (store::FilesOf(w).ReadAt(f.fd, first * store::kIndexRecordSize, block.data(), block.size()) != 0) break;
    for (int64_t i = 0; i < n; ++i) {
      const store::IndexRecord entry = store::DecodeIndex(block.data() + i * store::kIndexRecordSize);
      // The name is tested first, so that the label and the chain are read only for entries that
      // match.
      if (!nameHolds(cache, entry.record)) continue;
      const std::string label = store::EntryLabel(w, entry);
      if (label.empty() || !IsLiveStructureStart(w, entry.record, label)) continue;
      page.entries.push_back(PersonListText(w, entry.record, codec, &cache));
      page.records.push_back(entry);
      if (int(page.entries.size()) >= want) {
        page.next = first + i + 1;
        return page;
      }
    }
  }
  return page;
}

// Returns the number of the first live entry whose row text has a word beginning with `typed`, or
// -1. Only the letters A to Z are folded, on both sides. The text is the one the list shows, so a
// year or a family's second spouse is within reach too.
int64_t FindByNameStart(store::WorkFiles& w, IndexKind kind, int64_t from, std::string_view typed,
                        const text::Codec* codec) {
  store::RecordFile& f = IndexFile(w, kind);
  const int64_t count = store::IndexRecordCount(f);
  const store::IndexRecord kept = w.indexBuffer;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string want = lower(std::string(typed));
  int64_t found = -1;
  for (int64_t step = 0; step < count && found < 0; ++step) {
    // The search wraps round: with 10 entries and from = 7 it visits 7, 8, 9 and then 0 to 6. An
    // empty index never gets here, so count is not 0.
    const int64_t n = (from + step) % count;
    if (store::ReadIndex(w, f, n) != 0) break;
    const store::IndexRecord entry = w.indexBuffer;
    const std::string text = lower(kind == IndexKind::kPersons ? PersonListText(w, entry.record, codec)
                                                               : FamilyListText(w, entry.record, codec));
    // The start of the name, or of any of its words ("smi" finds "John SMITH").
    for (size_t at = 0; at != std::string::npos && found < 0; at = text.find(' ', at)) {
      if (at > 0) ++at;
      // `at` may equal the text's length after a trailing blank, which compare still accepts.
      if (text.compare(at, want.size(), want) == 0) {
        std::string label = store::EntryLabel(w, entry);
        if (!label.empty() && IsLiveStructureStart(w, entry.record, label)) found = n;
      }
    }
  }
  w.indexBuffer = kept;
  return found;
}

// True means a match was picked, and `shown` then tells whether its structure loaded. False means
// nothing was picked (cancelled, no text, no matches) and leaves `shown` alone; ShowIndexList then
// shows its list again.
bool ShowNameSearch(EditorState& ed, bool& shown) {
  store::WorkFiles& w = *ed.work;
  const text::Codec* codec = &ed.frame->documentCodec;
  std::string text;
  ui::InputOptions options;
  options.codec = codec;
  options.maxLength = kLongestNameSearch;
  if (!ui::InputPrompt(*ed.ui, 20, 10, 40, "Names containing: ", text, options) || text.empty()) return false;
  int64_t from = 0;
  for (;;) {
    // One page of matches at a time: the first shows before the search
    // has gone through the file, NEXT SCREEN goes on from where it stopped.
    page::ShowWorking(ed);
    const NameSearchPage page = SearchNames(w, text, from, kIndexListPage, codec);
    if (page.entries.empty()) {
      ShowNotice(ed, from == 0 ? "No name contains \"" + text + "\". Press any key."
                               : "No more names contain \"" + text + "\". Press any key.");
      return false;
    }
    std::vector<std::string> rows = page.entries;
    // Entries left to read are no promise of another match, so the next round can still end in the
    // "No more names" message.
    const bool more = page.next < store::IndexRecordCount(w.idx);
    if (more) rows.push_back(kNextScreenEntry);
    ui::PickListState state;
    state.tagging = false;
    state.codec = codec;
    state.chosenRow = 1;
    ui::RunPickList(*ed.ui, rows, kListWidth, state);
    if (!Chose(state)) return false;
    // The last row is NEXT SCREEN only when `more` added it; otherwise it is an ordinary match.
    if (more && state.chosenRow == int(rows.size())) {
      from = page.next;
      continue;
    }
    if (state.chosenRow < 1 || state.chosenRow > int(page.records.size())) return false;
    const store::IndexRecord& entry = page.records[size_t(state.chosenRow - 1)];
    ed.lastGoToLabel = store::EntryLabel(w, entry);
    shown = LoadIndexedRecord(ed, entry.record);
    return true;
  }
}

// Each round of the loop builds the page at `first`, runs the list once and then either returns or
// changes first, highlight and typed for the next round. The result is true only when a structure
// was loaded.
bool ShowIndexList(EditorState& ed, IndexKind kind) {
  store::WorkFiles& w = *ed.work;
  // Tested before ListScreen is made, so an empty index leaves the screen untouched.
  if (IndexFile(w, kind).fd < 0 || store::IndexRecordCount(IndexFile(w, kind)) == 0) return false;
  ListScreen screen(ed);
  int64_t first = 0;
  std::vector<int64_t> earlier;  // the first entries of the pages before, for PgUp
  std::string typed;             // the letters typed so far
  int64_t highlight = -1;        // the index entry to highlight (-1: NEXT SCREEN)
  for (;;) {
    const text::Codec* codec = &ed.frame->documentCodec;  // the rows are the document's bytes
    const IndexListPage page = BuildIndexListPage(w, kind, first, codec);
    if (page.entries.empty()) return false;  // past the end: the list closes
    std::vector<std::string> rows = page.entries;
    // Added on the last page as well; choosing it there leads to an empty page, which closes the
    // list.
    rows.push_back(kNextScreenEntry);
    ui::PickListState state;
    state.tagging = false;
    state.codec = codec;
    // NEXT SCREEN is highlighted by default, so ENTER alone leafs through the index; a type-ahead
    // hit on this page overrides it below.
    state.chosenRow = int(rows.size());
    for (size_t i = 0; i < page.numbers.size(); ++i)
      if (page.numbers[i] == highlight) state.chosenRow = int(i) + 1;
    state.exitKeys = {ui::kPgUp, ui::kPgDn, ui::kBackspace};
    state.typedCloses = true;
    ui::RunPickList(*ed.ui, rows, kListWidth, state);
    const int code = state.exitKey.code;
    if (code == ui::kPgUp || (code == ui::kPgDn && page.next < store::IndexRecordCount(IndexFile(w, kind)))) {
      if (code == ui::kPgUp && earlier.empty()) continue;  // the first page already
      if (code == ui::kPgUp) {
        first = earlier.back();
        earlier.pop_back();
      } else {
        // The start is stored instead of computed, because skipped entries make pages span
        // different numbers of index entries.
        earlier.push_back(first);
        first = page.next;
      }
      highlight = -1;
      typed.clear();
      continue;
    }
    if (code == ui::kPgDn) continue;  // the last page already
    // Must come before the typed-character test, which could take the slash as a letter of a name.
    // In the family list it is not special.
    if (code == '/' && kind == IndexKind::kPersons) {
      bool shown = false;
      if (ShowNameSearch(ed, shown)) return shown;
      continue;  // ESC at the question or in the matches: back to the list
    }
    if (ui::IsTypedChar(code) || code == ui::kBackspace) {
      // Type-ahead: the first entry from this page on whose name (or a word
      // of it) begins with the letters typed.
      if (code == ui::kBackspace) {
        if (!typed.empty()) typed.pop_back();
      } else {
        typed += static_cast<char>(code);
      }
      if (typed.empty()) continue;
      // Starts at the page's first entry and not after the highlight, so a further letter can stay
      // on the same entry while it still fits.
      const int64_t at = FindByNameStart(w, kind, first, typed, codec);
      if (at < 0) {
        ui::Beep(*ed.ui);
        // Takes back the letter that led nowhere, so the next one continues the beginning that
        // still matched.
        typed.pop_back();
        continue;
      }
      // With a page covering entries 40 to 59, a hit at 45 only moves the highlight, while a hit
      // at 75, or at 10 after wrapping, becomes the first row of a new page. PgUp then returns to
      // the page left.
      if (at < first || at >= page.next) {
        earlier.push_back(first);
        first = at;
      }
      highlight = at;
      continue;
    }
    if (!Chose(state)) return false;
    // rows has one entry more than page.records, so ruling out the last row keeps the index below
    // within the records.
    if (state.chosenRow < 1 || state.chosenRow >= int(rows.size())) {
      earlier.push_back(first);
      first = page.next;  // NEXT SCREEN
      highlight = -1;
      continue;
    }
    const store::IndexRecord& entry = page.records[size_t(state.chosenRow - 1)];
    std::string label = store::EntryLabel(w, entry);  // a long label's whole text is on its line
    if (label.empty()) label = std::string(store::Label(entry));
    // Checked again right before loading; the label is remembered for go-to only when the entry
    // still holds.
    if (IsLiveStructureStart(w, entry.record, label)) {
      ed.lastGoToLabel = label;
      return LoadIndexedRecord(ed, entry.record);
    }
    ShowLabelNotFound(ed, label);
    return false;
  }
}

// Lists the chain's entries from the oldest on, page by page. True means a structure was loaded,
// which includes leaving with ESC on an ordinary row: the chain's top is then loaded again.
bool ShowChainList(EditorState& ed) {
  page::Chain& chain = ed.chain;
  if (chain.length == 0) return false;
  ListScreen screen(ed);
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, "ENTER=Select");
  chain.listPage = 0;
  // Declared after `screen` and so destroyed before it: listPage is 0 again, on every return, by
  // the time the editor is redrawn.
  struct ListPageReset {
    page::Chain& chain;
    ~ListPageReset() { chain.listPage = 0; }
  } reset{chain};

  for (;;) {
    std::vector<std::string> rows;
    // Chain entries count from 1, so page 0 starts at entry 1 and page 1 at kChainListPage + 1.
    const int firstEntry = chain.listPage * kChainListPage + 1;
    int e = firstEntry;
    for (; e <= chain.length && int(rows.size()) < kChainListPage; ++e) {
      std::string text = ListEntryText(*ed.work, chain.entries[size_t(e)], false);
      // Only a person's head line is replaced by the line after it; other structures show their
      // own first line.
      if (text.find("@ INDI") != std::string::npos) text = ListEntryText(*ed.work, chain.entries[size_t(e)], true);
      rows.push_back(std::move(text));
    }
    const bool more = e <= chain.length;
    rows.push_back(more ? kNextListEntry : "");
    const int last = int(rows.size());  // the NEXT LIST or the empty entry

    ui::PickListState state;
    state.tagging = false;
    state.codec = &ed.frame->documentCodec;  // the rows are the document's lines
    state.chosenRow = 1;
    ui::RunPickList(*ed.ui, rows, kListWidth, state);
    const bool chose = Chose(state);
    // The last row is either NEXT LIST or blank, and its text tells which; the blank one closes
    // the list below.
    if (chose && state.chosenRow == last && rows.back() == kNextListEntry) {
      ++chain.listPage;
      continue;
    }
    if (state.chosenRow == last || state.chosenRow < 1) return false;  // the empty entry: nothing to load
    // Row 3 of the second page is entry kChainListPage + 1 + 3 - 1, that is kChainListPage + 3.
    const int32_t start = chose ? chain.entries[size_t(firstEntry + state.chosenRow - 1)] : page::ChainTop(ed);
    if (page::ReadStartRecord(ed, start) != 0) return false;
    page::FillPage(ed);
    // LoadIndexedRecord passes true for a load that appends its record to the chain; the entry
    // loaded here is in the chain already.
    page::LoadStructure(ed, false);
    return true;
  }
}

}  // namespace navigation
