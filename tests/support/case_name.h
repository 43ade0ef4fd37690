// Names for the cases of parameterised tests, so ctest lists each case by what it covers.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace testing_support {

// A description as a test name: letters and digits kept, every run of other characters one '_'.
inline std::string case_name(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "empty" : name;
}

// Bytes as a test name: letters and digits kept, any other byte as its hex value ("ESC [ A" is "x1B_x5B_A").
inline std::string bytes_name(std::string_view bytes) {
    std::string name;
    for (const char c : bytes) {
        if (!name.empty()) name += '_';
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
            name += hex;
        }
    }
    return name.empty() ? "empty" : name;
}

}  // namespace testing_support
