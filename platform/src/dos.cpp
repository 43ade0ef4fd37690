// DOS names and text files. (placeholder)
#include "platform/dos.h"

#include <unistd.h>

namespace platform::dos {

std::string resolve(const std::string& dos_name) { return dos_name; }
File open(const std::string& dos_name, const char* mode) { return File(std::fopen(resolve(dos_name).c_str(), mode)); }
char* read_text_line(char* buf, int n, std::FILE* f) { return std::fgets(buf, n, f); }
void write_text(std::FILE* f, const char* text) { std::fputs(text, f); }
bool replace_file(const std::string& path, const std::string& content) { return false; }
std::string current_directory() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}
bool change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

}  // namespace platform::dos
