// What a caller sends through the line's telnet and utf8 options: never a crash, and the same
// result whether the bytes come whole or cut in two at any point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "line_telnet.h"
#include "line_utf8.h"

namespace {

struct Result {
    std::string data, answers, kit;
};

Result run(const uint8_t* bytes, size_t size, size_t cut) {
    Result r;
    platform::serial::TelnetCodec telnet;
    platform::serial::Utf8Decoder utf8;
    telnet.start(r.answers);
    telnet.decode(bytes, cut, r.data, r.answers);
    telnet.decode(bytes + cut, size - cut, r.data, r.answers);
    utf8.decode(reinterpret_cast<const uint8_t*>(r.data.data()), r.data.size(), r.kit);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t cut = data[0] % size;
    const Result whole = run(data + 1, size - 1, 0);
    const Result split = run(data + 1, size - 1, cut);
    if (whole.data != split.data || whole.answers != split.answers || whole.kit != split.kit)
        fuzz_check::broken("the line gives the same bytes and answers however the input is split");
    return 0;
}
