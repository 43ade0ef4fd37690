// A file shown to the caller cut into screen pages at its line feeds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit::file_pages {

// The end of the page that starts at from: just after its lines-th line feed, or size when the
// rest holds fewer.
size_t page_end(const uint8_t* data, size_t size, size_t from, int lines);

}  // namespace kit::file_pages
