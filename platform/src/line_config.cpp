// DOOR_LINE parsing and the backends it opens. (placeholder)
#include "platform/line_config.h"

namespace platform::serial {

std::optional<LineSpec> parse_line_spec(const std::string& text, std::string* error) { return LineSpec{}; }
std::unique_ptr<Backend> open_line(const LineSpec& spec, std::string* error) { return nullptr; }
void set_fallback_line(const std::string& text) {}
std::string line_setting() { return "stdio"; }
bool line_is_stdio() { return true; }

}  // namespace platform::serial
