// A node directory for the drop-file fuzz targets: the process works in a fresh temporary
// directory (removed when it ends), and exits of the kit become exceptions so one input cannot end the run.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kit_globals.h"
#include "platform/process.h"

namespace fuzz_node {

struct Exit {
    int code;
};

inline void enter() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string dir = (std::filesystem::temp_directory_path() / "zm-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    std::filesystem::current_path(dir);
    static std::string made;
    made = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    setenv("DOOR_CONSOLE", "none", 1);
    unsetenv("DOOR_DROP_DIR");
    unsetenv("DOOR_LINE");
    platform::process::set_exit_hook([](int code) { throw Exit{code}; });
}

inline void clear() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
}

inline void put(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzz_node
