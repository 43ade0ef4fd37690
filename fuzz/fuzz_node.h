// A node directory for the fuzz targets that start the kit: the process works in a fresh
// temporary directory (removed when it ends), and exits of the kit become exceptions so one input
// cannot end the run. A scripted caller's line feeds the kit the fuzz input and hangs up once it
// has all been read.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "caller_keys.h"
#include "fake_platform.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "process_exit.h"
#include "temp_dir.h"

namespace fuzz_node {

using test_core::exit_code_of;
using test_core::ProcessExit;

inline void enter() {
    // Made once, and removed with everything in it as the process ends.
    static const test_core::TempDir node("zm-fuzz");
    static bool done = false;
    if (done) return;
    done = true;
    if (!node) std::abort();
    std::filesystem::current_path(node.path());
    setenv("DOOR_CONSOLE", "none", 1);
    unsetenv("DOOR_DROP_DIR");
    unsetenv("DOOR_LINE");
    test_core::catch_exits();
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

inline void put(const char* name, const char* text) {
    put(name, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// How the caller types the script's bytes.
enum class Typing {
    Eager,  // the next byte arrives as soon as the kit has taken the previous one
    Paced,  // the next byte arrives once the kit has taken the previous one and then waited
    Burst,  // everything arrives at once, typed ahead
};

// The caller's line, typing the script. Once the kit has taken the last byte and then waited (the
// fake clock moved), the caller hangs up: what the last key brought about has been sent by then.
class ScriptedLine : public platform::serial::Backend {
  public:
    ScriptedLine(const uint8_t* bytes, size_t size, Typing typing, std::string* sent)
        : bytes_(bytes), size_(size), typing_(typing), sent_(sent) {}

    long write_some(const uint8_t* bytes, size_t size, int) override {
        if (hung_up_) return -1;
        if (sent_) sent_->append(reinterpret_cast<const char*>(bytes), size);
        return static_cast<long>(size);
    }

    long read_some(uint8_t* bytes, size_t size) override {
        if (hung_up_) return -1;
        const bool kit_holds = kit::kit.b_head != kit::kit.b_tail || platform::serial::input_buffered();
        const bool waited = platform::clock::ticks() != delivered_at_;
        if (at_ == size_) {
            // A held ESC is taken once its pause has passed: until then it counts as just typed.
            if (kit::kit.caller_keys.holding()) delivered_at_ = platform::clock::ticks();
            if (!kit_holds && !kit::kit.caller_keys.holding() && waited) hung_up_ = true;
            return 0;
        }
        if (typing_ != Typing::Burst && kit_holds) return 0;
        if (typing_ == Typing::Paced && !waited) return 0;
        const size_t n = typing_ == Typing::Burst ? std::min(size, size_ - at_) : 1;
        std::memcpy(bytes, bytes_ + at_, n);
        at_ += n;
        delivered_at_ = platform::clock::ticks();
        return static_cast<long>(n);
    }

    bool carrier() override { return !hung_up_; }
    void drop_dtr() override { hung_up_ = true; }

  private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    Typing typing_;
    bool hung_up_ = false;
    uint32_t delivered_at_ = platform::clock::ticks();
    std::string* sent_;
};

// The kit as at process start, on the fake clock, with the scripted line as the caller's line.
inline void start_call(const uint8_t* bytes, size_t size, Typing typing, std::string* sent = nullptr) {
    test_core::start_fake_platform();
    platform::serial::use_backend(std::make_unique<ScriptedLine>(bytes, size, typing, sent));
}

}  // namespace fuzz_node
