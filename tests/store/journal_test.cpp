// The journal: groups, undo and redo against a model, recovery after a
// crash at every write, a cut or damaged journal.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "store/file_layer.h"
#include "store/journal.h"
#include "store/line_cache.h"
#include "store/store.h"
#include "store/work_files.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace store;
using test_support::ReadFile;
using test_support::TempDir;

using Doc = std::vector<std::string>;

// The three work files, the journal and its checkpoint ("" when there is
// none), byte for byte; equal when the work files are.
struct Files {
  std::string wrk, idx, fdx, jnl, jcp;
  bool operator==(const Files& o) const { return wrk == o.wrk && idx == o.idx && fdx == o.fdx; }
};

Files Snapshot(const TempDir& dir) {
  return {ReadFile(dir.File("family.WRK")), ReadFile(dir.File("family.IDX")), ReadFile(dir.File("family.FDX")),
          ReadFile(dir.File("family.JNL")), ReadFile(dir.File("family.JCP"))};
}

void Restore(const TempDir& dir, const Files& f) {
  dir.Write("family.WRK", f.wrk);
  dir.Write("family.IDX", f.idx);
  dir.Write("family.FDX", f.fdx);
  dir.Write("family.JNL", f.jnl);
  if (f.jcp.empty()) std::remove(dir.File("family.JCP").c_str());
  else dir.Write("family.JCP", f.jcp);
}

// Work files of a small document: "0 HEAD @P@" and `lines` lines, the chain
// ending at the record count as a fresh import leaves it; one person.
void MakeWorkFiles(const TempDir& dir, int lines) {
  WorkFiles w;
  AssignNames(w, "family.ged", dir.path());
  ASSERT_EQ(CreateRecordFile(w, w.wrk), 0);
  ASSERT_EQ(CreateRecordFile(w, w.idx), 0);
  ASSERT_EQ(CreateRecordFile(w, w.fdx), 0);
  for (int i = 0; i <= lines; ++i) {
    SetText(w.current, i == 0 ? std::string("0 HEAD @P@") : "1 NOTE line " + std::to_string(i));
    w.current.previous = i - 1;
    w.current.next = i + 1;
    ASSERT_EQ(WriteLine(w, i), 0);
  }
  SetLabel(w.indexBuffer, "P@");
  w.indexBuffer.record = 0;
  ASSERT_EQ(AppendIndex(w, w.idx), 0);
  CloseWorkFiles(w);
}

// Opens the work files of `dir` through `files`; returns the journal's message.
// Images per journal entry for Open: a small number writes groups in parts.
size_t gImagesPerEntry = kImagesPerEntry;
// Journal bytes a checkpoint must cover, for Open: 0 writes one at every
// close (CheckpointEveryClose).
int64_t gCheckpointBytes = kCheckpointBytes;

struct CheckpointEveryClose {
  CheckpointEveryClose() { gCheckpointBytes = 0; }
  ~CheckpointEveryClose() { gCheckpointBytes = kCheckpointBytes; }
};
// The work after which a large change writes a checkpoint at once, for Open:
// 0 writes one after every change and every part of a group.
int64_t gCheckpointAfterBytes = kCheckpointAfterBytes;

std::string Open(WorkFiles& w, const TempDir& dir, FileLayer* files = nullptr) {
  w = WorkFiles{};
  w.files = files;
  w.journal->imagesPerEntry = gImagesPerEntry;
  w.journal->checkpointBytes = gCheckpointBytes;
  w.journal->checkpointAfterBytes = gCheckpointAfterBytes;
  AssignNames(w, "family.ged", dir.path());
  EXPECT_EQ(OpenWorkFiles(w), 0);
  w.personCount = static_cast<uint32_t>(IndexRecordCount(w.idx));
  return OpenJournal(w);
}

// The document: the chain from record 0, with the record numbers.
Doc Read(WorkFiles& w, std::vector<int32_t>* records = nullptr) {
  Doc doc;
  if (records) records->clear();
  int64_t steps = LineRecordCount(w);
  if (ReadLine(w, 0)) return doc;
  do {
    doc.emplace_back(Text(w.current));
    if (records) records->push_back(w.currentNumber);
  } while (ReadNextLine(w, steps));
  return doc;
}

// One random change of the document, made through the store and in the model.
int RandomChange(WorkFiles& w, Doc& model, std::mt19937& random) {
  std::vector<int32_t> records;
  Read(w, &records);
  // After a failed write the group holds no more than it had (a group in
  // parts may be taken back): no change is made on a document the model
  // does not describe. Nor on one that cannot be read (the head line is
  // always there).
  if (records.empty() || records.size() < model.size()) return kErrShortRead;
  const auto pick = [&](size_t from, size_t to) { return from + random() % (to - from + 1); };
  const std::string text = "1 NOTE change " + std::to_string(random() % 1000);
  switch (random() % 4) {
    case 0: {  // a line edit (never the head line)
      if (model.size() < 2) return 0;
      size_t i = pick(1, model.size() - 1);
      if (int e = ReadLine(w, records[i])) return e;
      SetText(w.current, text);
      model[i] = text;
      return WriteLine(w, records[i]);
    }
    case 1: {  // a line inserted
      size_t i = pick(0, model.size() - 1);
      int e = 0;
      InsertLineAfter(w, records[i], text, &e);
      model.insert(model.begin() + static_cast<long>(i) + 1, text);
      return e;
    }
    case 2: {  // lines unlinked
      if (model.size() < 3) return 0;
      size_t f = pick(1, model.size() - 1), n = pick(f + 1, model.size());
      model.erase(model.begin() + static_cast<long>(f), model.begin() + static_cast<long>(n));
      return UnlinkLines(w, records[f], n < records.size() ? records[n] : -1);
    }
    default: {  // a person added to the index
      SetLabel(w.indexBuffer, "P@");
      w.indexBuffer.record = 0;
      ++w.personCount;
      return AppendIndex(w, w.idx);
    }
  }
}

// One user action: a group of one to three changes.
int RandomGroup(WorkFiles& w, Doc& model, std::mt19937& random) {
  BeginGroup(w, "change");
  int first = 0;
  for (unsigned n = 1 + random() % 3; n > 0; --n) {
    int e = RandomChange(w, model, random);
    if (e && !first) first = e;
  }
  int e = EndGroup(w);
  return first ? first : e;
}

// Runs a test body with whole groups, and with groups written in parts of
// at most two images.
struct EntryLimits {
  template <typename Body>
  explicit EntryLimits(Body body) {
    for (size_t limit : {kImagesPerEntry, size_t(2)}) {
      SCOPED_TRACE("images per entry " + std::to_string(limit));
      gImagesPerEntry = limit;
      body();
      gImagesPerEntry = kImagesPerEntry;
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
};

TEST(Journal, RandomEditsUndosAndRedosFollowTheModel) {
  EntryLimits{[] {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    MakeWorkFiles(dir, 6);
    WorkFiles w;
    ASSERT_EQ(Open(w, dir), "");
    std::mt19937 random(seed);
    const Files loaded = Snapshot(dir);
    // The history as the model sees it: documents and files after each group.
    std::vector<Doc> docs{Read(w)};
    std::vector<Files> files{loaded};
    std::vector<uint32_t> persons{w.personCount};
    size_t at = 0;  // groups applied
    for (int step = 0; step < 60; ++step) {
      const unsigned what = random() % 10;
      JournalStep s;
      bool done = false;
      if (what < 2) {
        ASSERT_EQ(Undo(w, s, &done), 0);
        ASSERT_EQ(done, at > 0);
        if (done) --at;
      } else if (what < 3) {
        ASSERT_EQ(Redo(w, s, &done), 0);
        ASSERT_EQ(done, at + 1 < docs.size());
        if (done) ++at;
      } else {
        Doc model = docs[at];
        const int64_t end = w.journal->end;
        ASSERT_EQ(RandomGroup(w, model, random), 0);
        if (w.journal->end == end) {  // nothing changed: no group
          ASSERT_EQ(model, docs[at]);
          continue;
        }
        docs.resize(at + 1);
        files.resize(at + 1);
        persons.resize(at + 1);
        docs.push_back(model);
        files.push_back(Snapshot(dir));
        persons.push_back(w.personCount);
        ++at;
      }
      ASSERT_EQ(Read(w), docs[at]) << "step " << step;
      ASSERT_TRUE(Snapshot(dir) == files[at]) << "step " << step;
      ASSERT_EQ(w.personCount, persons[at]);
      ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    }
    // Across a restart: the same history. Undo^n then redo^n comes back to
    // the same document; undoing everything gives the files as loaded.
    CloseWorkFiles(w);
    ASSERT_EQ(Open(w, dir), "");
    ASSERT_EQ(w.journal->done.size(), at);
    ASSERT_EQ(w.journal->undone.size(), docs.size() - 1 - at);
    ASSERT_EQ(Read(w), docs[at]);
    JournalStep s;
    size_t n = at;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(Undo(w, s), 0);
    ASSERT_TRUE(Snapshot(dir) == loaded);
    ASSERT_EQ(Read(w), docs[0]);
    bool done = true;
    ASSERT_EQ(Undo(w, s, &done), 0);
    EXPECT_FALSE(done);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(Redo(w, s), 0);
    ASSERT_EQ(Read(w), docs[at]);
    ASSERT_TRUE(Snapshot(dir) == files[at]);
  }
  }};
}

TEST(Journal, AGroupSeesItsOwnWritesAndReachesTheFilesOnlyAtItsEnd) {
  TempDir dir;
  MakeWorkFiles(dir, 3);
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  const std::string before = ReadFile(dir.File("family.WRK"));
  BeginGroup(w, "line edit in @I1@", {0, 2});
  ASSERT_EQ(ReadLine(w, 2), 0);
  SetText(w.current, "1 NOTE new");
  ASSERT_EQ(WriteLine(w, 2), 0);
  const int32_t added = InsertLineAfter(w, 2, "2 CONT more");
  ASSERT_EQ(added, 4);
  EXPECT_EQ(LineRecordCount(w), 5);
  ASSERT_EQ(ReadLine(w, 2), 0);
  EXPECT_EQ(Text(w.current), "1 NOTE new");
  EXPECT_EQ(w.current.next, added);
  LineRecord peeked;
  ASSERT_EQ(PeekLine(w, added, peeked), 0);
  EXPECT_EQ(Text(peeked), "2 CONT more");
  LineCache cache;
  int error = 0;
  for (int32_t n : {2, 1, added}) {
    const uint8_t* raw = CachedLine(w, cache, n, error);
    ASSERT_NE(raw, nullptr) << n;
    EXPECT_EQ(RawText(raw), n == 2 ? "1 NOTE new" : n == 1 ? "1 NOTE line 1" : "2 CONT more");
  }
  EXPECT_EQ(ReadFile(dir.File("family.WRK")), before);  // nothing written yet
  ASSERT_EQ(EndGroup(w, {0, added}), 0);
  EXPECT_EQ(LineRecordCount(w), 5);
  EXPECT_EQ(Read(w), (Doc{"0 HEAD @P@", "1 NOTE line 1", "1 NOTE new", "2 CONT more", "1 NOTE line 3"}));
  JournalStep s;
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_EQ(s.description, "line edit in @I1@");
  EXPECT_EQ(s.view.cursorRecord, 2);
  EXPECT_EQ(ReadFile(dir.File("family.WRK")), before);
  ASSERT_EQ(Redo(w, s), 0);
  EXPECT_EQ(s.view.cursorRecord, added);
  // A group that writes nothing, or writes a record as it was, leaves no entry.
  const int64_t end = w.journal->end;
  BeginGroup(w, "nothing");
  ASSERT_EQ(ReadLine(w, 1), 0);
  ASSERT_EQ(WriteLine(w, 1), 0);
  ASSERT_EQ(EndGroup(w), 0);
  EXPECT_EQ(w.journal->end, end);
  // A write outside any group is a group of its own.
  ASSERT_EQ(ReadLine(w, 1), 0);
  SetText(w.current, "1 NOTE alone");
  ASSERT_EQ(WriteLine(w, 1), 0);
  EXPECT_EQ(w.journal->done.size(), 2u);
  // A copy of the WorkFiles (a walk of its own) writes into the same group.
  const int64_t count = LineRecordCount(w);
  BeginGroup(w, "by a copy");
  WorkFiles copy = w;
  const int32_t more = InsertLineAfter(copy, 1, "1 NOTE by the copy");
  EXPECT_EQ(more, count);
  EXPECT_EQ(LineRecordCount(w), count + 1);
  ASSERT_EQ(EndGroup(w), 0);
  EXPECT_EQ(LineRecordCount(w), count + 1);
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_EQ(LineRecordCount(w), count);
  EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
}

// A scenario of actions (groups, undos, redos) run through a file layer;
// stops at the first failure. Returns the actions completed; docs gets the
// document after each (docs[0]: as loaded).
size_t RunScenario(const TempDir& dir, FaultyFileLayer& layer, std::vector<Doc>* docs, int* changesAtOpen) {
  WorkFiles w;
  std::string message = Open(w, dir, &layer);
  if (changesAtOpen) *changesAtOpen = layer.changes;
  if (!JournalOpen(w)) return 0;
  std::mt19937 random(7);
  Doc model = Read(w);
  if (docs) docs->assign(1, model);
  size_t completed = 0;
  for (int action = 0; action < 14; ++action) {
    JournalStep s;
    int e = 0;
    if (action == 5 || action == 6 || action == 11) e = Undo(w, s);
    else if (action == 7) e = Redo(w, s);
    else e = RandomGroup(w, model, random);
    if (e) break;
    ++completed;
    if (docs) docs->push_back(Read(w));
  }
  CloseWorkFiles(w);
  return completed;
}

TEST(Journal, ACrashAtAnyWriteOrSyncLosesAtMostTheActionUnderWay) {
  EntryLimits{[] {
  std::vector<Doc> docs;
  int atOpen = 0, total = 0;
  {
    TempDir dir;
    MakeWorkFiles(dir, 8);
    FaultyFileLayer layer;
    layer.crashAt = INT32_MAX;  // tracked as the crashing runs are, never crashing
    ASSERT_EQ(RunScenario(dir, layer, &docs, &atOpen), 14u);
    total = layer.changes;
  }
  ASSERT_GT(total, atOpen);
  int lost = 0, kept = 0;  // crashes that lost or kept the action under way
  for (int n = 1; n <= total; ++n) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("crash at change " + std::to_string(n) + ", seed " + std::to_string(seed));
      TempDir dir;
      MakeWorkFiles(dir, 8);
      FaultyFileLayer layer;
      layer.crashAt = n;
      layer.crashSeed = seed;
      size_t k = RunScenario(dir, layer, nullptr, nullptr);
      ASSERT_TRUE(layer.crashed);
      WorkFiles w;
      std::string message = Open(w, dir);
      ASSERT_TRUE(JournalOpen(w));
      Doc doc = Read(w);
      ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
      // Never a journal set aside: one torn while it was made was never
      // under its name.
      ASSERT_EQ(message, "");
      ASSERT_FALSE(std::filesystem::exists(dir.File("family.JNL.bad")));
      if (n <= atOpen) {
        // While the journal was being made: no history, the files as loaded.
        ASSERT_EQ(doc, docs[0]);
        continue;
      }
      ASSERT_TRUE(doc == docs[k] || doc == docs[k + 1]) << "after " << k << " actions";
      ++(doc == docs[k] ? lost : kept);
      // Undoing all of it gives the document as loaded.
      JournalStep s;
      while (CanUndo(w)) ASSERT_EQ(Undo(w, s), 0);
      ASSERT_EQ(Read(w), docs[0]);
      ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    }
  }
  EXPECT_GT(lost, 0);
  EXPECT_GT(kept, 0);
  std::printf("%d changes, %d crashes lost the action under way, %d kept it\n", total, lost, kept);
  }};
}

// A new journal's name is made durable before any edit relies on it: its
// directory is synced once the journal stands under its name; a failed
// sync is reported and leaves no journal (the next open makes one).
TEST(Journal, ItsDirectoryIsSyncedOnceANewJournalHasItsName) {
  struct Recording : FaultyFileLayer {
    std::string journal;
    std::vector<bool> named;  // at each directory sync: the journal under its name, no temporary
    int SyncDirectoryOf(const std::string& path) override {
      named.push_back(Exists(journal) && !Exists(journal + ".tmp"));
      return FaultyFileLayer::SyncDirectoryOf(path);
    }
  };
  for (int fail : {0, 1}) {
    SCOPED_TRACE(fail ? "the sync fails" : "the sync works");
    TempDir dir;
    MakeWorkFiles(dir, 8);
    Recording layer;
    layer.journal = dir.File("family.JNL");
    layer.failDirectorySyncAt = fail;
    WorkFiles w;
    EXPECT_EQ(Open(w, dir, &layer), "");
    EXPECT_EQ(layer.named, std::vector<bool>{true});
    EXPECT_EQ(JournalOpen(w), fail == 0);
    EXPECT_EQ(std::filesystem::exists(dir.File("family.JNL")), fail == 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("family.JNL.tmp")));
    CloseWorkFiles(w);
    if (fail) {
      EXPECT_EQ(Open(w, dir), "");
      EXPECT_TRUE(JournalOpen(w));
      CloseWorkFiles(w);
    }
  }
}

// One group that rewrites every note line of a document of 16, in parts of
// at most three images; the files after each part went ahead.
struct GroupInParts {
  Doc before, after;
  Files filesBefore, filesAfter;
  std::vector<int64_t> partEnds;   // where each part ends in the journal
  std::vector<Files> afterPart;    // the files once each part was written
  int64_t first = 0, end = 0;      // the group's first byte and its end
  size_t maxImages = 0;            // the most images the open group held
};

// checkpoints: one after every part (as a large group writes them once
// enough work came since the last).
GroupInParts MakeGroupInParts(const TempDir& dir, bool checkpoints = false) {
  GroupInParts g;
  MakeWorkFiles(dir, 16);
  gImagesPerEntry = 3;
  gCheckpointAfterBytes = checkpoints ? 0 : kCheckpointAfterBytes;
  WorkFiles w;
  EXPECT_EQ(Open(w, dir), "");
  std::mt19937 random(5);
  Doc model = Read(w);
  EXPECT_EQ(RandomGroup(w, model, random), 0);  // a small group before it
  g.before = Read(w);
  g.filesBefore = Snapshot(dir);
  g.first = w.journal->end;
  BeginGroup(w, "replace");
  for (int32_t n = 1; n <= 16; ++n) {
    EXPECT_EQ(ReadLine(w, n), 0);
    SetText(w.current, "1 NOTE changed " + std::to_string(n));
    const int64_t last = w.journal->lastPart;
    EXPECT_EQ(WriteLine(w, n), 0);
    g.maxImages = std::max(g.maxImages, w.journal->images.size());
    if (w.journal->lastPart != last) {
      g.partEnds.push_back(w.journal->end);
      g.afterPart.push_back(Snapshot(dir));
    }
  }
  EXPECT_EQ(EndGroup(w), 0);
  g.end = w.journal->end;
  g.after = Read(w);
  CloseWorkFiles(w);
  g.filesAfter = Snapshot(dir);
  gImagesPerEntry = kImagesPerEntry;
  gCheckpointAfterBytes = kCheckpointAfterBytes;
  return g;
}

TEST(Journal, AGroupLargerThanAnEntryIsWrittenInPartsAndTakenWhole) {
  TempDir dir;
  const GroupInParts g = MakeGroupInParts(dir);
  EXPECT_GE(g.partEnds.size(), 4u);
  EXPECT_LE(g.maxImages, 3u);
  ASSERT_NE(g.after, g.before);
  // Across a restart: the group is one step of the history, undone and
  // redone whole, and so again after the next restart.
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  EXPECT_EQ(w.journal->done.size(), 2u);
  EXPECT_EQ(Read(w), g.after);
  JournalStep s;
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_EQ(s.description, "replace");
  EXPECT_EQ(Read(w), g.before);
  EXPECT_TRUE(Snapshot(dir) == g.filesBefore);
  ASSERT_EQ(Redo(w, s), 0);
  EXPECT_EQ(Read(w), g.after);
  ASSERT_EQ(Undo(w, s), 0);
  CloseWorkFiles(w);
  ASSERT_EQ(Open(w, dir), "");
  EXPECT_EQ(Read(w), g.before);
  EXPECT_EQ(w.journal->undone.size(), 1u);
  ASSERT_EQ(Redo(w, s), 0);
  EXPECT_EQ(Read(w), g.after);
  EXPECT_TRUE(Snapshot(dir) == g.filesAfter);
  EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
}

// Every cut, without and with checkpoints, in four shards of every fourth
// byte so that the cases run side by side.
class GroupInPartsTorn : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(GroupInPartsTorn, AtAnyByteIsDroppedWhole) {
  const bool checkpoints = std::get<0>(GetParam());
  const int shard = std::get<1>(GetParam());
  {
  TempDir dir;
  const GroupInParts g = MakeGroupInParts(dir, checkpoints);
  for (int64_t cut = g.first + shard; cut < g.end; cut += 4) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + (checkpoints ? ", a checkpoint after each part" : ""));
    // The files as the crash left them: every part written whole before the
    // cut has reached them.
    Files f = g.filesBefore;
    for (size_t k = 0; k < g.partEnds.size(); ++k)
      if (g.partEnds[k] <= cut) f = g.afterPart[k];
    f.jnl = g.filesAfter.jnl.substr(0, size_t(cut));
    Restore(dir, f);
    WorkFiles w;
    ASSERT_EQ(Open(w, dir), "");
    ASSERT_EQ(Read(w), g.before);
    ASSERT_EQ(w.journal->done.size(), 1u);
    ASSERT_EQ(w.journal->end, g.first);
    ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    CloseWorkFiles(w);
    ASSERT_TRUE(Snapshot(dir) == g.filesBefore);
    ASSERT_EQ(int64_t(ReadFile(dir.File("family.JNL")).size()), g.first);
  }
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, GroupInPartsTorn,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, 4)));

// The open that takes back a group in parts, crashed at each of its writes:
// the parts leave the journal only once the work files no longer hold
// them, so the next open still finds the document as before the group.
TEST(Journal, ACrashWhileAGroupInPartsIsTakenBackKeepsTheDocumentBeforeIt) {
  for (bool checkpoints : {false, true}) {
  TempDir dir;
  const GroupInParts g = MakeGroupInParts(dir, checkpoints);
  for (size_t k = 0; k + 1 < g.partEnds.size(); ++k) {
    Files f = g.afterPart[k];
    f.jnl = g.filesAfter.jnl.substr(0, size_t(g.partEnds[k]));
    if (!checkpoints) f.jcp.clear();
    for (int n = 1;; ++n) {
      SCOPED_TRACE("parts " + std::to_string(k + 1) + ", crash at change " + std::to_string(n) +
                   (checkpoints ? ", a checkpoint after each part" : ""));
      Restore(dir, f);
      FaultyFileLayer layer;
      layer.crashAt = n;
      layer.crashSeed = unsigned(n);
      {
        WorkFiles w;
        Open(w, dir, &layer);
        CloseWorkFiles(w);
      }
      WorkFiles w;
      ASSERT_EQ(Open(w, dir), "");
      ASSERT_EQ(Read(w), g.before);
      ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
      CloseWorkFiles(w);
      if (!layer.crashed) break;
    }
  }
  }
}

// The open that takes back a group in parts writes the before-images and
// syncs nothing (the editor shows at once); the parts leave the journal
// with the next change, after a sync of the work files. A crash at any of
// that change's writes or syncs leaves the document before the group, with
// or without the change.
TEST(Journal, PartsTakenBackAtAnOpenLeaveTheJournalWithTheNextChange) {
  for (bool checkpoints : {false, true}) {
    TempDir dir;
    const GroupInParts g = MakeGroupInParts(dir, checkpoints);
    Files f = g.afterPart[1];
    f.jnl = g.filesAfter.jnl.substr(0, size_t(g.partEnds[1]));
    if (!checkpoints) f.jcp.clear();
    auto change = [](WorkFiles& w) {
      int e = ReadLine(w, 2);
      SetText(w.current, "1 NOTE after the crash");
      return e ? e : WriteLine(w, 2);
    };
    Doc changed;
    {
      Restore(dir, f);
      FaultyFileLayer layer;
      WorkFiles w;
      ASSERT_EQ(Open(w, dir, &layer), "");
      EXPECT_EQ(layer.syncs, 0);
      EXPECT_EQ(Read(w), g.before);
      EXPECT_EQ(int64_t(ReadFile(dir.File("family.JNL")).size()), g.partEnds[1]);
      ASSERT_EQ(change(w), 0);
      EXPECT_EQ(int64_t(ReadFile(dir.File("family.JNL")).size()), w.journal->allocated);
      changed = Read(w);
      EXPECT_NE(changed, g.before);
      CloseWorkFiles(w);
    }
    for (int n = 1;; ++n) {
      SCOPED_TRACE("crash at change " + std::to_string(n) + (checkpoints ? ", a checkpoint after each part" : ""));
      Restore(dir, f);
      FaultyFileLayer layer;
      layer.crashAt = n;
      layer.crashSeed = unsigned(n);
      {
        WorkFiles w;
        if (Open(w, dir, &layer) == "" && JournalOpen(w)) (void)change(w);
        CloseWorkFiles(w);
      }
      WorkFiles w;
      ASSERT_EQ(Open(w, dir), "");
      const Doc doc = Read(w);
      ASSERT_TRUE(doc == g.before || doc == changed);
      ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
      CloseWorkFiles(w);
      if (!layer.crashed) break;
    }
  }
}

// A crash after a group in parts ended, before the checkpoint its end
// writes: the open starts from the checkpoint after its last part that
// reached the work files, replays only what follows (a byte flipped in the
// part before goes unnoticed) and ends with the document the whole journal
// gives.
TEST(Journal, ACrashAfterAGroupInPartsReplaysOnlyThePartsAfterItsLastCheckpoint) {
  TempDir dir;
  const GroupInParts g = MakeGroupInParts(dir, true);
  ASSERT_GE(g.partEnds.size(), 3u);
  for (size_t k = 0; k < g.partEnds.size(); ++k) {
    for (bool flipped : {false, true}) {
      SCOPED_TRACE("from the checkpoint after part " + std::to_string(k + 1) + (flipped ? ", first part flipped" : ""));
      Files f = g.afterPart[k];
      f.jnl = g.filesAfter.jnl;
      if (flipped) {
        if (k == 0) continue;  // its own part ends where the checkpoint is
        f.jnl[size_t(g.first) + 12] ^= 1;
      }
      Restore(dir, f);
      WorkFiles w;
      ASSERT_EQ(Open(w, dir), "");
      EXPECT_EQ(Read(w), g.after);
      EXPECT_EQ(w.journal->done.size(), 2u);
      EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
      EXPECT_EQ(w.journal->unchecked, g.end - g.partEnds[k]);
      CloseWorkFiles(w);
      EXPECT_TRUE(Snapshot(dir) == g.filesAfter);
      if (flipped) continue;
      ASSERT_EQ(Open(w, dir), "");
      JournalStep s;
      ASSERT_EQ(Undo(w, s), 0);
      EXPECT_EQ(Read(w), g.before);
      EXPECT_TRUE(Snapshot(dir) == g.filesBefore);
      CloseWorkFiles(w);
    }
  }
}

// Three groups; the files before the last one, and the journal after it.
struct ThreeGroups {
  Files beforeLast, after;
  std::vector<Doc> docs;
  int64_t lastEntry = 0;  // where the last group's entry begins
  int64_t end = 0;        // ... and ends (zeros follow)
};

ThreeGroups MakeThreeGroups(const TempDir& dir) {
  ThreeGroups t;
  MakeWorkFiles(dir, 5);
  WorkFiles w;
  EXPECT_EQ(Open(w, dir), "");
  std::mt19937 random(3);
  Doc model = Read(w);
  t.docs.push_back(model);
  for (int g = 0; g < 3; ++g) {
    if (g == 2) {
      t.beforeLast = Snapshot(dir);
      t.lastEntry = w.journal->end;
    }
    EXPECT_EQ(RandomGroup(w, model, random), 0);
    t.docs.push_back(Read(w));
  }
  t.end = w.journal->end;
  CloseWorkFiles(w);
  t.after = Snapshot(dir);
  return t;
}

TEST(Journal, ACutOrDamagedLastGroupIsDroppedOnLoad) {
  TempDir dir;
  const ThreeGroups t = MakeThreeGroups(dir);
  const int64_t size = t.end;
  auto expectTwoGroups = [&](const std::string& what) {
    WorkFiles w;
    ASSERT_EQ(Open(w, dir), "") << what;
    ASSERT_EQ(Read(w), t.docs[2]) << what;
    ASSERT_EQ(w.journal->done.size(), 2u) << what;
    ASSERT_EQ(w.journal->end, t.lastEntry) << what;
    CloseWorkFiles(w);
    ASSERT_EQ(static_cast<int64_t>(ReadFile(dir.File("family.JNL")).size()), t.lastEntry) << what;
  };
  for (int64_t cut = t.lastEntry; cut < size; ++cut) {
    Files f = t.beforeLast;
    f.jnl = t.after.jnl.substr(0, static_cast<size_t>(cut));
    Restore(dir, f);
    expectTwoGroups("cut at " + std::to_string(cut));
  }
  for (int64_t at = t.lastEntry; at < size; at += 3) {  // a bit of every third byte
    Files f = t.beforeLast;
    f.jnl = t.after.jnl;
    f.jnl[static_cast<size_t>(at)] = static_cast<char>(f.jnl[static_cast<size_t>(at)] ^ (1 << (at % 8)));
    Restore(dir, f);
    expectTwoGroups("bit flipped at " + std::to_string(at));
  }
  // Whole, the journal gives all three groups again (the work files as
  // before the last group: its writes never reached them).
  Files f = t.beforeLast;
  f.jnl = t.after.jnl;
  Restore(dir, f);
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  EXPECT_EQ(Read(w), t.docs[3]);
  EXPECT_TRUE(Snapshot(dir) == t.after);
}

TEST(Journal, AJournalThatDoesNotFitIsSetAside) {
  TempDir dir;
  const ThreeGroups t = MakeThreeGroups(dir);
  struct Case {
    const char* what;
    int64_t at;  // byte to flip (-1: a journal of other work files)
  };
  const Case cases[] = {{"damaged header", 3}, {"damaged first group", kJournalHeaderSize + 20}, {"other files", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f = t.after;
    f.jcp.clear();  // as a crash leaves it: read whole at the open
    if (c.at >= 0) {
      f.jnl[static_cast<size_t>(c.at)] ^= 1;
    } else {
      // Work files that are shorter than the journal's beginning.
      f.wrk.resize(f.wrk.size() / 2 / kLineRecordSize * kLineRecordSize);
      f.wrk.resize(kLineRecordSize);
    }
    Restore(dir, f);
    WorkFiles w;
    EXPECT_EQ(Open(w, dir), "family.JNL does not fit the work files: set aside, no undo history");
    EXPECT_TRUE(JournalOpen(w));
    EXPECT_FALSE(CanUndo(w));
    EXPECT_EQ(ReadFile(dir.File("family.JNL.bad")), f.jnl);
    EXPECT_EQ(ReadFile(dir.File("family.WRK")), f.wrk);  // the work files as they were
    // The fresh journal works.
    ASSERT_EQ(ReadLine(w, 0), 0);
    SetText(w.current, "0 HEAD @P@ again");
    ASSERT_EQ(WriteLine(w, 0), 0);
    EXPECT_TRUE(CanUndo(w));
    CloseWorkFiles(w);
  }
}

TEST(Journal, WorkFilesWithoutAJournalOpenWithAnEmptyHistory) {
  TempDir dir;
  MakeWorkFiles(dir, 2);
  WorkFiles w;
  EXPECT_EQ(Open(w, dir), "");
  EXPECT_TRUE(dir.Exists("family.JNL"));
  EXPECT_FALSE(CanUndo(w));
  EXPECT_FALSE(CanRedo(w));
  EXPECT_EQ(DeleteJournal(w), 0);
  EXPECT_FALSE(dir.Exists("family.JNL"));
  // Unjournalled, a write goes straight to the file.
  ASSERT_EQ(ReadLine(w, 1), 0);
  SetText(w.current, "1 NOTE direct");
  ASSERT_EQ(WriteLine(w, 1), 0);
  EXPECT_NE(ReadFile(dir.File("family.WRK")).find("1 NOTE direct"), std::string::npos);
}

// Each group ends with a clear table of images, whether it held a few (only
// their slots are cleared), many, or records written as they were: a slot
// left behind would hand the next group a wrong image of its record.
TEST(Journal, EveryGroupEndsWithAClearTableOfImages) {
  TempDir dir;
  const int lines = 300;
  MakeWorkFiles(dir, lines);
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  Doc model = Read(w);
  const std::vector<int> sizes = {1, 3, 1, 40, 2, 0, 299};
  for (size_t g = 0; g < sizes.size(); ++g) {
    SCOPED_TRACE(g);
    BeginGroup(w, "edit");
    for (int k = 0; k < sizes[g]; ++k) {
      const int32_t n = 1 + int32_t((k * 7 + g) % lines);
      ASSERT_EQ(ReadLine(w, n), 0);
      if (k % 3 != 2) {  // every third one written as it was
        const std::string text = "1 NOTE g" + std::to_string(g) + " k" + std::to_string(k);
        SetText(w.current, text);
        model[size_t(n)] = text;
      }
      ASSERT_EQ(WriteLine(w, n), 0);
    }
    ASSERT_EQ(EndGroup(w), 0);
    const Journal& j = *w.journal;
    EXPECT_TRUE(std::all_of(j.imageSlots.begin(), j.imageSlots.end(), [](uint32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(j.imageFilter.begin(), j.imageFilter.end(), [](uint64_t v) { return v == 0; }));
    EXPECT_EQ(GroupImage(w, 0, 1), nullptr);
    EXPECT_EQ(Read(w), model);
  }
  const Doc first = Read(w);
  JournalStep s;
  for (size_t n = w.journal->done.size(); n > 0; --n) ASSERT_EQ(Undo(w, s), 0);
  TempDir other;
  MakeWorkFiles(other, lines);
  WorkFiles fresh;
  ASSERT_EQ(Open(fresh, other), "");
  EXPECT_EQ(Read(w), Read(fresh));
  while (!w.journal->undone.empty()) ASSERT_EQ(Redo(w, s), 0);
  EXPECT_EQ(Read(w), first);
}

TEST(Journal, AFailedCommitLeavesTheFilesAsBefore) {
  TempDir dir;
  MakeWorkFiles(dir, 3);
  FaultyFileLayer layer;
  WorkFiles w;
  ASSERT_EQ(Open(w, dir, &layer), "");
  const Files before = Snapshot(dir);
  layer.failWriteAt = layer.writes + 1;  // the journal append
  BeginGroup(w, "edit");
  ASSERT_EQ(ReadLine(w, 1), 0);
  SetText(w.current, "1 NOTE lost");
  ASSERT_EQ(WriteLine(w, 1), 0);
  EXPECT_EQ(EndGroup(w), kErrShortWrite);
  EXPECT_TRUE(Snapshot(dir) == before);
  EXPECT_EQ(ReadFile(dir.File("family.JNL")), before.jnl);
  EXPECT_FALSE(CanUndo(w));
  ASSERT_EQ(ReadLine(w, 1), 0);
  EXPECT_EQ(Text(w.current), "1 NOTE line 1");
}

TEST(Journal, AnEntryTooLongToReadIsSetAsideNotDroppedInSilence) {
  // An earlier version wrote a group of any length in one entry, its length
  // cut to 32 bits: what follows the readable entries is not a torn tail.
  // The journal is sparse: the entry's head, a gigabyte of hole and a few
  // bytes of its images.
  TempDir dir;
  const ThreeGroups t = MakeThreeGroups(dir);
  Files f = t.after;
  f.jnl.resize(size_t(t.end));
  const uint32_t mark = 0x454C4E4A, length = 1000;  // what is left of 1 GB + 1000 cut to 32 bits
  for (int i = 0; i < 4; ++i) f.jnl += char(mark >> (8 * i));
  for (int i = 0; i < 4; ++i) f.jnl += char(length >> (8 * i));
  f.jnl += "images";
  Restore(dir, f);
  {
    std::FILE* jnl = std::fopen(dir.File("family.JNL").c_str(), "r+b");
    ASSERT_NE(jnl, nullptr);
    ASSERT_EQ(std::fseek(jnl, long(t.end + (int64_t(1) << 30) + 500), SEEK_SET), 0);
    std::fputs("more images", jnl);
    std::fclose(jnl);
  }
  WorkFiles w;
  EXPECT_EQ(Open(w, dir), "family.JNL does not fit the work files: set aside, no undo history");
  EXPECT_TRUE(dir.Exists("family.JNL.bad"));
  EXPECT_EQ(ReadFile(dir.File("family.WRK")), f.wrk);
  EXPECT_FALSE(CanUndo(w));
}

// Four groups, the last undone, left with a clean close: the checkpoint
// names the journal's end.
struct Checkpointed {
  std::vector<Doc> docs;  // as loaded, after each group
  Files loaded, closed;
};

Checkpointed MakeCheckpointed(const TempDir& dir) {
  Checkpointed c;
  MakeWorkFiles(dir, 8);
  c.loaded = Snapshot(dir);
  WorkFiles w;
  EXPECT_EQ(Open(w, dir), "");
  std::mt19937 random(11);
  Doc model = Read(w);
  c.docs.push_back(model);
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(RandomGroup(w, model, random), 0);
    c.docs.push_back(model = Read(w));
  }
  JournalStep s;
  EXPECT_EQ(Undo(w, s), 0);
  CloseWorkFiles(w);
  c.closed = Snapshot(dir);
  EXPECT_FALSE(c.closed.jcp.empty());
  return c;
}

TEST(Journal, AResumeReadsTheCheckpointAndOnlyTheEntriesAfterIt) {
  EntryLimits{[] {
  CheckpointEveryClose always;
  TempDir dir;
  const Checkpointed c = MakeCheckpointed(dir);
  // A byte of the first group flipped: the open does not read it, an undo
  // that reaches it says so and leaves the history as it was.
  Files damaged = c.closed;
  damaged.jnl[kJournalHeaderSize + 20] ^= 1;
  Restore(dir, damaged);
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  EXPECT_EQ(w.journal->done.size(), 3u);
  EXPECT_EQ(w.journal->undone.size(), 1u);
  EXPECT_EQ(Read(w), c.docs[3]);
  JournalStep s;
  ASSERT_EQ(Undo(w, s), 0);
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_EQ(Read(w), c.docs[1]);
  EXPECT_EQ(Undo(w, s), kErrShortRead);
  EXPECT_EQ(Read(w), c.docs[1]);
  EXPECT_EQ(w.journal->done.size(), 1u);
  CloseWorkFiles(w);

  // A crash after more changes: the work files as the checkpoint left them,
  // the journal with a redo and a group after it. They are replayed, and
  // the history is the one a reading of the whole journal gives.
  Restore(dir, c.closed);
  ASSERT_EQ(Open(w, dir), "");
  ASSERT_EQ(Redo(w, s), 0);
  std::mt19937 random(12);
  Doc model = Read(w);
  ASSERT_EQ(RandomGroup(w, model, random), 0);
  const Doc last = Read(w);
  Files crashed = c.closed;
  crashed.jnl = ReadFile(dir.File("family.JNL"));
  CloseWorkFiles(w);
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "without the checkpoint" : "from the checkpoint");
    Files f = crashed;
    if (whole) f.jcp.clear();
    Restore(dir, f);
    ASSERT_EQ(Open(w, dir), "");
    EXPECT_EQ(Read(w), last);
    EXPECT_EQ(w.journal->done.size(), 5u);
    EXPECT_TRUE(w.journal->undone.empty());
    EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    while (CanUndo(w)) ASSERT_EQ(Undo(w, s), 0);
    EXPECT_EQ(Read(w), c.docs[0]);
    EXPECT_TRUE(Snapshot(dir) == c.loaded);
    CloseWorkFiles(w);
  }
  }};
}

// The checkpoint is believed only when it stands for the journal beside it:
// on work files as loaded (which no sound checkpoint of this journal can
// describe), any checkpoint used would show the wrong document.
TEST(Journal, ATornOrStaleCheckpointFallsBackToTheWholeJournal) {
  CheckpointEveryClose always;
  TempDir dir;
  const Checkpointed c = MakeCheckpointed(dir);
  const std::string& jcp = c.closed.jcp;
  auto withCrc = [](std::string bytes, size_t from, size_t to) {
    const uint32_t crc = Crc32(bytes.data() + from, to - from);
    for (int i = 0; i < 4; ++i) bytes[to + size_t(i)] = char(crc >> (8 * i));
    return bytes;
  };
  struct Case {
    std::string what;
    Files f;
    size_t done;  // groups done once the journal is read whole
  };
  std::vector<Case> cases;
  Files base = c.closed;
  base.wrk = c.loaded.wrk;
  base.idx = c.loaded.idx;
  base.fdx = c.loaded.fdx;
  for (size_t n = 0; n < jcp.size(); n += 7) {
    Case k{"cut to " + std::to_string(n) + " bytes", base, 3};
    k.f.jcp = jcp.substr(0, n);
    if (n == 0) k.f.jcp = std::string(1, jcp[0]);  // "" would be no file
    cases.push_back(k);
  }
  for (size_t at = 0; at < jcp.size(); at += 5) {
    Case k{"bit flipped at " + std::to_string(at), base, 3};
    k.f.jcp[at] = char(k.f.jcp[at] ^ (1 << (at % 8)));
    cases.push_back(k);
  }
  {
    // The journal cut short of the checkpoint's position (its undo lost).
    Case k{"journal shorter", base, 4};
    std::string jnl = k.f.jnl;
    while (!jnl.empty() && jnl.back() == 0) jnl.pop_back();
    k.f.jnl = jnl.substr(0, jnl.size() - 1);
    cases.push_back(k);
  }
  {
    // Another journal of these files: the same entries under another identity.
    Case k{"another journal", base, 3};
    for (int i = 32; i < 36; ++i) k.f.jnl[size_t(i)] = char(k.f.jnl[size_t(i)] ^ 0x5A);
    k.f.jnl = withCrc(k.f.jnl, 0, 36);
    cases.push_back(k);
  }
  {
    // A journal of an earlier version (identity 0), even with a checkpoint
    // that names it.
    Case k{"earlier version", base, 3};
    for (std::string* bytes : {&k.f.jnl, &k.f.jcp}) {
      const size_t at = bytes == &k.f.jnl ? 0 : 8;
      for (size_t i = 32; i < 36; ++i) (*bytes)[at + i] = 0;
      *bytes = withCrc(*bytes, at, at + 36);
    }
    k.f.jcp = withCrc(k.f.jcp, 0, k.f.jcp.size() - 4);
    cases.push_back(k);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Restore(dir, k.f);
    WorkFiles w;
    ASSERT_EQ(Open(w, dir), "");
    EXPECT_EQ(Read(w), c.docs[k.done]);
    EXPECT_EQ(w.journal->done.size(), k.done);
    EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    CloseWorkFiles(w);
  }
  // Work files of an earlier version's journal get no checkpoint.
  Files earlier = cases.back().f;
  earlier.jcp.clear();
  Restore(dir, earlier);
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  CloseWorkFiles(w);
  EXPECT_FALSE(dir.Exists("family.JCP"));
}

// A change of many lines: every note line of the document rewritten.
int RewriteNotes(WorkFiles& w, int32_t lines, const std::string& word) {
  BeginGroup(w, "replace");
  int e = 0;
  for (int32_t n = 1; n <= lines && !e; ++n) {
    e = ReadLine(w, n);
    SetText(w.current, "1 NOTE " + word + " " + std::to_string(n));
    if (!e) e = WriteLine(w, n);
  }
  const int e2 = EndGroup(w);
  return e ? e : e2;
}

// A checkpoint of this run comes as soon as the work since the last one
// reaches the bound, after an edit too, and costs no sync of the work files
// (an edit's only sync is the journal's). A crash of the program keeps
// every write: a resume in the same run of the system replays only what
// came after it; after a power loss (another run) it is not believed and
// the last synced checkpoint is. An undo's work
// is the group it applies, however small its entry: a clean close after
// the undo of a large group leaves a synced checkpoint.
TEST(Journal, ACheckpointOfThisRunComesOnceTheWorkReachesTheBoundWithoutASync) {
  TempDir dir;
  MakeWorkFiles(dir, 60);
  FaultyFileLayer layer;
  WorkFiles w;
  ASSERT_EQ(Open(w, dir, &layer), "");
  Journal& j = *w.journal;
  j.checkpointAfterBytes = 2300;
  int checkpoints = 0;
  int64_t synced = 0;  // the synced checkpoint's position
  for (int32_t n = 1; n <= 40; ++n) {
    if (n == 20) {
      // One synced checkpoint in the middle (as after a rest).
      j.checkpointBytes = 0;
      ASSERT_EQ(CheckpointWhenRested(w, 0), 0);
      ASSERT_EQ(CheckpointWhenRested(w, kCheckpointRestMs), 0);
      ASSERT_EQ(j.synced, j.end);
      synced = j.end;
      j.checkpointBytes = kCheckpointBytes;
    }
    ASSERT_EQ(ReadLine(w, n), 0);
    SetText(w.current, "1 NOTE edited " + std::to_string(n));
    const int syncs = layer.syncs;
    const int64_t before = j.checkpointed;
    ASSERT_EQ(WriteLine(w, n), 0);
    ASSERT_EQ(layer.syncs, syncs + 1) << "edit " << n;  // the journal's own
    ASSERT_LT(j.unchecked, j.checkpointAfterBytes);
    if (j.checkpointed != before) ++checkpoints;
  }
  EXPECT_GE(checkpoints, 3);
  const Doc edited = Read(w);
  const int64_t sinceCheckpoint = j.unchecked, sinceSynced = j.end - synced;
  ASSERT_GT(sinceCheckpoint, 0);
  const Files killed = Snapshot(dir);
  j.checkpointAfterBytes = kCheckpointAfterBytes;
  JournalStep s;
  ASSERT_EQ(RewriteNotes(w, 60, "replaced"), 0);
  const int64_t beforeUndo = j.unchecked;
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_GT(j.unchecked - beforeUndo, 60 * 180);
  const Doc undone = Read(w);
  j.checkpointBytes = 4096;
  CloseWorkFiles(w);
  // The clean close after the undo: nothing to replay.
  ASSERT_EQ(Open(w, dir, &layer), "");
  EXPECT_EQ(w.journal->unchecked, 0);
  EXPECT_EQ(w.journal->checkpointed, w.journal->end);
  EXPECT_EQ(Read(w), undone);
  EXPECT_EQ(w.journal->undone.size(), 1u);
  CloseWorkFiles(w);
  // The program killed after the edits: in the same run, from the
  // checkpoint of this run; in another, from the synced one.
  for (const char* run : {"the faulty layer's run", "after a power loss"}) {
    SCOPED_TRACE(run);
    Restore(dir, killed);
    FaultyFileLayer again;
    again.bootIdentity = run;
    ASSERT_EQ(Open(w, dir, &again), "");
    EXPECT_EQ(Read(w), edited);
    EXPECT_EQ(w.journal->done.size(), 40u);
    EXPECT_EQ(w.journal->unchecked, run == std::string("after a power loss") ? sinceSynced : sinceCheckpoint);
    CloseWorkFiles(w);
  }
}

// A checkpoint without a close, once the journal has rested: a crash after
// it replays only what came later, and the open does not read the groups
// before it (a byte flipped in the first one goes unnoticed).
TEST(Journal, AJournalAtRestGetsACheckpoint) {
  CheckpointEveryClose always;
  TempDir dir;
  MakeWorkFiles(dir, 8);
  WorkFiles w;
  ASSERT_EQ(Open(w, dir), "");
  std::mt19937 random(13);
  Doc model = Read(w);
  ASSERT_EQ(RandomGroup(w, model, random), 0);
  ASSERT_EQ(RandomGroup(w, model, random), 0);
  const int64_t rest = kCheckpointRestMs;
  ASSERT_EQ(CheckpointWhenRested(w, 1000), 0);
  ASSERT_EQ(CheckpointWhenRested(w, 1000 + rest - 1), 0);
  EXPECT_FALSE(dir.Exists("family.JCP"));
  // Not while a group is open, however long it rests.
  BeginGroup(w, "open");
  ASSERT_EQ(CheckpointWhenRested(w, 1000 + rest), 0);
  ASSERT_EQ(CheckpointWhenRested(w, 1000 + 3 * rest), 0);
  EXPECT_FALSE(dir.Exists("family.JCP"));
  ASSERT_EQ(EndGroup(w), 0);
  ASSERT_EQ(CheckpointWhenRested(w, 1000 + 3 * rest), 0);
  ASSERT_EQ(CheckpointWhenRested(w, 1000 + 4 * rest), 0);
  ASSERT_TRUE(dir.Exists("family.JCP"));
  const Files atRest = Snapshot(dir);
  // One more group, not rested: the crash loses its writes to the work files.
  ASSERT_EQ(RandomGroup(w, model, random), 0);
  const Doc last = Read(w);
  ASSERT_EQ(CheckpointWhenRested(w, 1000 + 4 * rest + 10), 0);
  const size_t groups = w.journal->done.size();
  Files crashed = atRest;
  crashed.jnl = ReadFile(dir.File("family.JNL"));
  crashed.jnl[kJournalHeaderSize + 20] ^= 1;
  CloseWorkFiles(w);
  Restore(dir, crashed);
  ASSERT_EQ(Open(w, dir), "");
  EXPECT_EQ(Read(w), last);
  EXPECT_EQ(w.journal->done.size(), groups);
  EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
}

// Two sessions: the second resumes from the checkpoint the first left,
// undoes into the first one's groups, redoes and adds more. Returns the
// actions completed; docs gets the document after each (docs[0]: as loaded).
size_t RunSessions(const TempDir& dir, FaultyFileLayer& layer, std::vector<Doc>* docs, int* changesAtOpen) {
  std::mt19937 random(9);
  size_t completed = 0;
  for (int session = 0; session < 2; ++session) {
    WorkFiles w;
    w.files = &layer;
    w.journal->imagesPerEntry = gImagesPerEntry;
    w.journal->checkpointBytes = gCheckpointBytes;
    w.journal->checkpointAfterBytes = gCheckpointAfterBytes;
    AssignNames(w, "family.ged", dir.path());
    if (OpenWorkFiles(w) == 0) {
      w.personCount = static_cast<uint32_t>(IndexRecordCount(w.idx));
      OpenJournal(w);
    }
    if (session == 0 && changesAtOpen) *changesAtOpen = layer.changes;
    if (!JournalOpen(w)) return completed;
    if (session == 0 && docs) docs->assign(1, Read(w));
    for (int action = 0; action < 5; ++action) {
      JournalStep s;
      Doc model = Read(w);
      int e = 0;
      if (session == 1 && action != 2 && action != 4) e = action == 3 ? Redo(w, s) : Undo(w, s);
      else e = RandomGroup(w, model, random);
      if (e) {
        CloseWorkFiles(w);
        return completed;
      }
      ++completed;
      if (docs) docs->push_back(Read(w));
    }
    CloseWorkFiles(w);
  }
  return completed;
}

// The document and history that files left by a crash give when the
// journal is read whole (without the checkpoint), in a folder of their own.
struct Replayed {
  Doc doc;
  std::vector<int64_t> done, undone;
};

Replayed ReplayedWhole(Files f) {
  f.jcp.clear();
  TempDir other;
  Restore(other, f);
  WorkFiles w;
  EXPECT_EQ(Open(w, other), "");
  Replayed r{Read(w), w.journal->done, w.journal->undone};
  CloseWorkFiles(w);
  return r;
}

// Also with a checkpoint after every change and every part of a group, as a
// large change writes them.
// One test per bound and per shard of every fourth change, side by side.
class CrashAroundACheckpoint : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(CrashAroundACheckpoint, LosesAtMostTheActionUnderWay) {
  const bool everyChange = std::get<0>(GetParam());
  const int shard = std::get<1>(GetParam());
  EntryLimits{[everyChange, shard] {
  CheckpointEveryClose always;
  {
  const int64_t after = everyChange ? int64_t(0) : kCheckpointAfterBytes;
  SCOPED_TRACE(after ? "checkpoints at a close" : "checkpoints after every change");
  gCheckpointAfterBytes = after;
  std::vector<Doc> docs;
  int atOpen = 0, total = 0;
  {
    TempDir dir;
    MakeWorkFiles(dir, 8);
    FaultyFileLayer layer;
    layer.crashAt = INT32_MAX;
    ASSERT_EQ(RunSessions(dir, layer, &docs, &atOpen), 10u);
    total = layer.changes;
  }
  for (int n = atOpen + 1 + shard; n <= total; n += 4) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE("crash at change " + std::to_string(n) + ", seed " + std::to_string(seed));
      TempDir dir;
      MakeWorkFiles(dir, 8);
      FaultyFileLayer layer;
      layer.crashAt = n;
      layer.crashSeed = seed;
      const size_t k = RunSessions(dir, layer, nullptr, nullptr);
      ASSERT_TRUE(layer.crashed);
      // What the checkpoint gives is what the whole journal gives.
      const Replayed whole = ReplayedWhole(Snapshot(dir));
      WorkFiles w;
      ASSERT_EQ(Open(w, dir), "");
      const Doc doc = Read(w);
      EXPECT_EQ(doc, whole.doc);
      EXPECT_EQ(w.journal->done, whole.done);
      EXPECT_EQ(w.journal->undone, whole.undone);
      ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
      ASSERT_TRUE(doc == docs[k] || (k + 1 < docs.size() && doc == docs[k + 1])) << "after " << k << " actions";
      JournalStep s;
      while (CanUndo(w)) ASSERT_EQ(Undo(w, s), 0);
      ASSERT_EQ(Read(w), docs[0]);
      CloseWorkFiles(w);
    }
  }
  }
  gCheckpointAfterBytes = kCheckpointAfterBytes;
  }};
}

INSTANTIATE_TEST_SUITE_P(Journal, CrashAroundACheckpoint,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, 4)));

// The program killed at any step (every call from then on fails and
// nothing written is lost, as when the process dies), with a checkpoint of
// this run after every change and every part: resumed in the same run of
// the system, from the checkpoints, it shows the document and history that
// the whole journal gives. Groups of more than two images go in parts.
// The sweep kills the program at each of its operations in turn; it is cut
// into shards of every kShards-th operation so that they run side by side.
constexpr int kShards = 8;
class KilledAtAnyStep : public ::testing::TestWithParam<int> {};

TEST_P(KilledAtAnyStep, ResumesFromItsCheckpointsAsFromTheWholeJournal) {
  const int shard = GetParam();
  CheckpointEveryClose always;
  gCheckpointAfterBytes = 0;
  gImagesPerEntry = 2;
  int total = 0;
  {
    TempDir dir;
    MakeWorkFiles(dir, 8);
    FaultyFileLayer layer;
    ASSERT_EQ(RunSessions(dir, layer, nullptr, nullptr), 10u);
    total = layer.operations;
  }
  for (int n = 1 + shard; n <= total; n += kShards) {
    SCOPED_TRACE("killed at operation " + std::to_string(n));
    TempDir dir;
    MakeWorkFiles(dir, 8);
    FaultyFileLayer layer;
    layer.failOperationAt = n;
    layer.persistent = true;
    RunSessions(dir, layer, nullptr, nullptr);
    const Files killed = Snapshot(dir);
    if (killed.jnl.size() < size_t(kJournalHeaderSize)) continue;  // killed before the journal was made
    const Replayed whole = ReplayedWhole(killed);
    FaultyFileLayer sameRun;
    WorkFiles w;
    ASSERT_EQ(Open(w, dir, &sameRun), "");
    EXPECT_EQ(Read(w), whole.doc);
    EXPECT_EQ(w.journal->done, whole.done);
    EXPECT_EQ(w.journal->undone, whole.undone);
    ASSERT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    CloseWorkFiles(w);
  }
  gCheckpointAfterBytes = kCheckpointAfterBytes;
  gImagesPerEntry = kImagesPerEntry;
}

INSTANTIATE_TEST_SUITE_P(Journal, KilledAtAnyStep, ::testing::Range(0, kShards));

}  // namespace

// Every call of a commit made to fail in turn, once and for good: the group
// is either lost whole (and said to have failed) or kept whole once the
// journal is opened again, and the store's checker finds the files sound.
TEST(Journal, EachCallOfACommitFailingInTurn) {
  for (bool persistent : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(persistent ? "from" : "at") + " call " + std::to_string(n));
      TempDir dir;
      MakeWorkFiles(dir, 3);
      FaultyFileLayer layer;
      WorkFiles w;
      ASSERT_EQ(Open(w, dir, &layer), "");
      const Doc before = Read(w);
      BeginGroup(w, "edit");
      ASSERT_EQ(ReadLine(w, 2), 0);
      SetText(w.current, "1 NOTE changed");
      ASSERT_EQ(WriteLine(w, 2), 0);
      layer.persistent = persistent;
      layer.failOperationAt = layer.operations + n;
      const int error = EndGroup(w);
      const bool reached = layer.operations >= layer.failOperationAt;
      layer.failOperationAt = 0;
      CloseWorkFiles(w);
      WorkFiles again;
      Open(again, dir);
      const Doc after = Read(again);
      EXPECT_EQ(CheckWorkFiles(again), std::vector<std::string>{});
      Doc changed = before;
      changed[2] = "1 NOTE changed";
      if (error != 0) {
        EXPECT_TRUE(after == before || after == changed);
      } else {
        EXPECT_EQ(after, changed);  // said to be done: it is
      }
      CloseWorkFiles(again);
      if (!reached) {
        EXPECT_EQ(error, 0);
        break;
      }
    }
  }
}

namespace {

using test_support::FullDisk;

// Three lines changed and one inserted: four work-file writes and an append.
int EditGroup(WorkFiles& w, const std::string& word) {
  BeginGroup(w, word);
  int e = 0;
  for (int32_t n = 1; n <= 3 && !e; ++n) {
    e = ReadLine(w, n);
    SetText(w.current, "1 NOTE " + word + " " + std::to_string(n));
    if (!e) e = WriteLine(w, n);
  }
  if (!e) InsertLineAfter(w, 3, "1 NOTE " + word + " added", &e);
  const int e2 = EndGroup(w);
  return e ? e : e2;
}

Doc Edited(const std::string& word) {
  return {"0 HEAD @P@", "1 NOTE " + word + " 1", "1 NOTE " + word + " 2", "1 NOTE " + word + " 3",
          "1 NOTE " + word + " added", "1 NOTE line 4"};
}

TEST(Journal, AWriteThatFailsAfterTheCommitIsMendedAtOnce) {
  TempDir dir;
  MakeWorkFiles(dir, 4);
  FullDisk layer;
  WorkFiles w;
  ASSERT_EQ(Open(w, dir, &layer), "");
  // One write in the middle of the group's writes fails: the journal has
  // the group, the work file holds part of it, and is mended before the
  // commit returns.
  layer.full = layer.transient = true;
  layer.room = 1;
  EXPECT_EQ(EditGroup(w, "first"), 0);
  EXPECT_EQ(layer.failed, 1);
  EXPECT_FALSE(WorkFilesUnmended(w));
  EXPECT_EQ(Read(w), Edited("first"));
  EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
  JournalStep s;
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_EQ(Read(w), (Doc{"0 HEAD @P@", "1 NOTE line 1", "1 NOTE line 2", "1 NOTE line 3", "1 NOTE line 4"}));
  ASSERT_EQ(Redo(w, s), 0);
  EXPECT_EQ(Read(w), Edited("first"));
}

// The mending starts from the checkpoint, as an open does: the entries
// before it are not read again (a byte flipped in the first goes unnoticed).
TEST(Journal, AMendingStartsFromTheCheckpoint) {
  CheckpointEveryClose always;
  TempDir dir;
  MakeWorkFiles(dir, 4);
  {
    WorkFiles w;
    ASSERT_EQ(Open(w, dir), "");
    ASSERT_EQ(EditGroup(w, "first"), 0);
    CloseWorkFiles(w);
  }
  FullDisk layer;
  WorkFiles w;
  ASSERT_EQ(Open(w, dir, &layer), "");
  ASSERT_EQ(w.journal->checkpointed, w.journal->end);
  std::string jnl = ReadFile(dir.File("family.JNL"));
  jnl[kJournalHeaderSize + 20] ^= 1;
  {
    std::FILE* f = std::fopen(dir.File("family.JNL").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(jnl.data(), 1, jnl.size(), f), jnl.size());
    std::fclose(f);
  }
  layer.full = layer.transient = true;
  layer.room = 1;
  EXPECT_EQ(EditGroup(w, "second"), 0);
  EXPECT_EQ(layer.failed, 1);
  EXPECT_FALSE(WorkFilesUnmended(w));
  Doc both = Edited("second");
  both.insert(both.end() - 1, "1 NOTE first added");
  EXPECT_EQ(Read(w), both);
  EXPECT_EQ(w.journal->done.size(), 2u);
  EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
}

TEST(Journal, WorkFilesThatCannotBeMendedRefuseEveryChangeUntilTheyAre) {
  TempDir dir;
  MakeWorkFiles(dir, 4);
  FullDisk layer;
  WorkFiles w;
  ASSERT_EQ(Open(w, dir, &layer), "");
  ASSERT_EQ(EditGroup(w, "first"), 0);
  // The disk is full: the second group is in the journal, the work file
  // has a record of it and cannot take more, the mending fails too.
  layer.full = true;
  layer.room = 1;
  EXPECT_EQ(EditGroup(w, "second"), kErrShortWrite);
  EXPECT_TRUE(WorkFilesUnmended(w));
  const Files stuck = Snapshot(dir);
  // Every change is refused, and the journal is left as it is.
  EXPECT_EQ(EditGroup(w, "third"), kErrWorkFilesUnmended);
  JournalStep s;
  EXPECT_EQ(Undo(w, s), kErrWorkFilesUnmended);
  EXPECT_EQ(Redo(w, s), kErrWorkFilesUnmended);
  EXPECT_EQ(ReadFile(dir.File("family.JNL")), stuck.jnl);
  // A restart recovers the second group whole.
  {
    TempDir other;
    Restore(other, stuck);
    WorkFiles again;
    ASSERT_EQ(Open(again, other), "");
    Doc second = Edited("second");
    second.insert(second.begin() + 5, "1 NOTE first added");
    EXPECT_EQ(Read(again), second);
    EXPECT_EQ(CheckWorkFiles(again), std::vector<std::string>{});
    CloseWorkFiles(again);
  }
  // Space freed: the next change mends the files first and is refused
  // (it was made from the torn files); the one after it is made.
  layer.full = false;
  EXPECT_EQ(EditGroup(w, "fourth"), kErrWorkFilesMended);
  EXPECT_FALSE(WorkFilesUnmended(w));
  EXPECT_EQ(EditGroup(w, "fourth"), 0);
  Doc fourth = Edited("fourth");
  fourth.insert(fourth.begin() + 5, "1 NOTE second added");
  fourth.insert(fourth.begin() + 6, "1 NOTE first added");
  EXPECT_EQ(Read(w), fourth);
  EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
  ASSERT_EQ(Undo(w, s), 0);
  ASSERT_EQ(Undo(w, s), 0);
  EXPECT_EQ(Read(w), Edited("first"));
}

TEST(Journal, TheChecksumIsTheCommonCrc32AtEveryLengthAndAlignment) {
  auto bitwise = [](const uint8_t* p, size_t n) {
    uint32_t c = ~0u;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(300);
  for (uint8_t& b : bytes) b = uint8_t(random());
  for (size_t from = 0; from < 8; ++from)
    for (size_t n = 0; from + n <= bytes.size(); n += 1 + n / 8) {
      ASSERT_EQ(Crc32(bytes.data() + from, n), bitwise(bytes.data() + from, n)) << from << " " << n;
      // In two pieces, the second going on from the first.
      ASSERT_EQ(Crc32(bytes.data() + from + n / 3, n - n / 3, Crc32(bytes.data() + from, n / 3)),
                bitwise(bytes.data() + from, n));
    }
}

TEST(Journal, RecordsWrittenTogetherLeaveTheRecordsBetweenThemAsTheyWere) {
  // A group that changes lines near each other, lines far apart and lines
  // past every span, and appends lines: its commit, undo and redo leave the
  // work file byte for byte as the same writes made without a journal.
  EntryLimits{[] {
    TempDir journalled, plain;
    MakeWorkFiles(journalled, 3000);
    MakeWorkFiles(plain, 3000);
    const Files before = Snapshot(journalled);
    std::vector<int32_t> changed;
    for (int32_t n = 5; n < 3000; n += n < 1500 ? 7 : 130) changed.push_back(n);
    changed.push_back(2999);
    auto change = [&](WorkFiles& w) {
      for (int32_t n : changed) {
        ASSERT_EQ(ReadLine(w, n), 0);
        SetText(w.current, "1 NOTE changed " + std::to_string(n));
        ASSERT_EQ(WriteLine(w, n), 0);
      }
      int32_t at = 40;
      for (int i = 0; i < 5; ++i) {
        int e = 0;
        at = InsertLineAfter(w, at, "1 NOTE added " + std::to_string(i), &e);
        ASSERT_EQ(e, 0);
      }
    };
    WorkFiles w, p;
    ASSERT_EQ(Open(w, journalled), "");
    BeginGroup(w, "replace");
    change(w);
    ASSERT_EQ(EndGroup(w), 0);
    p.files = nullptr;
    AssignNames(p, "family.ged", plain.path());
    ASSERT_EQ(OpenWorkFiles(p), 0);
    change(p);
    CloseWorkFiles(p);
    const Files after = Snapshot(plain);
    EXPECT_TRUE(Snapshot(journalled) == after);
    JournalStep s;
    ASSERT_EQ(Undo(w, s), 0);
    EXPECT_TRUE(Snapshot(journalled) == before);
    ASSERT_EQ(Redo(w, s), 0);
    EXPECT_TRUE(Snapshot(journalled) == after);
    EXPECT_EQ(CheckWorkFiles(w), std::vector<std::string>{});
    CloseWorkFiles(w);
  }};
}

}  // namespace
