// Temporary directories for tests, fuzz targets and benchmarks.
#include "temp_dir.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace test_core {

TempDir::TempDir(std::string_view prefix) {
    // With prefix "zm" under /tmp this gives /tmp/zm-XXXXXX; mkdtemp overwrites the six X's in
    // place, so the buffer must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Comes before remove_all, which cannot list or empty a directory without its owner's rights.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

WorkingIn::WorkingIn(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

WorkingIn::~WorkingIn() {
    std::error_code ignored;
    // The error_code overload keeps a vanished directory from throwing out of the destructor.
    std::filesystem::current_path(before_, ignored);
}

}  // namespace test_core
