// Feeds image data to the decoder, and holds its pixels, warnings and stream position against the
// plain step-by-step decoder of the tests, its count of pixels, warnings, error and stream position
// against the counting walk, and what the pass over plain data takes against the decoder's silence.
// The first three bytes choose the frame: width, height and the interlace flag (bit 7 of the width
// byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "tests/gif/LZWReference.h"

namespace zandrel {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t width = 1 + (data[0] & 0x7F) * 4, height = 1 + data[1] * 2;
    const bool interlaced = data[0] & 0x80;
    const uint8_t fill = data[2];
    const std::vector<uint8_t> input(data + 3, data + size);

    std::vector<uint8_t> fast(width * height, fill), plain(width * height, fill);
    std::vector<std::string> fastWarnings, plainWarnings, countWarnings;
    std::string fastError, plainError, countError;
    TMemoryStream fastStream(input), plainStream(input), countStream(input);
    size_t decoded = 0, counted = 0;
    try {
        decoded = DecodeLZW(fastStream, fast.data(), width, height, interlaced,
                            [&](const std::string& message) { fastWarnings.push_back(message); });
    } catch (const GIFException& e) {
        fastError = e.Message();
    }
    try {
        counted =
            CountLZW(countStream, width, height, [&](const std::string& message) { countWarnings.push_back(message); });
    } catch (const GIFException& e) {
        countError = e.Message();
    }
    if (countError != fastError || countWarnings != fastWarnings || counted != decoded ||
        countStream.Position() != fastStream.Position())
        abort();
    // Data the pass takes as plain must decode without a word, to the same place.
    TMemoryStream passStream(input);
    if (PassOverPlainLZW(passStream)) {
        if (!fastError.empty() || !fastWarnings.empty() || passStream.Position() != fastStream.Position()) abort();
    } else if (passStream.Position() != 0) {
        abort();
    }
    try {
        TLZWReference reference(plainStream, plainWarnings);
        reference.DecodePixels(plain.data(), width, height, interlaced);
    } catch (const GIFException& e) {
        plainError = e.Message();
    }
    if (fastError != plainError || fastWarnings != plainWarnings) abort();
    if (fastError.empty() && (fast != plain || fastStream.Position() != plainStream.Position())) abort();
    return 0;
}

}  // namespace zandrel
