/*
 * Gives a test its own directory and small helpers for the files in it. The constructor creates
 * the directory and, if asked, makes it current; the destructor undoes both. The current directory
 * belongs to the whole process, so objects that enter theirs have to be nested.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string CurrentDirectory() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

bool AnyFileBeginsWith(const std::string& pathPrefix) {
  const std::filesystem::path p(pathPrefix);
  const std::string stem = p.filename().string();
  std::error_code ec;
  // Looks at the directory's own entries, not below them. A directory that cannot be opened gives
  // an empty walk and so false.
  for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), ec))
    if (entry.path().filename().string().starts_with(stem)) return true;
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir(bool enter) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Symbolic links are resolved so that path() matches what the system reports as the current
  // directory.
  path_ = std::filesystem::canonical(pattern).string();
  if (enter) {
    previous_ = CurrentDirectory();
    std::filesystem::current_path(path_);
    entered_ = true;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The directory is left before it is removed, and the error codes keep both calls from throwing
  // file-system errors out of the destructor.
  if (entered_) std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out << bytes;
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

}  // namespace test_support
