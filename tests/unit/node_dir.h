// A temporary node directory for the drop-file tests: the process works in it, so the kit finds
// the drop files through the current directory, and it is removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "platform/console.h"
#include "platform/line_config.h"
#include "temp_dir.h"

namespace testing_support {

class NodeDirTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        ASSERT_TRUE(node_) << "cannot make a node directory";
        ASSERT_TRUE(console_dir_) << "cannot make the console's directory";
        dir_ = node_.path();
        working_in_.emplace(dir_);
        unsetenv("DOOR_DROP_DIR");
        unsetenv("DOOR_DROP_FILE");
        unsetenv("DOOR_LINE");
        // A local log-on needs a console the sysop can type on: the console is served on a socket
        // in a directory of its own, so it shows in no listing of the node.
        setenv("DOOR_CONSOLE", ("listen:" + (console_dir_.path() / "zm-console.sock").string()).c_str(), 1);
        platform::serial::set_fallback_line("stdio");
    }
    void TearDown() override {
        for (const char* name : {"DOOR_DROP_DIR", "DOOR_DROP_FILE", "DOOR_LINE", "DOOR_CONSOLE"})
            unsetenv(name);
        working_in_.reset();
        platform::console::close();
        platform::serial::set_fallback_line("stdio");
        KitTest::TearDown();
    }

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    // Empties the node directory (the process keeps working in it).
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove_all(entry);
    }

    void write(const std::string& name, const std::string& content) const {
        std::filesystem::create_directories(path(name).parent_path());
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Copies a real drop file from tests/fixtures/dropfiles into the node under `name`; the caller
    // asserts the result, so a missing fixture stops the test where it was needed.
    [[nodiscard]] ::testing::AssertionResult copy_sample(const std::string& sample,
                                                         const std::string& name) const {
        std::ifstream in(std::filesystem::path(ZM_FIXTURES_DIR) / "dropfiles" / sample, std::ios::binary);
        if (!in) return ::testing::AssertionFailure() << "missing fixture " << sample;
        write(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        return ::testing::AssertionSuccess();
    }

    test_core::TempDir node_{"zm-node"};
    test_core::TempDir console_dir_{"zm-console"};
    std::filesystem::path dir_;
    std::optional<test_core::WorkingIn> working_in_;
};

// Lines joined with the given line end, each line ended.
inline std::string lines(const std::vector<std::string>& rows, const char* end = "\r\n") {
    std::string text;
    for (const auto& row : rows) text += row + end;
    return text;
}

// The lines of a text, split at LF with a CR before it dropped.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> rows;
    std::string row;
    for (char ch : text) {
        if (ch == '\n') {
            if (!row.empty() && row.back() == '\r') row.pop_back();
            rows.push_back(row);
            row.clear();
        } else {
            row += ch;
        }
    }
    if (!row.empty()) rows.push_back(row);
    return rows;
}

}  // namespace testing_support
