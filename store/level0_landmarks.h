// Two places along the chain that F7 needs beside the index files, found
// without walking the document: the first "0 TRLR" (a new structure goes
// before it when none of its kind is there) and the level-0 line whose
// "S<n>@" label has the greatest n (a new submitter is numbered above it
// and goes after its structure; sources labelled "@S3@" share the letter).
//
// The import notes both as it stores the records (the side file of original
// forms keeps them, original_forms.h). Records are only appended and linked
// in or unlinked, never moved (store.h), so an imported record keeps its
// place in the chain; what the user added since is in the records appended
// after the import's, which are read (a few per structure added; they are
// read again after any write). FindLevel0Landmarks gives nothing, and the
// caller walks the chain, when the noted lines no longer hold what was
// noted or are no longer linked in, when an appended record holds a
// "0 TRLR" line (it may end the document earlier), an "S" label cut short
// or the greatest "S" label of a structure taken away, or when nothing was
// noted (work files of an earlier version, no side file).
//
// Like the index files, the landmarks do not follow an imported line
// whose text was typed over in place: a label typed there is the edit's
// own, as it is for individuals and families.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/work_files.h"

namespace store {

// The number of a label of kind `kind` ('I', 'F', 'S'): the digits after
// its first character up to its "@" (or its end, for a label cut short),
// as a 64-bit number; nothing for a label of another kind, with no digits
// or anything else there, or one that does not fit.
std::optional<int64_t> KindLabelNumber(std::string_view label, char kind);

// The "S" label of a level-0 line's raw text as F7 counts submitters:
// "0 @S12@ SUBM" -> "S12@"; the text after "0 @" up to its first "@",
// all of it when there is none (a label cut short). Empty when the text
// does not begin with "0 @S".
std::string_view SubmitterLabelOf(std::string_view text);

struct Level0Landmarks {
  int32_t trailer = -1;        // the first "0 TRLR" (-1: the document has none)
  int32_t beforeTrailer = -1;  // the line before it (-1: none)
  int32_t greatestS = -1;      // the level-0 line with the greatest "S<n>@" label (-1: none)
  int64_t greatestSNumber = -1;
};
std::optional<Level0Landmarks> FindLevel0Landmarks(WorkFiles& w);

// What the import notes, record by record in the order it stores them.
struct Level0Notes {
  bool done = false;  // the first "0 TRLR" came
  bool cut = false;   // an "S" label without its "@": nothing can be noted
  int32_t trailer = -1, greatestS = -1;
  int64_t greatestSNumber = -1;
  void Next(std::string_view text, int32_t record);
};

}  // namespace store
