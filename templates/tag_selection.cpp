/*
 * Turns a parent context into a list the user picks from and follows starred picks into deeper
 * lists until a plain row, a tagged set or a cancel ends the loop. SelectTemplateTag rebuilds the
 * table, counts its rows, formats them and runs the pick list between a screen save and a restore.
 * The result stays in the caller's selection, and SelectionCancelled should be asked before the
 * chosen row is used.
 */
#include "templates/tag_selection.h"

#include <vector>

#include "ui/screen.h"

namespace templates {
namespace {

constexpr int kScreenSlot = 1;
constexpr int kMessageRow = ui::kScreenRows - 1;
constexpr int kEnterHintColumn = 63;

void ShowListHints(ui::Ui& ui, bool tagging) {
  // The 78 blanks go first so that no older text shows through, above all where the SPACE hint is
  // left out.
  ui::WriteText(ui.screen, 2, kMessageRow, ui::kYellow, ui::kBlack, std::string(78, ' '));
  if (tagging) ui::WriteText(ui.screen, 2, kMessageRow, ui::kYellow, ui::kBlack, "SPACE=tag/untag");
  ui::WriteText(ui.screen, kEnterHintColumn, kMessageRow, ui::kYellow, ui::kBlack, "ENTER=select");
}

bool IsCancelKey(const ui::Key& key) { return key.code == ui::kEsc || key.code == ui::kMouseRight; }

}  // namespace

std::string DisplayRow(const TemplateRow& row) {
  std::string text = row.level + " " + row.tag + " " + row.description;
  if (text.size() > size_t(kDisplayWidth)) text.resize(kDisplayWidth);
  return text;
}

bool SelectionCancelled(const TagSelection& selection) {
  return selection.rowCount == 0 || IsCancelKey(selection.pick.exitKey);
}

void SelectTemplateTag(ui::Ui& ui, std::string& parentLevel, std::string& parentTag, TagSelection& selection) {
  // A descent is a loop: the sub-selection replaces the list.
  for (;;) {
    BuildTemplateTable(selection.table, parentLevel, parentTag);
    selection.rowCount = TemplateRowCount(selection.table);
    std::vector<std::string> rows;
    for (int i = 1; i <= selection.rowCount; ++i) rows.push_back(DisplayRow(selection.table.rows[size_t(i)]));
    selection.pick.chosenRow = 1;
    if (rows.empty()) {
      // Nothing is allowed here: close as a cancel, so no caller builds a
      // line from a row that does not exist.
      selection.pick.tagFlags.fill(0);
      selection.pick.chosenRow = 0;
      selection.pick.exitKey = ui::Key{ui::kEsc};
      ui::Beep(ui);
      return;
    }
    ui::SaveScreen(ui, kScreenSlot);
    ShowListHints(ui, selection.pick.tagging);
    ui::RunPickList(ui, rows, kDisplayWidth, selection.pick);
    ui::RestoreScreen(ui, kScreenSlot);
    ui::ReleaseSlot(ui, kScreenSlot);

    const int chosen = selection.pick.chosenRow;
    // With tagging on, the flags are the result, so even a starred row ends the window here
    // instead of descending.
    if (selection.pick.tagging || IsCancelKey(selection.pick.exitKey) || chosen < 1 ||
        chosen > selection.rowCount)
      return;
    const TemplateRow& row = selection.table.rows[size_t(chosen)];
    if (!IsStarredTag(row.tag)) return;
    // Both values are copied out before the next pass clears the table that row refers to.
    parentLevel = row.level;
    parentTag = row.tag.substr(0, row.tag.size() - 1);
  }
}

}  // namespace templates
