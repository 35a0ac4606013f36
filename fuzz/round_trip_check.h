// What a save right after an import must give back, worked out from the
// GEDCOM bytes alone (no records, no chain). With the side file of original
// forms: the bytes read (ExactUtf16 tells where a UTF-16 file cannot be).
// Without it (work files of an earlier version), ExpectedExport: the
// trimmed lines in order up to "0 TRLR", long lines as continuation
// pieces, empty lines and lines that begin with a blank left out, the
// editor's marks and lone filler bytes dropped, CR LF line ends, "0 TRLR"
// last. Used by the round-trip tests and the fuzz target.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gedcom_io/import_export.h"
#include "store/line_model.h"
#include "text/codec.h"

namespace round_trip {

// Lines as the GEDCOM reader must see them: CR LF, LF CR, CR and LF end a
// line, character 26 ends the file, a leading UTF-8 byte-order mark is
// skipped.
inline std::vector<std::string> InputLines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::string line;
  bool open = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == (c == '\r' ? '\n' : '\r')) ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

inline std::string ExpectedUtf8Export(std::string_view bytes);

// Whether the header of these GEDCOM bytes names GEDCOM 7.
inline bool IsGedcom7(std::string_view bytes) {
  gedcom_io::HeaderVersionScan scan;
  for (const std::string& l : InputLines(bytes))
    if (!scan.Next(store::TrimBlanks(l))) break;
  return scan.gedcom7;
}

// A UTF-16 file (by its byte-order mark or its zero bytes) as the UTF-8 the
// import stores; any other file as it is.
inline std::string AsUtf8(std::string_view bytes) {
  size_t bom = 0;
  text::Utf16Order order = text::DetectUtf16(bytes, &bom);
  if (order == text::Utf16Order::kNone) return std::string(bytes);
  text::Utf16Converter in(order, true);
  std::string out;
  in.Convert(bytes.substr(bom), out);
  in.Finish(out);
  return out;
}

// Whether these bytes are no UTF-16, or UTF-16 that its UTF-8 gives back
// exactly (no lone surrogate, no cut last unit).
inline bool ExactUtf16(std::string_view bytes) {
  size_t bom = 0;
  text::Utf16Order order = text::DetectUtf16(bytes, &bom);
  if (order == text::Utf16Order::kNone) return true;
  text::Utf16Converter out(order, false);
  std::string back;
  out.Convert(AsUtf8(bytes), back);
  out.Finish(back);
  return back == bytes.substr(bom);
}

// Whether the save of these lines (as ExpectedUtf8Export gives them) is
// UTF-16: their header says "1 CHAR UNICODE".
inline bool SavedAsUtf16(std::string_view utf8Export) {
  std::vector<std::string> lines = InputLines(utf8Export);
  for (size_t i = 0; i < lines.size() && (i == 0 || lines[i][0] != '0'); ++i)
    if (text::CharValueOf(lines[i]) == "UNICODE") return true;
  return false;
}

// A saved file as UTF-8, given the GEDCOM bytes it was imported from: the
// save is UTF-16 only where the header says so (a UTF-8 save may hold bytes
// that look like UTF-16).
inline std::string SavedAsUtf8(std::string_view saved, std::string_view bytes) {
  if (!SavedAsUtf16(ExpectedUtf8Export(AsUtf8(bytes)))) return std::string(saved);
  return AsUtf8(saved);
}

// The saved file expected for these GEDCOM bytes. A document whose header
// says "1 CHAR UNICODE" is saved as UTF-16 little-endian with a byte-order mark.
inline std::string ExpectedExport(std::string_view bytes) {
  std::string utf8 = ExpectedUtf8Export(AsUtf8(bytes));
  if (!SavedAsUtf16(utf8)) return utf8;
  text::Utf16Converter out(text::Utf16Order::kLittleEndian, false);
  std::string utf16 = "\xFF\xFE";
  out.Convert(utf8, utf16);
  out.Finish(utf16);
  return utf16;
}

inline std::string ExpectedUtf8Export(std::string_view bytes) {
  std::vector<std::string> lines = InputLines(bytes);
  // A GEDCOM 7 file gets its CONC lines joined back onto the line before.
  // The save reads the version from the stored header, up to the first
  // stored level-0 line (a piece of a long line may be one).
  bool gedcom7 = false;
  {
    gedcom_io::HeaderVersionScan scan;
    store::SectionCounter sections;
    bool more = true;
    for (size_t i = 0; i < lines.size() && more; ++i) {
      std::string_view text = store::TrimLeadingBlanks(lines[i]);
      bool concFollows = i + 1 < lines.size() && store::IsConcLine(store::TrimLeadingBlanks(lines[i + 1]));
      if (!concFollows) text = store::TrimBlanks(text);
      for (const std::string& piece : store::StoredPieces(text, sections))
        if (more) more = scan.Next(store::StripEditorMarks(piece));
    }
    gedcom7 = scan.gedcom7;
  }
  std::vector<std::string> saved;
  auto out = [&](const std::string& line) {
    if (gedcom7 && !saved.empty() && store::IsConcLine(line)) store::JoinConcLine(saved.back(), line);
    else saved.push_back(line);
  };
  auto all = [&] {
    std::string text;
    for (const std::string& l : saved) text += l + "\r\n";
    return text;
  };
  store::SectionCounter sections;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view text = store::TrimLeadingBlanks(lines[i]);
    bool concFollows = i + 1 < lines.size() && store::IsConcLine(store::TrimLeadingBlanks(lines[i + 1]));
    if (!concFollows) text = store::TrimBlanks(text);
    for (const std::string& piece : store::StoredPieces(text, sections)) {
      if (piece == "0 TRLR") return all() + "0 TRLR\r\n";
      std::string shown = store::StripEditorMarks(piece);
      if (!shown.empty() && shown[0] != ' ') out(shown);
    }
  }
  return all() + "0 TRLR\r\n";
}

// Shape checks that hold for any saved file: CR LF ends, no line over 80
// characters (unless the file is GEDCOM 7), no empty line, "0 TRLR" last.
// Returns "" when all hold.
inline std::string CheckShape(std::string_view saved, bool gedcom7 = false) {
  if (saved.size() < 8 || saved.substr(saved.size() - 8) != "0 TRLR\r\n") return "does not end with 0 TRLR";
  size_t start = 0;
  while (start < saved.size()) {
    size_t crlf = saved.find("\r\n", start);
    if (crlf == std::string_view::npos) return "line without CR LF";
    std::string_view line = saved.substr(start, crlf - start);
    if (line.find_first_of("\r\n") != std::string_view::npos) return "stray line end";
    if (line.size() > 80 && !gedcom7) return "line over 80 characters";
    if (line.empty() || line[0] == ' ') return "empty or blank-led line";
    start = crlf + 2;
  }
  return "";
}

}  // namespace round_trip
