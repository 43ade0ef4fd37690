// Starting a child program for tests and benchmarks: its descriptors, working directory and
// environment set, everything prepared before fork so that the child runs system calls only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test_core {

struct ChildOptions {
    std::vector<std::string> argv;  // argv[0] is run as named, or looked up on PATH with search_path
    bool search_path = false;
    std::vector<std::string> env;     // the child's whole environment, NAME=VALUE each
    std::filesystem::path dir;        // where it runs; empty: where the parent runs
    int in = -1, out = -1, err = -1;  // become its 0, 1 and 2; -1 keeps the parent's
    int line = -1;                    // becomes descriptor line_fd, open across exec
    int line_fd = 3;
    bool close_others = true;  // every other descriptor from line_fd on is closed
    bool new_session = false;
    // With new_session: the terminal on descriptor 0 becomes the child's controlling terminal.
    bool controlling_terminal = false;
    bool new_user_namespace = false;  // run without the parent's privileges (exit 125 when refused)
};

// Starts the child and returns its pid (-1 when fork fails). A child that cannot change to its
// directory exits 126, one that cannot run its program says so on its standard error and exits 127.
pid_t spawn(const ChildOptions& options);

// This process's environment with `changes` applied, as NAME=VALUE strings.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes);

}  // namespace test_core
