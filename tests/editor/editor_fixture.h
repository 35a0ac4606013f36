// A structure editor on a recording scripted console, over work files made
// by the store's own import from a small GEDCOM text (or edited afterwards
// record by record for chains the import never makes).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/line_model.h"
#include "store/work_files.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"
#include "ui/pc_glyphs.h"
#include "ui/frame.h"
#include "ui/scripted_console.h"
#include "ui/ui.h"

namespace editor_test {

constexpr int64_t kFreeBytes = 123456;

// "0 HEAD", the lines given, "0 TRLR", one per line.
inline std::string Gedcom(const std::vector<std::string>& lines) {
  std::string out = "0 HEAD\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "0 TRLR\r\n";
}

// A structure "0 @<label>@ INDI" of `total` lines in all.
inline std::vector<std::string> Individual(const std::string& label, int total) {
  std::vector<std::string> lines{"0 @" + label + "@ INDI"};
  for (int i = 2; i <= total; ++i) lines.push_back("1 NOTE " + label + " line " + std::to_string(i));
  return lines;
}

inline std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct EditorFixture {
  test_support::TempDir dir;
  test_support::RecordingConsole console;
  store::FaultyFileLayer files;
  ui::Ui ui;
  ui::FrameState frame;
  store::WorkFiles work;
  page::EditorState ed;
  std::vector<int> ioErrors;            // errors the loader reported
  std::vector<std::string> shellsRun;   // programs F8 ran
  bool ended = false;                   // the session ended (RunEditor returned)

  EditorFixture() {
    files.freeBytes = kFreeBytes;
    ui.console = &console;
    work.files = &files;
    frame.startDirectory = dir.path();
    frame.services.reportIoError = [this](int e) { ioErrors.push_back(e); };
    page::BindEditorState(ed, ui, frame, work);
    editor::InstallEditorCommands(ed);
    ed.services.runDosShell = [this](const std::string& program, const std::string&) {
      shellsRun.push_back(program);
      ui.console->RunProgram(program, "");
      ui::RestoreScreen(ui, 1);
      ui::ReleaseSlot(ui, 1);
    };
    editor::DefineEditorFields(ed);
  }

  // Imports `gedcom` as FAMILY.GED and opens its work files at record 0.
  // The import makes the line checks in its pass, as the program's load
  // does (checkImportedLines false: it does not, as on a resume).
  void Load(const std::string& gedcom, bool checkImportedLines = true) {
    dir.Write("FAMILY.GED", gedcom);
    frame.currentFileName = dir.File("FAMILY.GED");
    store::AssignNames(work, frame.currentFileName, dir.path());
    gedcom_io::ImportHooks hooks;
    if (checkImportedLines) {
      ed.commands.checkImportBegin();
      hooks.onRecord = ed.commands.checkImportedRecord;
    }
    gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(work, frame.currentFileName, dir.path(), hooks);
    if (checkImportedLines) ed.commands.checkImportEnd(r.outcome == gedcom_io::ImportOutcome::kImported);
    ASSERT_EQ(r.outcome, gedcom_io::ImportOutcome::kImported);
    ASSERT_EQ(store::OpenWorkFiles(work), 0);
    work.personCount = static_cast<uint16_t>(store::IndexRecordCount(work.idx));
    work.familyCount = static_cast<uint16_t>(store::IndexRecordCount(work.fdx));
    ASSERT_EQ(store::ReadLine(work, 0), 0);
    work.lineBeingSplit = std::string(store::Text(work.current));
  }

  // ResetEditorState + navigation load of record 0 + RunEditor, with these
  // keys; stops when the session ends or the keys run out.
  // The check after the load runs behind the editor while it waits for
  // keys: a short pause first lets it end before the keys come (EditNow
  // types them at once, while it runs).
  void Edit(const std::string& keys) { EditNow("<wait:20>" + keys); }
  void EditNow(const std::string& keys) {
    console.AddKeys(keys);
    try {
      editor::StartEditing(ed);
      ended = true;
    } catch (const ui::ScriptEnded&) {
    }
  }
  // Further keys in a session that Edit left waiting: runs the form again
  // on the page as it stands, from the row the cursor was on.
  void More(const std::string& keys) {
    console.AddKeys(keys);
    ui.idle = [this] { page::AltBarIdle(ed); };
    try {
      ui::RunForm(ui, ed.form, ed.form.current);
      ended = true;
    } catch (const ui::ScriptEnded&) {
    }
  }

  std::string Record(int32_t n) {
    store::WorkFiles copy = work;
    EXPECT_EQ(store::ReadLine(copy, n), 0);
    return std::string(store::Text(copy.current));
  }
  store::LineRecord RawRecord(int32_t n) {
    store::WorkFiles copy = work;
    EXPECT_EQ(store::ReadLine(copy, n), 0);
    return copy.current;
  }
  void PutRecord(int32_t n, const store::LineRecord& r) {
    store::WorkFiles copy = work;
    copy.current = r;
    ASSERT_EQ(store::WriteLine(copy, n), 0);
  }
  // The document's lines from record 0 along the next links up to "0 TRLR".
  std::vector<std::string> Document() {
    std::vector<std::string> out;
    store::WorkFiles copy = work;
    int32_t n = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      if (store::ReadLine(copy, n) != 0) break;
      out.emplace_back(store::Text(copy.current));
      if (out.back() == "0 TRLR") break;
      n = copy.current.next;
    }
    return out;
  }

  const ui::Screen& screen() const { return console.shown; }
  std::string Row(int row) const { return test_support::Row(console.shown, row); }
  // The text of screen row `field` (1..19), trailing blanks dropped.
  std::string Field(int field) const {
    std::string r = Row(field + 3);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  int cursorRow() const { return ed.form.current; }
};

// `key` n times, and Down n times.
inline std::string Repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}
inline std::string Downs(int n) { return Repeat("<down>", n); }

// The work-file checker finds nothing.
inline void ExpectClean(EditorFixture& f) {
  std::vector<std::string> problems = store::CheckWorkFiles(f.work);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// What a filler row shows.
inline const std::string kFillerRow = ui::BytesToUtf8(std::string(80, '\xB0'));

}  // namespace editor_test
