// What the benchmarks share: the generated GEDCOM files they measure and
// the raw-I/O baseline they are compared with.
//
//   GenerateMixed   individuals and families with notes of many lengths
//                   (some over 80 and 255 characters, some with 120 CONT
//                   lines), sized in bytes; optionally UTF-8 names
//   GenerateLinked  a GEDCOM 5.5.1 file whose every pointer has its link
//                   back (no problem for the checks), sized in persons, the
//                   sources at the end so that every citation points
//                   forwards; PersonsForBytes gives the persons for a size
//   GenerateSevenLinePersons  individuals of seven lines of 23 bytes on
//                   average (two lines each when asked), one "2 DATE" line
//                   each, one in fourteen a Smith, sized in bytes
//   RawBaseline     the same file read line by line, one 89-byte record per
//                   line written through a buffered stream (no flush)
//   SizesOf         "20,200" -> {20, 200}
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Lines with CR LF into a file (or only counted, with no path), written
// 64 kB at a time.
class LineWriter {
 public:
  explicit LineWriter(const std::string& path) {
    if (!path.empty()) out_.open(path, std::ios::binary);
  }
  ~LineWriter() { Flush(); }
  void operator()(const std::string& s) {
    buf_ += s;
    buf_ += "\r\n";
    ++lines;
    if (buf_.size() > (1 << 16)) Flush();
  }
  int64_t Bytes() const { return written_ + static_cast<int64_t>(buf_.size()); }
  int64_t lines = 0;

 private:
  void Flush() {
    if (out_.is_open()) out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    written_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
  }
  std::ofstream out_;
  std::string buf_;
  int64_t written_ = 0;
};

// About `bytes` bytes of individuals and families; returns the lines.
inline int64_t GenerateMixed(const std::string& path, int64_t bytes, bool utf8 = false) {
  LineWriter line(path);
  line("0 HEAD");
  line("1 SOUR BENCH");
  line(utf8 ? "1 CHAR UTF-8" : "1 CHAR ANSI");
  // Names and places with letters of more than one byte in UTF-8.
  const std::string given = utf8 ? "J\u00FCrgen " : "";
  const std::string family = utf8 ? "Gro\u00DF\u2013\u0421\u043C\u0438\u0442" : "Family";
  const std::string town = utf8 ? "S\u00E3o M\u00FCnster" : "Town";
  std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
  for (int i = 1; line.Bytes() < bytes; ++i) {
    std::string id = std::to_string(i);
    line("0 @I" + id + "@ INDI");
    line("1 NAME " + given + "Person" + id + " /" + family + std::to_string(i % 977) + "/");
    line("1 SEX " + std::string(i % 2 ? "M" : "F"));
    line("1 BIRT");
    line("2 DATE " + std::to_string(1 + i % 28) + " JAN " + std::to_string(1700 + i % 300));
    line("2 PLAC " + town + std::to_string(i % 5000) + ", County, Country");
    line("1 FAMS @F" + std::to_string(i / 2 + 1) + "@");
    if (i % 3 == 0) line("1 NOTE " + words + words.substr(0, static_cast<size_t>(i % 60)));
    if (i % 17 == 0) line("1 NOTE " + words + words + words + words);  // over 255
    if (i % 101 == 0)
      for (int k = 0; k < 120; ++k) line("2 CONT " + words.substr(0, static_cast<size_t>(20 + k % 50)));
    if (i % 2 == 0) {
      line("0 @F" + std::to_string(i / 2) + "@ FAM");
      line("1 HUSB @I" + std::to_string(i - 1) + "@");
      line("1 WIFE @I" + id + "@");
    }
  }
  line("0 TRLR");
  return line.lines;
}

// `persons` individuals in families of two parents and two children, 1000
// sources cited from every birth; `path` "" only counts. Returns the lines
// (and the bytes through `bytes`).
inline int64_t GenerateLinked(const std::string& path, int persons, int64_t* bytes = nullptr) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  LineWriter line(path);
  const int families = persons / 2, sources = 1000;
  line("0 HEAD");
  line("1 SOUR BENCH");
  line("1 GEDC");
  line("2 VERS 5.5.1");
  line("2 FORM LINEAGE-LINKED");
  line("1 CHAR UTF-8");
  line("1 SUBM @U1@");
  line("0 @U1@ SUBM");
  line("1 NAME Bench Submitter");
  for (int i = 1; i <= persons; ++i) {
    std::string id = std::to_string(i);
    line("0 @I" + id + "@ INDI");
    line("1 NAME Givenname" + id + " Middlename Thirdname Fourthname /Surname" + std::to_string(i % 977) + "/");
    line("1 BIRT");
    line("2 DATE " + std::to_string(1 + i % 28) + " " + kMonths[i % 12] + " " + std::to_string(1700 + i % 300));
    line("2 PLAC Town" + std::to_string(i % 5000) + ", Parish of Somewhere, County of Somewhere, Some Country, Earth");
    line("2 SOUR @S" + std::to_string(1 + i % sources) + "@");
    if (i <= 2 * families) line("1 FAMS @F" + std::to_string((i + 1) / 2) + "@");
    if (i > 2) line("1 FAMC @F" + std::to_string((i - 1) / 2) + "@");
  }
  for (int f = 1; f <= families; ++f) {
    line("0 @F" + std::to_string(f) + "@ FAM");
    line("1 HUSB @I" + std::to_string(2 * f - 1) + "@");
    line("1 WIFE @I" + std::to_string(2 * f) + "@");
    for (int child : {2 * f + 1, 2 * f + 2})
      if (child <= persons) line("1 CHIL @I" + std::to_string(child) + "@");
  }
  for (int s = 1; s <= sources; ++s) {
    line("0 @S" + std::to_string(s) + "@ SOUR");
    line("1 TITL Parish registers of Town" + std::to_string(s));
  }
  line("0 TRLR");
  if (bytes) *bytes = line.Bytes();
  return line.lines;
}

// Individuals of seven lines of 23 bytes on average, as in real files (the
// work file then holds about 3.8 times the bytes); one in fourteen is a
// Smith, so that about 1% of the lines hold "Smith"; with linesPerPerson 2
// only the label and NAME lines. The last structure is the submitter @S1@.
// Returns the count of "2 DATE" lines.
inline int64_t GenerateSevenLinePersons(const std::string& path, int64_t bytes, int linesPerPerson = 7) {
  std::ofstream out(path, std::ios::binary);
  std::string buf = "0 HEAD\r\n1 SOUR BENCH\r\n1 CHAR UTF-8\r\n";
  int64_t written = 0, dates = 0;
  for (int i = 1; written < bytes; ++i) {
    const std::string id = std::to_string(i);
    buf += "0 @I" + id + "@ INDI\r\n";
    buf += "1 NAME Givenname" + id + " Middlename /" +
           (i % 14 == 0 ? std::string("Smith") : "Surname" + std::to_string(i % 977)) + "/\r\n";
    if (linesPerPerson > 2) {
      buf += "1 SEX " + std::string(i % 2 ? "M" : "F") + "\r\n1 BIRT\r\n2 DATE " + std::to_string(1 + i % 28) +
             " JAN " + std::to_string(1700 + i % 300) + "\r\n2 PLAC Town" + std::to_string(i % 5000) +
             ", Parish of Somewhere, County of Somewhere\r\n1 FAMS @F" + std::to_string((i + 1) / 2) + "@\r\n";
      ++dates;
    }
    if (buf.size() > (1 << 16)) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      written += static_cast<int64_t>(buf.size());
      buf.clear();
    }
  }
  buf += "0 @S1@ SUBM\r\n1 NAME Bench\r\n0 TRLR\r\n";
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  return dates;
}

// "20,200" -> {20, 200}: the sizes a benchmark's --sizes names.
inline std::vector<int> SizesOf(const std::string& list) {
  std::vector<int> sizes;
  for (size_t p = 0; p < list.size();) {
    size_t c = list.find(',', p);
    sizes.push_back(std::stoi(list.substr(p, c == std::string::npos ? std::string::npos : c - p)));
    p = c == std::string::npos ? list.size() : c + 1;
  }
  return sizes;
}

// The persons that make GenerateLinked about `bytes` bytes long (measured
// on a sample of 100,000; the lines grow slowly with the numbers in them).
inline int PersonsForBytes(int64_t bytes) {
  constexpr int kSample = 100000;
  int64_t sampleBytes = 0;
  GenerateLinked("", kSample, &sampleBytes);
  const double perPerson = static_cast<double>(sampleBytes) / kSample;
  return std::max(1, static_cast<int>(static_cast<double>(bytes) / perPerson));
}

// The baseline: lines through std::getline, one 89-byte record per line
// through an ofstream. Returns the lines.
inline int64_t RawBaseline(const std::string& in, const std::string& outPath) {
  std::ifstream src(in, std::ios::binary);
  std::ofstream dst(outPath, std::ios::binary);
  std::string line;
  char rec[89];
  int64_t n = 0;
  while (std::getline(src, line)) {
    std::memset(rec, 0, sizeof rec);
    size_t len = std::min<size_t>(line.size(), 80);
    rec[0] = static_cast<char>(len);
    std::memcpy(rec + 1, line.data(), len);
    int32_t next = static_cast<int32_t>(n + 1), prev = static_cast<int32_t>(n - 1);
    std::memcpy(rec + 81, &next, 4);
    std::memcpy(rec + 85, &prev, 4);
    dst.write(rec, sizeof rec);
    ++n;
  }
  return n;
}

}  // namespace bench
