// Cutting a shown file into pages.
#include "file_pages.h"

#include <cstring>

namespace kit::file_pages {

// Hops from feed to feed with memchr, so passing each result back as from walks the file; lines of
// 0 returns from unchanged.
size_t page_end(const uint8_t* data, size_t size, size_t from, int lines) {
    size_t at = from;
    for (int n = 0; n < lines && at < size; ++n) {
        const void* feed = std::memchr(data + at, '\n', size - at);
        if (!feed) return size;
        at = static_cast<size_t>(static_cast<const uint8_t*>(feed) - data) + 1;
    }
    return at;
}

}  // namespace kit::file_pages
