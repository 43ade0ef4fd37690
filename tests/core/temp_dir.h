// Temporary directories for tests, fuzz targets and benchmarks: a fresh directory under the
// system's temporary directory, removed with everything in it when its owner goes, and the
// process's working directory moved into one for a while.
#pragma once

#include <filesystem>
#include <string_view>

namespace test_core {

class TempDir {
  public:
    // A new directory named `prefix` and six random characters; path() is empty when none could
    // be made.
    explicit TempDir(std::string_view prefix);
    // Removes it with everything in it (giving back the owner's rights a test may have taken).
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    explicit operator bool() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The process works in `dir` while this lives, and where it worked before afterwards.
class WorkingIn {
  public:
    explicit WorkingIn(const std::filesystem::path& dir);
    ~WorkingIn();
    WorkingIn(const WorkingIn&) = delete;
    WorkingIn& operator=(const WorkingIn&) = delete;

  private:
    std::filesystem::path before_;
};

}  // namespace test_core
