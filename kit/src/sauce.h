// The SAUCE record that art editors append to ANSI and AVATAR files: what of a file is shown.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit::sauce {

// The length of the file's content without its SAUCE record: the 128-byte record ("SAUCE00" at
// its start, a comment count at offset 104), the comment block before it ("COMNT" and 64 bytes
// a line) when it is there whole, and one end-of-file mark (26) before them. A file without a
// record loses only a last end-of-file mark.
size_t content_length(const uint8_t* data, size_t size);

}  // namespace kit::sauce
