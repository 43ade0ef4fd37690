// What the sysop's terminal sends, through the key decoder, and what the screen model does with
// any bytes: never a crash, the same keys whether the bytes come whole or cut in two, and a pause
// longer than the Escape wait separates the keys before it from those after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "fuzz_check.h"
#include "key_decoder.h"
#include "screen.h"

namespace {

std::deque<uint16_t> decode(const uint8_t* bytes, size_t size, size_t cut) {
    platform::KeyDecoder decoder;
    std::deque<uint16_t> keys;
    for (size_t i = 0; i < size; ++i) decoder.feed(bytes[i], i < cut ? 0 : 1, keys);
    decoder.settle(10 * platform::KeyDecoder::kEscapeWaitMs, keys);
    if (decoder.holding()) fuzz_check::broken("nothing is held once the input ends");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t cut = data[0] % size;
    const std::deque<uint16_t> whole = decode(data + 1, size - 1, 0);
    if (whole != decode(data + 1, size - 1, cut))
        fuzz_check::broken("the keys are the same however the input is split");

    // The same bytes with a pause at the cut, settled as the console settles after every read.
    platform::KeyDecoder decoder;
    std::deque<uint16_t> paused;
    const uint64_t later = 1 + platform::KeyDecoder::kEscapeWaitMs;
    for (size_t i = 1; i < size; ++i) {
        const uint64_t at = i - 1 < cut ? 0 : later;
        decoder.settle(at, paused);
        decoder.feed(data[i], at, paused);
    }
    decoder.settle(later + platform::KeyDecoder::kEscapeWaitMs, paused);
    std::deque<uint16_t> parts = decode(data + 1, cut, 0);
    const std::deque<uint16_t> rest = decode(data + 1 + cut, size - 1 - cut, 0);
    parts.insert(parts.end(), rest.begin(), rest.end());
    if (decoder.holding() || paused != parts)
        fuzz_check::broken("a pause between the parts gives what the parts alone give");

    // The same bytes written into a small window of the screen stay inside the screen.
    platform::Screen screen;
    screen.set_window(1 + data[1] % 40, 1 + data[1] % 12, 41 + data[1] % 40, 13 + data[1] % 13);
    for (size_t i = 2; i < size; ++i) {
        screen.set_attribute(data[i]);
        screen.put(data[i]);
    }
    if (screen.cursor_column() < 1 || screen.cursor_column() > 80 || screen.cursor_row() < 1 ||
        screen.cursor_row() > 25) {
        fuzz_check::broken("the cursor stays on the 80 x 25 screen");
    }
    return 0;
}
