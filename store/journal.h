// The journal beside the work files (family.JNL): every change to the work
// files is a group of record images that is made durable in the journal
// before the work files are written, so that a change survives a crash
// whole or not at all, and can be undone and redone across restarts.
//
// How it works. While a group is open, the writes of the store (WriteLine,
// AppendLine, AppendIndex and everything built on them) go into the group
// instead of the files: the group keeps the image each touched record had
// before and has now, and the reads of the store see the group's own
// writes. EndGroup commits: it appends the group to the journal, syncs the
// journal, and only then writes the work files. A write made while no group
// is open is a group of its own. Without an open journal (OpenJournal not
// called) every write goes straight to the files, as before.
//
// Undo writes the before-images of the last group back, redo its
// after-images; each is itself a small committed entry of the journal that
// names the group. A new group after undos drops the undone groups from the
// redo history.
//
// Journal file, little-endian:
//   header, 40 bytes:
//     0   8  "PELJNL01"
//     8   4  record counts of .WRK, .IDX and .FDX when the journal was made
//    20   4  person count, family count (the work files' counts then)
//    28   4  checksum of the work files' name part
//    32   4  the journal's identity: a random number, never 0, that its
//            checkpoint names (0 in journals of earlier versions, which get
//            no checkpoint and are read whole at every open)
//    36   4  CRC-32 of bytes 0..35
//   entries, one after the other, and zeros up to the file's end (room
//   made ahead for the next entries):
//     0   4  entry mark 0x454C4E4A
//     4   4  payload length L
//     8   L  payload
//   8+L   4  CRC-32 of bytes 0..8+L-1
//   payload of a group: kind 1, description (length byte and text), the
//     view before and after (structure start record, cursor record; int32
//     each), the counts before and after (five uint32 each: .WRK, .IDX, .FDX
//     records, persons, families), the image count (uint32) and the images:
//     file (0 .WRK, 1 .IDX, 2 .FDX), record number (uint32), 1 when the
//     record existed before, the before-image (when it existed), the
//     after-image.
//   payload of an undo (kind 2) or redo (kind 3): the offset (int64) of the
//     group entry it undoes or redoes.
//   A group of more than imagesPerEntry images is written in parts, so that
//   no entry (and no open group in memory) grows with the group:
//   payload of a part (kind 4): the offset (int64) of the part before it
//     (-1 for the first), the image count and the images as in a group.
//     Once a part is synced its after-images are written to the work files.
//   payload of a group's end (kind 5): as a group (kind 1), holding the last
//     images, then the offsets (int64) of its first and its last part. The
//     parts of a group come one after the other, just before its end; the
//     end's offset names the group in the history, and undo and redo take
//     the group whole, part by part.
//   No entry is longer than 1 GB; nothing is written that would be.
//
// Checkpoint file (family.JCP), little-endian: where the work files are
// known to hold every entry of the journal, so that an open reads only the
// entries after it. It holds a synced mark, true whatever happens to the
// machine, and may hold a mark of this run of the system, true only until
// the system stops (a write the program made is in the system's cache or
// on the disk until then, synced or not):
//     0   8  "PELJCP01"
//     8  40  the journal's header, as it stands in the journal
//    48   8  the synced mark: the position P, the end of the entries the
//            work files hold (40 and nothing more at the journal's start)
//    56   4  the CRC-32 that ends the entry ending at P (0 when P is 40)
//    60  20  the counts at P (.WRK, .IDX, .FDX records, persons, families)
//    80   4  D, 84 4 U: the lengths of the two history lists
//    88      D offsets (int64) of the groups done, oldest first, then U of
//            those undone, the next to redo last
//   then, for a mark of this run: the run's name (FileLayer::BootIdentity;
//   a length byte and its text) and a mark as above with one byte more
//   after the lists: 1 when it was written inside a group in parts, then
//   the offsets (int64) of its first and its last part (P ends the last;
//   the counts are those before the group), else 0
//   end-4 4  CRC-32 of all the bytes before it
// The synced mark is written when the journal is closed with no group open
// and the work files matching it, and once the journal has rested a minute
// (CheckpointWhenRested; by then the system has written the work files
// back itself, so the sync costs little), each time only when a megabyte
// or more of work came since the last one (fewer replay in a few
// milliseconds, less than the syncs cost): the work files are synced first,
// then the checkpoint goes to family.JCP.tmp, is synced and renamed over
// family.JCP, so that a crash leaves the earlier checkpoint (which stays
// true: what follows its position is in the journal) or the new one. A
// mark of this run costs no sync: it is written (beside the synced mark,
// renamed into place the same way) after an open that replayed a megabyte
// or more, and at once whenever the work since the last checkpoint reaches
// kCheckpointAfterBytes: after a change, an undo or redo, or a part of a
// large group (its work files then hold the parts before it). So a program
// killed at any moment leaves at most that much to replay, a large replace
// too; after a power loss the synced mark is used. Work counts the
// entries' bytes, and for an undo or redo the bytes of the group it
// applies. An open from a mark inside a group replays the group's later
// parts and its end, or, when its end is missing, takes back all its parts
// (those before the mark too: that is not bounded); a checkpoint left
// naming a position past the journal's end once the parts are cut off is
// replaced at once, or deleted. A mark whose header is not the journal's,
// whose P lies past the journal's end or does not end an entry with the
// checksum recorded, that names another run, or a checkpoint that is torn
// or damaged, is not used; nor is it when the entries after P do not read:
// the synced mark is tried next, then the journal is read whole, as below.
// A fresh journal deletes the checkpoint first, and its new identity
// leaves any that survived a crash unused. Damage to the entries before P
// is not looked for at an open; an undo that reaches it reports a read
// error and keeps the history as it was. The mending after a failed write
// (MendWorkFiles) reads from the checkpoint the same way.
//
// Recovery (OpenJournal on existing work files) reads the entries up to the
// last whole one, writes the final image of every record they touched and
// the final file sizes (doing so again does no harm), cuts off a torn or
// corrupt tail, and rebuilds the undo and redo history. The parts of a
// group whose end is missing are taken back (their before-images written,
// last part first) and cut off with it: a group is kept whole or dropped
// whole. They leave the journal only once the work files are synced, and
// that waits for the next entry, a clean close or a minute's rest; until
// then a crash leaves them to be taken back again. A journal whose header does not match the work files, that is
// damaged before its last entry, or whose tail is an entry too long to read
// (written by an earlier version) is set aside (renamed to family.JNL.bad)
// with a message, and a fresh one is begun.
//
// A failed write of the work files after the journal took a change (a
// commit, an undo or redo, the recovery itself) leaves them behind the
// journal, a record or more torn from the rest. They are mended at once the
// way a restart mends them: the journal is read and applied again
// (MendWorkFiles), and the change that met the error is made all the same.
// When the mending fails too (a full disk), the failed write's error is
// returned and the work files are unmended: every further change is
// refused with kErrWorkFilesUnmended, the save too, and the journal stays as
// it is, so that a restart recovers; each refused change first tries the
// mending again (space may have been freed). The write that mends them is
// refused all the same, with kErrWorkFilesMended (it was made from the torn
// files); the next one goes through. A write of a record as it stands is
// no change and is never refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace store {

struct WorkFiles;  // work_files.h

constexpr int kJournalHeaderSize = 40;
// Record images in one journal entry (an entry of about 3 MB): what an open
// group holds in memory at most.
constexpr size_t kImagesPerEntry = 16384;
// How long the journal rests before an idle checkpoint.
constexpr int64_t kCheckpointRestMs = 60000;
// Journal bytes since the last checkpoint (or the first entry) that make a
// new one worth its syncs: fewer replay in a few milliseconds.
constexpr int64_t kCheckpointBytes = 1 << 20;
// The most work a killed program leaves to replay: a change, an undo or
// redo, or a part of a large group that brings the work since the last
// checkpoint to this writes a checkpoint of this run at once (no sync).
constexpr int64_t kCheckpointAfterBytes = 4 << 20;
// A change refused because the work files could not be mended.
constexpr int kErrWorkFilesUnmended = 107;
// A change refused because the work files were mended just before it: it
// was made from what they showed unmended.
constexpr int kErrWorkFilesMended = 108;

// Where the editor shows a group: the structure's first record and the
// record of the line with the cursor.
struct JournalView {
  int32_t structureStart = -1;
  int32_t cursorRecord = -1;
};

// Record counts and the two index counts of WorkFiles.
struct JournalCounts {
  uint32_t records[3] = {0, 0, 0};  // .WRK, .IDX, .FDX
  uint32_t persons = 0, families = 0;
  friend bool operator==(const JournalCounts&, const JournalCounts&) = default;
};

struct JournalImage {
  uint8_t file = 0;  // 0 .WRK, 1 .IDX, 2 .FDX
  bool existed = false;  // the record was in the file before the group
  uint32_t record = 0;
  std::array<uint8_t, 89> before{}, after{};
};

struct Journal {
  std::string name;  // "dir/family.JNL"
  std::string checkpointName;  // "dir/family.JCP"
  int fd = -1;       // open: the work files are journalled
  uint32_t identity = 0;  // the header's identity (0: an earlier version's journal)
  int64_t checkpointed = -1;  // the position the checkpoint on disk names (-1: none)
  // The work a crash would leave to replay: bytes of the entries taken since
  // the checkpoint, and of the groups their undos and redos apply.
  int64_t unchecked = 0;
  // The same for the last synced checkpoint (what a power loss leaves to
  // replay), its position and its bytes (see the checkpoint file).
  int64_t synced = -1, unsynced = 0;
  std::string syncedMark;
  std::string boot;  // the system's run (FileLayer::BootIdentity; "": no checkpoints of this run)
  int64_t restingEnd = -1, restingSince = 0;  // the end last seen by CheckpointWhenRested, and since when
  int64_t end = 0;   // bytes of whole entries
  int64_t allocated = 0;  // bytes of the file (zeros after `end`)
  int unmended = 0;       // the error that left the work files behind the journal (0: they match it)
  // The open took back the parts of a group that never ended: they stay in
  // the journal after `end` until the work files are synced (SettleTakeBack
  // in journal.cpp, before the next entry, at a close or a rest).
  bool takenBack = false;

  // History: offsets of the group entries applied (oldest first) and of
  // those undone (the next to redo last).
  std::vector<int64_t> done, undone;

  // The work-file record last read from the file, as read: the
  // before-image of a write that follows it (-1: none).
  int64_t lastRead = -1;
  std::array<uint8_t, 89> lastReadBytes{};

  // The open group.
  int depth = 0;  // BeginGroup nesting; the outermost EndGroup commits
  std::string description;
  std::string begun;  // the description the group began with
  JournalView viewBefore, viewAfter;
  JournalCounts countsBefore;
  bool haveCountsBefore = false;
  int64_t groupRecords[3] = {-1, -1, -1};  // the records the open group sees (-1: no write yet)
  std::vector<JournalImage> images;
  // Where each image is: (file, record) hashed, open addressing, index in
  // images + 1 (0: empty); at least twice as many slots as images.
  std::vector<uint32_t> imageSlots;
  std::vector<uint64_t> imageFilter;  // a bit for each (file, record) hash of the images
  bool tableInUse = false;            // a slot or a bit is set (else there is nothing to clear)
  // A group larger than one entry: the parts that went ahead (-1: none),
  // and the first error that stopped one (the group is then taken back).
  int64_t firstPart = -1, lastPart = -1;
  int failed = 0;

  // Images one entry holds; a larger group is written in parts. Tests set
  // a small number to see groups of many parts.
  size_t imagesPerEntry = kImagesPerEntry;
  // Journal bytes a new checkpoint must cover; tests set 0 to see one after
  // every change.
  int64_t checkpointBytes = kCheckpointBytes;
  // kCheckpointAfterBytes; tests set 0 to see one after every change and
  // every part of a group.
  int64_t checkpointAfterBytes = kCheckpointAfterBytes;

  // Debug and sanitizer builds: whether the store was sound before the
  // document's first group (-1: not asked yet). Only a store that was sound
  // is checked after each group: damage that came with the files is the
  // load's to report, not a fault of the command that follows.
  int soundBeforeFirstGroup = -1;
};

// The name a new journal is written under before it is renamed into place
// ("dir/family.JNL.tmp").
std::string JournalTempName(const Journal& j);

// Opens the journal of the open work files (w.journal.name, set by
// AssignNames): creates it when there is none (the work files are synced
// first, so that they are the journal's durable starting point), or
// recovers from it. Returns a message for the user when the journal was set
// aside ("" otherwise); I/O errors leave the work files unjournalled and
// are returned through *error.
std::string OpenJournal(WorkFiles& w, int* error = nullptr);
// Closes the journal; with no group open and the work files matching it,
// it first syncs them and writes the checkpoint (its errors cost only a
// longer open next time).
void CloseJournal(WorkFiles& w);
// A checkpoint once the journal has rested, called from the key reader's
// idle routine with the time now (milliseconds of a steady clock): when the
// journal's end has not moved for restMs and lies past the checkpoint, the
// work files are synced and a checkpoint written (by then the system has
// written them back itself, so the sync costs little), so that a resume
// after a crash replays only what came after. Returns the I/O error of the
// checkpoint (tried again after another rest).
int CheckpointWhenRested(WorkFiles& w, int64_t nowMs, int64_t restMs = kCheckpointRestMs);
// Closes and deletes the journal and its checkpoint (Save and Abort, a
// fresh import).
[[nodiscard]] int DeleteJournal(WorkFiles& w);
bool JournalOpen(const WorkFiles& w);

// Groups. Nested groups join the outermost one; its description and view
// before are the outermost BeginGroup's. EndGroup commits the group (the
// view after is given there) and returns the first I/O error of the commit
// or of the writes it makes; a group that changed nothing is dropped.
void BeginGroup(WorkFiles& w, const std::string& description, JournalView before = {});
[[nodiscard]] int EndGroup(WorkFiles& w, JournalView after = {});
// Commits what the open group holds now, as its outermost EndGroup would,
// and leaves the group open, empty, for what follows: a command commits its
// change before it says that the change is made. *committed (may be null)
// tells whether the change is in the journal (also when the work files
// could not be mended afterwards: a restart has it).
[[nodiscard]] int CommitOpenGroup(WorkFiles& w, JournalView after = {}, bool* committed = nullptr);
bool GroupOpen(const WorkFiles& w);
// Sets the description of the open group (a command that learns what it
// did only as it goes).
void DescribeGroup(WorkFiles& w, const std::string& description);

// What an undo or redo step did.
struct JournalStep {
  std::string description;
  JournalView view;  // where the document now shows the change
};
bool CanUndo(const WorkFiles& w);
bool CanRedo(const WorkFiles& w);
// Undo / redo the last group. Returns the I/O error (0: done); *done is
// false when there was nothing to undo (redo).
[[nodiscard]] int Undo(WorkFiles& w, JournalStep& step, bool* done = nullptr);
[[nodiscard]] int Redo(WorkFiles& w, JournalStep& step, bool* done = nullptr);

// The work files are behind the journal (see the top of this file).
bool WorkFilesUnmended(const WorkFiles& w);
// Applies the journal to the work files again, as a recovery at a restart
// does. Returns 0 when they now match it (and are no longer unmended),
// else the I/O error (they stay unmended).
[[nodiscard]] int MendWorkFiles(WorkFiles& w);

// ---- Used by the store's record procedures ----------------------------------
// File number of a record file of w (0 .WRK, 1 .IDX, 2 .FDX; -1 another).
int JournalFileOf(const WorkFiles& w, const void* recordFile);
// The open group's image of a record, or null.
const JournalImage* GroupImage(const WorkFiles& w, int file, int64_t record);
// Puts a record write into the group (opened for it when none is open).
[[nodiscard]] int JournalWrite(WorkFiles& w, int file, int64_t record, const uint8_t* bytes);

// CRC-32 (the common polynomial 0xEDB88320).
uint32_t Crc32(const void* data, size_t n, uint32_t crc = 0);

}  // namespace store
