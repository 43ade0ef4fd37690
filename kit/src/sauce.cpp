// Leaving out a file's SAUCE record.
#include "sauce.h"

#include <cstring>

namespace kit::sauce {

namespace {

// Works back from the end of the data to find where the shown content stops, leaving the data
// itself unchanged.
constexpr size_t kRecordSize = 128;
constexpr size_t kCommentsOffset = 104;
constexpr size_t kCommentLine = 64;
constexpr uint8_t kEndOfFile = 26;

}  // namespace

size_t content_length(const uint8_t* data, size_t size) {
    size_t end = size;
    if (size >= kRecordSize && std::memcmp(data + size - kRecordSize, "SAUCE00", 7) == 0) {
        end = size - kRecordSize;
        const size_t comments = data[end + kCommentsOffset];
        // Two comment lines make 5 + 2 * 64 = 133 bytes; end >= block keeps the comparison inside
        // the data.
        const size_t block = 5 + comments * kCommentLine;
        if (comments > 0 && end >= block && std::memcmp(data + end - block, "COMNT", 5) == 0) end -= block;
    }
    if (end > 0 && data[end - 1] == kEndOfFile) --end;
    return end;
}

}  // namespace kit::sauce
