// A file layer whose disk fills up for the work file alone: while `full`,
// the .WRK file's writes fail with the short-write error once `room` more
// have gone through (the journal, which makes room ahead, still takes its
// entries). A transient fault fails one write and is over.
#pragma once

#include <string>

#include "store/file_layer.h"

namespace test_support {

class FullDisk : public store::FaultyFileLayer {
 public:
  bool full = false;
  bool transient = false;
  int room = 0;
  int failed = 0;  // writes refused so far
  int Open(const std::string& path, int& fd, bool readOnly = false) override {
    const int e = FaultyFileLayer::Open(path, fd, readOnly);
    if (!e && path.ends_with(".WRK")) wrk_ = fd;
    return e;
  }
  int WriteAt(int fd, int64_t offset, const void* buf, size_t n) override {
    if (full && fd == wrk_ && room-- <= 0) {
      ++failed;
      if (transient) full = false;
      return store::kErrShortWrite;
    }
    return FaultyFileLayer::WriteAt(fd, offset, buf, n);
  }

 private:
  int wrk_ = -1;
};

}  // namespace test_support
