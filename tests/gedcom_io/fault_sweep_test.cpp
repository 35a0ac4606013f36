// Every file call of the import and of the save made to fail in turn, once
// and from then on: the failure is reported, the GEDCOM file and the work
// files are as the rules promise, and nothing half made is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/journal.h"
#include "store/source_identity.h"
#include "store/work_files.h"
#include "tests/support/temp_dir.h"

namespace {

using gedcom_io::ImportOutcome;

const std::string kDocument =
    "0 HEAD\r\n1 CHAR UTF-8\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n1 FAMS @F1@\r\n"
    "0 @F1@ FAM\r\n1 WIFE @I1@\r\n0 TRLR\r\n";

// The names in the directory; with `temporaries` false, without the
// temporaries (".tmp" and six characters) a failure that goes on for good
// leaves, as it cannot delete them either.
std::set<std::string> Names(const test_support::TempDir& dir, bool temporaries = true) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename();
    const size_t tmp = name.rfind(".tmp");
    if (!temporaries && tmp != std::string::npos && tmp + 10 == name.size()) continue;
    out.insert(name);
  }
  return out;
}

struct Fault {
  const char* what;
  bool persistent;
};
constexpr Fault kFaults[] = {{"at", false}, {"from", true}};

TEST(FaultSweep, EachCallOfTheImportFailingInTurn) {
  for (const Fault& f : kFaults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(f.what) + " call " + std::to_string(n));
      test_support::TempDir dir;
      dir.Write("family.ged", kDocument);
      const std::set<std::string> before = Names(dir);
      store::FaultyFileLayer files;
      store::WorkFiles w;
      w.files = &files;
      store::AssignNames(w, dir.File("family.ged"), dir.path());
      files.persistent = f.persistent;
      files.failOperationAt = n;
      const gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path());
      const bool reached = files.operations >= n;
      files.failOperationAt = 0;
      EXPECT_EQ(test_support::ReadFile(dir.File("family.ged")), kDocument);  // the file read is never touched
      if (r.outcome == ImportOutcome::kImported) {
        ASSERT_EQ(store::OpenWorkFiles(w), 0);
        EXPECT_EQ(store::CheckWorkFiles(w), std::vector<std::string>{});
        store::CloseWorkFiles(w);
      } else {
        EXPECT_NE(r.error, 0);
        if (!f.persistent) {
          EXPECT_EQ(Names(dir), before);  // nothing of the import is left behind
        } else {
          // What a disk that fails for good keeps cannot be deleted either;
          // but the work file, renamed into place last, is never there, so
          // no load takes the pieces for a document.
          EXPECT_EQ(Names(dir).count("family.WRK"), 0u);
        }
      }
      if (!reached) {
        EXPECT_EQ(r.outcome, ImportOutcome::kImported);
        break;
      }
    }
  }
}

TEST(FaultSweep, EachCallOfTheSaveFailingInTurn) {
  const std::string old = "0 HEAD\r\n0 TRLR\r\n";  // what stands under the target's name before
  for (const Fault& f : kFaults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(f.what) + " call " + std::to_string(n));
      test_support::TempDir dir;
      dir.Write("family.ged", kDocument);
      dir.Write("saved.ged", old);
      store::FaultyFileLayer files;
      store::WorkFiles w;
      w.files = &files;
      store::AssignNames(w, dir.File("family.ged"), dir.path());
      ASSERT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path()).outcome, ImportOutcome::kImported);
      ASSERT_EQ(store::OpenWorkFiles(w), 0);
      const std::set<std::string> before = Names(dir);
      files.persistent = f.persistent;
      files.failOperationAt = files.operations + n;
      const int error = gedcom_io::ExportWorkFile(w, dir.File("saved.ged"));
      const bool reached = files.operations >= files.failOperationAt;
      files.failOperationAt = 0;
      const std::string saved = test_support::ReadFile(dir.File("saved.ged"));
      if (error != 0) {
        EXPECT_TRUE(saved == old || saved == kDocument) << saved;  // never half written
      } else {
        EXPECT_EQ(saved, kDocument);  // said to be saved: it is
      }
      EXPECT_EQ(Names(dir, !f.persistent), before);  // no temporary file left beside it
      EXPECT_EQ(store::CheckWorkFiles(w), std::vector<std::string>{});
      store::CloseWorkFiles(w);
      if (!reached) {
        EXPECT_EQ(error, 0);
        break;
      }
    }
  }
}

// The calls the save cannot do without, each failing alone: the flush of the
// new file, the rename over the target.
TEST(FaultSweep, AFailedSyncOrRenameOfTheSaveIsReported) {
  struct Case { const char* what; int store::FaultyFileLayer::*at; } cases[] = {
      {"sync", &store::FaultyFileLayer::failSyncAt}, {"rename", &store::FaultyFileLayer::failRenameAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    dir.Write("family.ged", kDocument);
    dir.Write("saved.ged", "0 HEAD\r\n0 TRLR\r\n");
    store::FaultyFileLayer files;
    store::WorkFiles w;
    w.files = &files;
    store::AssignNames(w, dir.File("family.ged"), dir.path());
    ASSERT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path()).outcome, ImportOutcome::kImported);
    ASSERT_EQ(store::OpenWorkFiles(w), 0);
    files.syncs = files.renames = 0;
    files.*c.at = 1;
    EXPECT_NE(gedcom_io::ExportWorkFile(w, dir.File("saved.ged")), 0);
    EXPECT_EQ(test_support::ReadFile(dir.File("saved.ged")), "0 HEAD\r\n0 TRLR\r\n");
    store::CloseWorkFiles(w);
  }
}

// The same for the import: its flush of the new work files and their
// renames into place.
TEST(FaultSweep, AFailedSyncRenameOrTruncateOfTheImportIsReported) {
  struct Case { const char* what; int store::FaultyFileLayer::*at; } cases[] = {
      {"sync", &store::FaultyFileLayer::failSyncAt},
      {"rename", &store::FaultyFileLayer::failRenameAt},
      {"truncate", &store::FaultyFileLayer::failTruncateAt},
  };
  for (const Case& c : cases) {
    for (int n = 1; n <= 8; ++n) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(n));
      test_support::TempDir dir;
      dir.Write("family.ged", kDocument);
      const std::set<std::string> before = Names(dir);
      store::FaultyFileLayer files;
      store::WorkFiles w;
      w.files = &files;
      store::AssignNames(w, dir.File("family.ged"), dir.path());
      files.*c.at = n;
      const gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path());
      const int calls = c.at == &store::FaultyFileLayer::failSyncAt     ? files.syncs
                        : c.at == &store::FaultyFileLayer::failRenameAt ? files.renames
                                                                        : files.truncates;
      if (calls < n) {
        EXPECT_EQ(r.outcome, ImportOutcome::kImported);
        break;
      }
      EXPECT_EQ(r.outcome, ImportOutcome::kFailed);
      EXPECT_EQ(Names(dir), before);
    }
  }
}

// A fresh load as the program makes it (the import, the record of its file,
// the journal's start) crashed at each of its writes and syncs: the next
// load finds no work file (and imports again) or work files that are the
// whole import, never a part of it, and the journal takes them.
TEST(FaultSweep, ACrashAtAnyWriteOrSyncOfAFreshLoadLeavesTheWholeImportOrNone) {
  // Several pieces of the work file, a person and a family, a line with
  // blanks around it (a form in the side file).
  std::string doc = "0 HEAD\r\n1 CHAR UTF-8\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n  1 SEX F  \r\n0 @F1@ FAM\r\n";
  for (int i = 0; i < 2000; ++i) doc += "1 NOTE line " + std::to_string(i) + "\r\n";
  doc += "0 TRLR\r\n";
  auto load = [&](const test_support::TempDir& dir, store::FileLayer& files) {
    store::WorkFiles w;
    w.files = &files;
    store::AssignNames(w, dir.File("family.ged"), dir.path());
    gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path());
    if (r.outcome != ImportOutcome::kImported) return;
    if (store::WriteSourceIdentity(w, r.source)) return;
    if (store::OpenWorkFiles(w)) return;
    (void)store::OpenJournal(w);
    store::CloseWorkFiles(w);
  };
  const char* const kMade[] = {"family.WRK", "family.IDX", "family.FDX", "family.ORG"};
  std::vector<std::string> whole;
  int changes = 0;
  {
    test_support::TempDir dir;
    dir.Write("family.ged", doc);
    store::FaultyFileLayer files;
    files.crashAt = INT32_MAX;  // tracked as the crashing runs are, never crashing
    load(dir, files);
    ASSERT_FALSE(files.crashed);
    changes = files.changes;
    for (const char* name : kMade) whole.push_back(test_support::ReadFile(dir.File(name)));
  }
  ASSERT_GT(changes, 8);
  int none = 0, kept = 0;
  for (int n = 1; n <= changes; ++n) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("crash at change " + std::to_string(n) + ", seed " + std::to_string(seed));
      test_support::TempDir dir;
      dir.Write("family.ged", doc);
      store::FaultyFileLayer files;
      files.crashAt = n;
      files.crashSeed = seed;
      load(dir, files);
      ASSERT_TRUE(files.crashed);
      if (!std::filesystem::exists(dir.File("family.WRK"))) {
        ++none;
        continue;
      }
      ++kept;
      for (size_t i = 0; i < std::size(kMade); ++i)
        ASSERT_TRUE(test_support::ReadFile(dir.File(kMade[i])) == whole[i]) << kMade[i] << " is not the whole import's";
      store::FileLayer plain;
      store::WorkFiles w;
      w.files = &plain;
      store::AssignNames(w, dir.File("family.ged"), dir.path());
      ASSERT_EQ(store::OpenWorkFiles(w), 0);
      // A crash while the journal was being made leaves none (or a
      // temporary, used again): a new one begins without a word, and
      // nothing is set aside.
      int error = 0;
      EXPECT_EQ(store::OpenJournal(w, &error), "");
      EXPECT_EQ(error, 0);
      EXPECT_TRUE(store::JournalOpen(w));
      EXPECT_FALSE(std::filesystem::exists(dir.File("family.JNL.bad")));
      EXPECT_FALSE(std::filesystem::exists(dir.File("family.JNL.tmp")));
      EXPECT_EQ(store::CheckWorkFiles(w), std::vector<std::string>{});
      store::CloseWorkFiles(w);
    }
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
