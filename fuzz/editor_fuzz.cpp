// Drives the structure editor with arbitrary keys over a small generated
// GEDCOM document and checks the work file afterwards.
//
// The input bytes are read as
//   - a few size bytes that shape the document: header lines, an individual
//     of up to 30 lines (more than one screen), one of up to 256 lines (more
//     than one or two page sections, so the import sets page-break marks, on
//     lines of 80 characters when asked), a family pointing at them, and a long note
//     that the import splits into continuation lines;
//   - then a key sequence, one or three bytes a key, from the table of keys
//     the editor handles.
// The session runs until the keys run out (ScriptEnded) or the user leaves
// the editor. A key loop that never ends shows as a libFuzzer timeout.
//
// Afterwards: the consistency checker finds nothing but index entries, the
// document from record 0 reaches "0 TRLR" within the record count, no record
// holds more than 80 characters, the save writes a well-formed file, and
// a record keeps its text (record 0 "0 HEAD") unless a key edited the row
// that showed it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "fuzz/round_trip_check.h"
#include "gedcom_io/import_export.h"
#include "pelorin_version.h"
#include "store/file_layer.h"
#include "store/line_model.h"
#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/scripted_console.h"
#include "ui/ui.h"

namespace {

// A new directory of this process's own, inside PELORIN_FUZZ_DIR when set
// (run.sh makes one in memory and removes it afterwards), else in /tmp: the
// workers of a -jobs run must not share files.
const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string base = "/tmp";
    if (const char* given = std::getenv("PELORIN_FUZZ_DIR"); given && *given) base = given;
    std::string pattern = base + "/editor-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

// Real files without flushing to the disk (only slows the fuzzer).
class NoSyncFileLayer : public store::FileLayer {
 public:
  int Sync(int fd) override { return fd < 0 ? store::kErrFileClosed : 0; }
};

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "editor session broke the work file: %s %s\n", what, detail.c_str());
  std::abort();
}

// Reads the input bytes front to back; 0 once they are used up.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Empty() const { return at >= size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
  uint8_t Peek() const { return at < size ? data[at] : 0; }
};

// ---- The document ---------------------------------------------------------

std::string Filler(size_t n, char seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i % 7 == 6) ? ' ' : char('a' + (seed + i) % 26);
  return s;
}

// The lines of an individual of `total` lines (at least 1).
std::vector<std::string> Individual(const std::string& label, int total, bool withFamily) {
  std::vector<std::string> lines{"0 @" + label + "@ INDI", "1 NAME " + label + " /Test/"};
  if (withFamily) lines.push_back("1 FAMS @F1@");
  static const char* kBody[] = {"1 BIRT", "2 DATE 1 JAN 1900", "2 PLAC Town", "1 NOTE line", "2 CONT more"};
  for (int i = 0; static_cast<int>(lines.size()) < total; ++i)
    lines.push_back(std::string(kBody[i % 5]) + " " + std::to_string(i));
  lines.resize(std::max(1, total));
  return lines;
}

std::string BuildGedcom(Bytes& in) {
  const uint8_t header = in.Next(), small = in.Next(), large = in.Next(), family = in.Next(), note = in.Next(),
                flags = in.Next();
  std::vector<std::string> lines;
  static const char* kHeader[] = {"1 SOUR Other", "2 VERS 5.5", "1 CHAR ANSI", "1 DATE 1 JAN 2000",
                                  "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED"};
  for (int i = 0; i < header % 8; ++i) lines.push_back(kHeader[i]);
  auto add = [&lines](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
  const bool withFamily = family & 1;
  add(Individual("I1", 1 + small % 30, withFamily));
  // Over 95 lines the import marks the 96th line of the structure; with
  // flag 1 that line has 80 characters, so the mark pushes its end into a
  // continuation line.
  std::vector<std::string> big = Individual("I2", 1 + large, withFamily);
  for (size_t at = 95; (flags & 1) && at < big.size(); at += 95) big[at] = "1 NOTE " + Filler(73, 'x');
  add(big);
  if (withFamily) {
    std::vector<std::string> fam{"0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@"};
    for (int i = 0; i < (family >> 1) % 8; ++i) fam.push_back("1 CHIL @I" + std::to_string(3 + i) + "@");
    add(fam);
  }
  if (note) {
    // Split by the import into "1 NOTE ..." and "2 CONT ..." lines.
    std::string text = Filler(size_t(note) * 2, 'n');
    if (flags & 2) add({"0 @N1@ NOTE " + text});
    else add({"0 @I9@ INDI", "1 NOTE " + text});
  }
  if (flags & 4) add(Individual("I3", 19, false));  // exactly one screen
  std::string out = "0 HEAD\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "0 TRLR\r\n";
}

// ---- The keys ---------------------------------------------------------------

// A key of the table, or a script item of the scripted console.
std::string KeyText(int code) { return ui::KeyName(ui::Key{code}); }

// The named keys, with the moves weighted up (sessions wander the file).
// ESC and the right button are handled apart: both end the session.
const std::vector<std::string>& NamedKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    auto add = [&k](int code, int weight) {
      for (int i = 0; i < weight; ++i) k.push_back(KeyText(code));
    };
    add(ui::kEnter, 4); add(ui::kTab, 2); add(ui::kShiftTab, 2);
    add(ui::kUp, 6); add(ui::kDown, 8); add(ui::kLeft, 2); add(ui::kRight, 3);
    add(ui::kHome, 2); add(ui::kEnd, 2); add(ui::kPgUp, 4); add(ui::kPgDn, 6);
    add(ui::kCtrlPgUp, 1); add(ui::kCtrlPgDn, 1);
    add(ui::kIns, 2); add(ui::kDel, 4); add(ui::kBackspace, 4);
    add(ui::AltLetter('d'), 2); add(ui::AltLetter('e'), 2);
    add('Y', 2); add('N', 2);
    for (int f = ui::kF1; f <= ui::kF12; ++f) add(f, 1);
    // The commands that change the chain: continuation line, template line,
    // deletion, new structure (with SPACE to tag rows in its lists).
    add(ui::kF2, 3); add(ui::kF3, 3); add(ui::kF4, 3); add(ui::kF7, 3); add(ui::kSpace, 3);
    // Go-to, search and replace (Tab in the word chooser picks Replace).
    add(ui::kF5, 3); add(ui::kF6, 3);
    add(ui::kAltF5, 1); add(ui::kAltF6, 1);
    // Undo and redo.
    add(ui::kCtrlZ, 2); add(ui::kCtrlY, 1);
    for (char c = 'a'; c <= 'z'; ++c) add(ui::AltLetter(c), 1);
    add(ui::kResize, 1);
    k.push_back("<alt+>");
    k.push_back("<alt->");
    k.push_back("<wait:1500>");
    return k;
  }();
  return keys;
}

// Byte 0..95: a printable character (95: a filler byte, 176, typed as
// such); 96..251: a named key; 252: left click (two more bytes: row 4..22,
// column 1..80); 253: ESC, answered N unless the next byte is 255 (then Y:
// the session ends); 254: right click only when the next byte is 255 (it
// ends the session), else a mouse move; 255: a byte from CP437's upper half.
std::string DecodeKeys(Bytes& in, size_t maxKeys) {
  std::string script;
  const std::vector<std::string>& named = NamedKeys();
  for (size_t n = 0; n < maxKeys && !in.Empty(); ++n) {
    const uint8_t b = in.Next();
    if (b < 95) {
      script += KeyText(32 + b);
    } else if (b == 95) {
      script += KeyText(176);
    } else if (b < 252) {
      script += named[(b - 96) % named.size()];
    } else if (b == 252) {
      const int row = 4 + in.Next() % 19, col = 1 + in.Next() % 80;
      script += ui::KeyName(ui::Key{ui::kMouseLeft, col, row});
    } else if (b == 253) {
      script += KeyText(ui::kEsc);
      if (in.Peek() == 255) {
        in.Next();
        script += "Y";
      } else {
        script += "N";
      }
    } else if (b == 254) {
      const bool end = in.Peek() == 255;
      if (end) in.Next();
      script += ui::KeyName(ui::Key{end ? ui::kMouseRight : ui::kMouseMove, 10, 5});
    } else {
      script += KeyText(128 + in.Next() % 128);
    }
  }
  return script;
}

// The scripted console, noting the records whose text a key may have
// changed: those on the cursor's row when a key that edits a line (or
// Alt-E, which empties every field) was read. Keys read by a question count
// too: that only makes the checks below more lenient.
class TrackingConsole : public ui::ScriptedConsole {
 public:
  page::EditorState* ed = nullptr;
  std::set<int32_t> edited;
  bool searched = false;  // F6, Alt-F6, Ctrl-Z or Ctrl-Y was read: a replace or an undo may change any record

  bool ReadKey(ui::Key& key, int timeoutMs) override {
    if (!ui::ScriptedConsole::ReadKey(key, timeoutMs)) return false;
    const int c = key.code;
    if (c == ui::kF6 || c == ui::kAltF6 || c == ui::kCtrlZ || c == ui::kCtrlY) searched = true;
    const bool edits = ui::IsTypedChar(c) || c == ui::kBackspace || c == ui::kDel || c == ui::AltLetter('d') ||
                       c == ui::AltLetter('e');
    if (!edits || !ed) return true;
    if (c == ui::AltLetter('e')) {
      for (int row = 1; row <= page::kFieldCount; ++row) edited.insert(ed->page.recordNumbers[row]);
    } else if (ed->form.current >= 1 && ed->form.current <= page::kFieldCount) {
      edited.insert(ed->page.recordNumbers[ed->form.current]);
    }
    return true;
  }
};

// The texts of all records, in record order.
std::vector<std::string> AllTexts(store::WorkFiles& w) {
  store::WorkFiles copy = w;
  std::vector<std::string> texts;
  for (int64_t n = 0; n < store::LineRecordCount(copy); ++n) {
    if (store::ReadLine(copy, static_cast<int32_t>(n)) != 0) Fail("record unreadable", std::to_string(n));
    texts.emplace_back(store::Text(copy.current));
  }
  return texts;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Undoing every step of the session, and again after reopening the files
// (the history as the journal keeps it), gives the work files byte for
// byte as loaded; redoing them all gives the session's end again.
void CheckUndoAll(store::WorkFiles& w, const std::vector<std::string>& loaded) {
  auto files = [&w] { return std::vector<std::string>{ReadAll(w.wrk.name), ReadAll(w.idx.name), ReadAll(w.fdx.name)}; };
  const std::vector<std::string> ended = files();
  store::CloseWorkFiles(w);
  if (store::OpenWorkFiles(w) != 0 || store::OpenJournal(w) != "") Fail("reopening with the journal failed");
  if (files() != ended) Fail("the recovery changed the work files");
  store::JournalStep step;
  size_t steps = 0;
  for (; store::CanUndo(w); ++steps)
    if (int e = store::Undo(w, step)) Fail("undo failed, error", std::to_string(e));
  if (files() != loaded) Fail("undoing all steps did not give the files as loaded");
  if (!store::CheckWorkFiles(w).empty()) Fail("work files damaged after undoing all:", store::CheckWorkFiles(w)[0]);
  for (size_t i = 0; i < steps; ++i)
    if (int e = store::Redo(w, step)) Fail("redo failed, error", std::to_string(e));
  if (files() != ended) Fail("redoing all steps did not give the session's end");
}

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e'; }

// A record the keys did not edit keeps its text. Passing over a header
// line writes back what the page shows, and the page shows the header's
// source lines as this program's own.
void CheckUneditedRecords(store::WorkFiles& w, const std::vector<std::string>& before,
                          const std::set<int32_t>& edited) {
  std::vector<std::string> after = AllTexts(w);
  for (size_t n = 0; n < before.size(); ++n) {
    if (after[n] == before[n] || edited.count(static_cast<int32_t>(n))) continue;
    if (after[n] == "1 SOUR Pelorin" && before[n].starts_with("1 SOUR")) continue;
    if (after[n] == "2 VERS " + std::string(pelorin::kVersion) && before[n].starts_with("2 VERS")) continue;
    // F4 passes the page-break mark of a deleted line on to the first line
    // that stays (a line of 80 characters keeps its end in a new record).
    if (!after[n].empty() && after[n][0] == char(store::kPageBreak) && before[n].starts_with(after[n].substr(1)))
      continue;
    Fail(("record " + std::to_string(n) + " changed without an edit on its row:").c_str(),
         "\"" + before[n] + "\" -> \"" + after[n] + "\"");
  }
}

void CheckAfterSession(store::WorkFiles& w, bool headEdited, const std::string& saved) {
  for (const std::string& p : store::CheckWorkFiles(w)) {
    // An index entry whose label is no longer in its line: the editor lets
    // the user retype a label; the index is rebuilt at the next import.
    if (p.find(" entry ") == std::string::npos) Fail("work files:", p);
  }
  store::WorkFiles copy = w;
  const int64_t records = store::LineRecordCount(copy);
  int32_t n = 0;
  bool trailer = false;
  for (int64_t step = 0; step < records; ++step) {
    if (store::ReadLine(copy, n) != 0) Fail("chain read failed at record", std::to_string(n));
    if (copy.current.length > store::kMaxLineText) Fail("line over 80 characters at record", std::to_string(n));
    std::string text(store::Text(copy.current));
    if (n == 0) {
      if (!headEdited && text != "0 HEAD") Fail("record 0 changed without an edit on its row:", text);
      if (!text.empty() && !IsNumberChar(text[0])) Fail("record 0 does not begin with a level:", text);
    }
    if (text == "0 TRLR") {
      trailer = true;
      break;
    }
    n = copy.current.next;
  }
  if (!trailer) Fail("no 0 TRLR within the record count", std::to_string(records));

  int e = gedcom_io::ExportWorkFile(w, saved);
  if (e != 0) Fail("save failed, error", std::to_string(e));
  std::ifstream in(saved, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // Long lines no edit touched come back whole, as read: no length rule.
  std::string shape = round_trip::CheckShape(got.str(), true);
  if (!shape.empty()) Fail("saved file:", shape);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = WorkDir();
  Bytes in{data, size};
  const std::string gedcom = dir + "/EDITOR.GED", saved = dir + "/EDITOR_SAVED.GED";
  {
    std::ofstream out(gedcom, std::ios::binary | std::ios::trunc);
    out << BuildGedcom(in);
  }
  const std::string script = DecodeKeys(in, 3000);

  NoSyncFileLayer files;
  TrackingConsole console;
  ui::Ui u;
  u.console = &console;
  ui::FrameState frame;
  frame.startDirectory = dir;
  frame.currentFileName = gedcom;
  store::WorkFiles w;
  w.files = &files;
  page::EditorState ed;
  page::BindEditorState(ed, u, frame, w);
  ed.services.freeBytes = [] { return int64_t{123456}; };
  // F8 runs no program: the scripted console only records it.
  ed.services.runDosShell = [&u](const std::string& program, const std::string&) {
    u.console->RunProgram(program, "");
    ui::RestoreScreen(u, 1);
    ui::ReleaseSlot(u, 1);
  };
  editor::InstallEditorCommands(ed);
  editor::DefineEditorFields(ed);
  console.ed = &ed;

  store::AssignNames(w, gedcom, dir);
  gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, gedcom, dir);
  if (r.outcome != gedcom_io::ImportOutcome::kImported) Fail("import failed");
  if (store::OpenWorkFiles(w) != 0) Fail("open failed");
  w.personCount = static_cast<uint32_t>(store::IndexRecordCount(w.idx));
  w.familyCount = static_cast<uint32_t>(store::IndexRecordCount(w.fdx));
  if (store::OpenJournal(w) != "" || !store::JournalOpen(w)) Fail("journal not made");
  if (store::ReadLine(w, 0) != 0) Fail("record 0 unreadable");
  w.lineBeingSplit = std::string(store::Text(w.current));

  const std::vector<std::string> before = AllTexts(w);
  const std::vector<std::string> loadedFiles = {ReadAll(w.wrk.name), ReadAll(w.idx.name), ReadAll(w.fdx.name)};
  console.AddKeys(script);
  try {
    editor::StartEditing(ed);
  } catch (const ui::ScriptEnded&) {
  }
  // After a search the records a replace changed are not known here; the
  // work-file checker and the save below still hold.
  if (!console.searched) CheckUneditedRecords(w, before, console.edited);
  CheckAfterSession(w, console.edited.count(0) != 0, saved);
  CheckUndoAll(w, loadedFiles);

  store::CloseWorkFiles(w);
  for (auto* f : {&w.wrk, &w.idx, &w.fdx}) files.Delete(f->name);
  files.Delete(w.journal->name);
  (void)store::DeleteOriginalForms(w);
  files.Delete(saved);
  return 0;
}
