#include "navigation/lists.h"

#include "navigation/index_lookup.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/label_index.h"
#include "store/line_model.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace navigation {
namespace {

using page::EditorState;

constexpr int kListWidth = 80;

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

bool Chose(const ui::PickListState& state) {
  return state.exitKey.code == ui::kEnter || state.exitKey.code == ui::kMouseLeft;
}

// The screen the list covers, kept in the lists' own slot (messages and
// lookups use slot 1 meanwhile) and put back when the list is done, with
// the fields refreshed from the page and the editor's rows drawn again.
struct ListScreen {
  EditorState& ed;
  explicit ListScreen(EditorState& e) : ed(e) { ui::SaveScreen(*ed.ui, ui::kSlotLists); }
  ~ListScreen() {
    ui::RestoreScreen(*ed.ui, ui::kSlotLists);
    ui::ReleaseSlot(*ed.ui, ui::kSlotLists);
    if (!ed.form.fields.empty()) ui::RefreshFields(*ed.ui, ed.form);
    page::DrawEditorScreen(ed);
  }
};

}  // namespace

std::string ListEntryText(const store::WorkFiles& w, int32_t record, bool personLine) {
  store::LineRecord head;
  if (store::PeekLine(w, record, head) != 0) return "";
  std::string text = WithoutPageBreak(store::Text(head));
  if (!personLine) return text;
  store::LineRecord after;
  if (head.next == record || store::PeekLine(w, head.next, after) != 0 || after.previous != record) return text;
  const std::string next = WithoutPageBreak(store::Text(after));
  // A line of level 0 (or an empty one) is the next structure's.
  if (next.empty() || next[0] == '0') return text;
  return next;
}

IndexListPage BuildIndexListPage(store::WorkFiles& w, IndexKind kind, int64_t first) {
  IndexListPage page;
  page.next = first;
  store::RecordFile& f = IndexFile(w, kind);
  if (f.fd < 0) return page;
  const store::IndexRecord kept = w.indexBuffer;
  const int64_t position = f.position;
  const int64_t count = store::IndexRecordCount(f);
  for (int64_t n = first; n < count && int(page.entries.size()) < kIndexListPage; ++n) {
    page.next = n + 1;
    if (store::ReadIndex(w, f, n) != 0) break;
    const store::IndexRecord entry = w.indexBuffer;
    std::string text = ListEntryText(w, entry.record, kind == IndexKind::kPersons);
    if (text.empty()) text = std::string(store::Label(entry));
    page.entries.push_back(std::move(text));
    page.records.push_back(entry);
  }
  w.indexBuffer = kept;
  f.position = position;
  return page;
}

bool ShowIndexList(EditorState& ed, IndexKind kind) {
  store::WorkFiles& w = *ed.work;
  if (IndexFile(w, kind).fd < 0 || store::IndexRecordCount(IndexFile(w, kind)) == 0) return false;
  ListScreen screen(ed);
  int64_t first = 0;
  for (;;) {
    const IndexListPage page = BuildIndexListPage(w, kind, first);
    if (page.entries.empty()) return false;  // past the end: the list closes
    std::vector<std::string> rows = page.entries;
    rows.push_back(kNextScreenEntry);
    ui::PickListState state;
    state.tagging = false;
    state.codec = &ed.frame->documentCodec;  // the rows are the document's lines
    state.chosenRow = int(rows.size());
    ui::RunPickList(*ed.ui, rows, kListWidth, state);
    if (!Chose(state)) return false;
    if (state.chosenRow < 1 || state.chosenRow >= int(rows.size())) {
      first = page.next;  // NEXT SCREEN
      continue;
    }
    const store::IndexRecord& entry = page.records[size_t(state.chosenRow - 1)];
    std::string label = store::EntryLabel(w, entry);  // a long label's whole text is on its line
    if (label.empty()) label = std::string(store::Label(entry));
    if (IsLiveStructureStart(w, entry.record, label)) {
      ed.goToLabel = label;
      return LoadIndexedRecord(ed, entry.record);
    }
    ShowLabelNotFound(ed, label);
    return false;
  }
}

bool ShowChainList(EditorState& ed) {
  page::Chain& chain = ed.chain;
  if (chain.length == 0) return false;
  ListScreen screen(ed);
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, "ENTER=Select");
  chain.listPage = 0;
  struct ListPageReset {
    page::Chain& chain;
    ~ListPageReset() { chain.listPage = 0; }
  } reset{chain};

  for (;;) {
    std::vector<std::string> rows;
    const int firstEntry = chain.listPage * kChainListPage + 1;
    int e = firstEntry;
    for (; e <= chain.length && int(rows.size()) < kChainListPage; ++e) {
      std::string text = ListEntryText(*ed.work, chain.entries[size_t(e)], false);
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
    if (chose && state.chosenRow == last && rows.back() == kNextListEntry) {
      ++chain.listPage;
      continue;
    }
    if (state.chosenRow == last || state.chosenRow < 1) return false;  // the empty entry: nothing to load
    const int32_t start = chose ? chain.entries[size_t(firstEntry + state.chosenRow - 1)] : page::ChainTop(ed);
    if (page::ReadStartRecord(ed, start) != 0) return false;
    page::FillPage(ed);
    page::LoadStructure(ed, false);
    return true;
  }
}

}  // namespace navigation
