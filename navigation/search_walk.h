// The walk over the chain that search and replace share: the structures
// cut exactly as the page loader cuts them, read through the block cache
// (store/line_cache.h), within a budget of lines so that a damaged chain
// never hangs it. The walk itself is in search.cpp; the edit of a hit
// (replace.h) reads and changes lines through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/editor_state.h"
#include "store/line_cache.h"
#include "store/work_files.h"

namespace navigation {

// One line of a structure as the walk sees it.
struct WalkLine {
  int32_t record = -1;
  std::string text;     // as the page shows it
  bool marked = false;  // the stored text begins with the page-break mark
  bool gone = false;    // deleted by this search
};

// One structure, cut as the page loader cuts it.
struct WalkStructure {
  int32_t start = -1;
  std::vector<WalkLine> lines;
  int32_t next = -1;  // the line that ended it: the next structure's first line
  bool last = true;   // nothing follows (the trailer, the end of the chain, a read error)
};

struct Walk {
  page::EditorState& ed;
  store::WorkFiles& w;
  store::LineCache cache;
  int64_t budget = 0;  // lines the walk may still read: the record count, and what it inserts
  bool readError = false;

  explicit Walk(page::EditorState& e) : ed(e), w(*e.work) { budget = store::CachedRecordCount(w, cache); }

  // Line record n from the cache; a read error is reported and noted in
  // readError.
  const uint8_t* Line(int32_t n);

  // The structure that begins at `start` (the rules of LoadStructure).
  void Read(int32_t start, WalkStructure& s);
};

}  // namespace navigation
