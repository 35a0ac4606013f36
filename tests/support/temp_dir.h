// A fresh temporary directory that becomes the current directory for the
// life of the object; the previous directory comes back and the temporary
// one is removed afterwards.
#pragma once

#include <string>

namespace test_support {

class TempDir {
 public:
  explicit TempDir(bool enter = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // Writes `bytes` to path()/name.
  void Write(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
  bool entered_ = false;
};

// The process's current directory.
std::string CurrentDirectory();

// Some file in the directory of `pathPrefix` has a name that begins with
// its last part (a temporary file made from that stem is left).
bool AnyFileBeginsWith(const std::string& pathPrefix);

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

}  // namespace test_support
