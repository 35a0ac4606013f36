// Measures, for generated GEDCOM files of about 1 MB, 20 MB and 200 MB (or
// given files): the import with its page-break pass, reopening the existing
// work file, the export, and beside them a raw-I/O baseline that reads the
// same file line by line and writes one 89-byte record per line through a
// buffered stream. Prints times, lines per second, ratios to the baseline
// and the peak resident memory, and what a resume costs (reopening, the
// character set, the checksum of the whole file). The export is timed twice: as the program
// runs it, ending with a flush to disk, and without that flush
// ("exp-nosync"), like the baseline.
//
// Then the same for a UTF-8 file of 200 MB whose names and places hold
// accented letters, dashes and Cyrillic (the import's goal: within 1.25
// times the baseline), and the import of a UTF-16 file of 20 MB beside the
// iconv program converting the same file to UTF-8.
//
//   pelorin_bench [--sizes=1,20,200] [--utf8-sizes=200] [--utf16-size=20] [--dir=DIR] [FILE.ged ...]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "gedcom_io/import_export.h"
#include "store/label_index.h"
#include "store/source_identity.h"
#include "store/work_files.h"
#include "text/codec.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The file layer without the flush to disk that a save ends with: the
// baseline does not flush, so this export figure is the one to compare
// with it (the real one, with the flush, is printed too).
class NoSyncFileLayer : public store::FileLayer {
 public:
  int Sync(int fd) override { return fd < 0 ? store::kErrFileClosed : 0; }
};

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Measure(const std::string& gedcom, const std::string& dir) {
  double mb = static_cast<double>(std::filesystem::file_size(gedcom)) / 1e6;
  auto t0 = Clock::now();
  int64_t lines = bench::RawBaseline(gedcom, dir + "/baseline.bin");
  auto t1 = Clock::now();
  std::filesystem::remove(dir + "/baseline.bin");
  double base = Seconds(t0, t1);

  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, gedcom, dir);
  for (auto* f : {&w.wrk, &w.idx, &w.fdx}) std::filesystem::remove(f->name);
  for (auto* f : {&w.idx, &w.fdx}) std::filesystem::remove(store::LabelNumberFileName(*f));
  std::filesystem::remove(w.formsName);
  t0 = Clock::now();
  gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, gedcom, dir);
  t1 = Clock::now();
  double import = Seconds(t0, t1);
  if (r.outcome != gedcom_io::ImportOutcome::kImported) {
    std::printf("import failed (error %d)\n", r.error);
    return;
  }

  t0 = Clock::now();
  (void)store::OpenWorkFiles(w);
  w.personCount = static_cast<uint32_t>(store::IndexRecordCount(w.idx));
  w.familyCount = static_cast<uint32_t>(store::IndexRecordCount(w.fdx));
  (void)store::ReadLine(w, 0);
  t1 = Clock::now();
  double reopen = Seconds(t0, t1);
  // A resume decides the character set from the header and the first
  // megabyte of records.
  t0 = Clock::now();
  text::CharsetChoice charset = gedcom_io::ChooseDocumentCharset(w, nullptr, nullptr);
  t1 = Clock::now();
  double choose = Seconds(t0, t1);
  // A resume also reads the whole GEDCOM file once, to see that its bytes
  // are still those the work files were made from.
  store::SourceIdentity measured;
  t0 = Clock::now();
  store::MeasureSource(files, gedcom, measured);
  t1 = Clock::now();
  double identity = Seconds(t0, t1);
  if (!store::SameContent(measured, r.source)) std::printf("  the checksum of the resume differs from the import's\n");

  std::string out = dir + "/bench-out.ged";
  t0 = Clock::now();
  int e = gedcom_io::ExportWorkFile(w, out);
  t1 = Clock::now();
  double exportTime = Seconds(t0, t1);
  NoSyncFileLayer noSync;
  w.files = &noSync;
  t0 = Clock::now();
  int eNoSync = gedcom_io::ExportWorkFile(w, out);
  t1 = Clock::now();
  double exportNoSync = Seconds(t0, t1);
  w.files = &files;
  // Saved without an edit: the file read, byte for byte.
  const bool identical = std::filesystem::file_size(out) == std::filesystem::file_size(gedcom) &&
                         std::system(("cmp -s '" + gedcom + "' '" + out + "'").c_str()) == 0;
  const double wrkBytes = static_cast<double>(std::filesystem::file_size(w.wrk.name));
  const double formBytes = static_cast<double>(std::filesystem::file_size(w.formsName));
  store::CloseWorkFiles(w);
  for (auto* f : {&w.wrk, &w.idx, &w.fdx}) std::filesystem::remove(f->name);
  for (auto* f : {&w.idx, &w.fdx}) std::filesystem::remove(store::LabelNumberFileName(*f));
  (void)store::DeleteOriginalForms(w);
  std::filesystem::remove(out);

  std::printf("%s: %.1f MB, %lld lines, %u persons, %u families, %lld records\n", gedcom.c_str(), mb,
              static_cast<long long>(lines), r.persons, r.families, static_cast<long long>(r.records));
  auto row = [&](const char* what, double s) {
    std::printf("  %-10s %9.3f s  %12.0f lines/s  ratio %.2f\n", what, s, static_cast<double>(lines) / s, s / base);
  };
  row("baseline", base);
  row("import", import);
  row("export", exportTime);
  row("exp-nosync", exportNoSync);
  std::printf("  side file  %9.0f bytes  (%.3f%% of the work file); saved file %s\n", formBytes,
              100.0 * formBytes / wrkBytes, identical ? "identical" : "DIFFERS");
  if (e) std::printf("  export failed (error %d)\n", e);
  if (eNoSync) std::printf("  export without flush failed (error %d)\n", eNoSync);
  std::printf("  reopen     %9.3f ms\n", reopen * 1000);
  std::printf("  charset    %9.3f ms  (%s, on a resume)\n", choose * 1000, charset.codec.name.c_str());
  std::printf("  file check %9.3f ms  (the checksum of the file, on a resume)\n", identity * 1000);
  std::printf("  peak RSS so far %ld kB\n", PeakRssKb());
}

// A UTF-16 little-endian copy (with its byte-order mark) of a UTF-8 file.
void WriteUtf16Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  text::Utf16Converter convert(text::Utf16Order::kLittleEndian, false);
  std::string chunk(1 << 20, '\0'), converted = "\xFF\xFE";
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    convert.Convert(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())), converted);
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
    converted.clear();
  }
  convert.Finish(converted);
  out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
}

// The import of a UTF-16 file beside the iconv program converting it.
void MeasureUtf16(const std::string& utf16, const std::string& dir) {
  const std::string converted = dir + "/iconv-out.ged";
  const std::string command = "iconv -f UTF-16 -t UTF-8 '" + utf16 + "' > '" + converted + "'";
  auto t0 = Clock::now();
  const int status = std::system(command.c_str());
  auto t1 = Clock::now();
  const double iconvTime = Seconds(t0, t1);
  std::filesystem::remove(converted);

  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, utf16, dir);
  for (auto* f : {&w.wrk, &w.idx, &w.fdx}) std::filesystem::remove(f->name);
  for (auto* f : {&w.idx, &w.fdx}) std::filesystem::remove(store::LabelNumberFileName(*f));
  t0 = Clock::now();
  gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, utf16, dir);
  t1 = Clock::now();
  const double import = Seconds(t0, t1);
  for (auto* f : {&w.wrk, &w.idx, &w.fdx}) std::filesystem::remove(f->name);
  for (auto* f : {&w.idx, &w.fdx}) std::filesystem::remove(store::LabelNumberFileName(*f));
  (void)store::DeleteOriginalForms(w);
  std::printf("%s (UTF-16LE): %.1f MB, %lld records%s\n", utf16.c_str(),
              static_cast<double>(std::filesystem::file_size(utf16)) / 1e6, static_cast<long long>(r.records),
              r.utf16 ? "" : " (NOT read as UTF-16)");
  if (status != 0) std::printf("  iconv      failed (status %d)\n", status);
  else std::printf("  iconv      %9.3f s\n", iconvTime);
  std::printf("  import     %9.3f s  ratio to iconv %.2f\n", import, status == 0 ? import / iconvTime : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1, 20, 200};
  std::vector<int> utf8Sizes = {200};
  int utf16Size = 20;
  std::string dir;
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) {
      sizes = bench::SizesOf(a.substr(8));
    } else if (a.rfind("--utf8-sizes=", 0) == 0) {
      utf8Sizes = bench::SizesOf(a.substr(13));
    } else if (a.rfind("--utf16-size=", 0) == 0) {
      utf16Size = std::stoi(a.substr(13));
    } else if (a.rfind("--dir=", 0) == 0) {
      dir = a.substr(6);
    } else {
      given.push_back(a);
    }
  }
  bool own = dir.empty();
  if (own) {
    char pattern[] = "/tmp/pelorin-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    dir = pattern;
  }
  if (given.empty()) {
    for (int mbSize : sizes) {
      std::string path = dir + "/bench" + std::to_string(mbSize) + ".ged";
      bench::GenerateMixed(path, int64_t(mbSize) * 1000 * 1000);
      Measure(path, dir);
      std::filesystem::remove(path);
    }
    for (int mbSize : utf8Sizes) {
      std::string path = dir + "/bench" + std::to_string(mbSize) + "-utf8.ged";
      bench::GenerateMixed(path, int64_t(mbSize) * 1000 * 1000, true);
      Measure(path, dir);
      std::filesystem::remove(path);
    }
    if (utf16Size > 0) {
      std::string path = dir + "/bench" + std::to_string(utf16Size) + "-utf8.ged";
      std::string wide = dir + "/bench" + std::to_string(utf16Size) + "-utf16.ged";
      bench::GenerateMixed(path, int64_t(utf16Size) * 1000 * 1000, true);
      WriteUtf16Copy(path, wide);
      std::filesystem::remove(path);
      MeasureUtf16(wide, dir);
      std::filesystem::remove(wide);
    }
  } else {
    for (const std::string& g : given) Measure(g, dir);
  }
  if (own) std::filesystem::remove_all(dir);
  return 0;
}
