// Feeds image data to the decoder, and holds its pixels, warnings and stream position against the
// plain step-by-step decoder of the tests, its count of pixels, warnings, error and stream position
// against the counting walk, and what the pass over plain data takes against the decoder's silence;
// what it decoded is encoded again by every encoder and must decode to the same pixels.
// The first three bytes choose the frame: width, height and the interlace flag (bit 7 of the width
// byte).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "gif/RLEEncoder.h"
#include "platform/Streams.h"
#include "tests/gif/LZWReference.h"

namespace zandrel {

namespace {

// The pixels decoded, written again by each encoder the writer has (the LZW encoder with the code size
// the table asks for or the narrowest, in one piece or row by row, and the run-length encoder), decode
// to the same pixels without a word, the data read to its end; in pieces the bytes are the same.
void EncodedBack(const std::vector<uint8_t>& pixels, size_t width, size_t height, bool interlaced) {
    const uint8_t largest = *std::max_element(pixels.begin(), pixels.end());
    int bits = 1;
    while (bits < 8 && (largest >> bits) != 0) ++bits;
    std::vector<uint8_t> whole;
    for (int way = 0; way < 4; ++way) {
        std::unique_ptr<TGIFEncoder> encoder;
        if (way == 3)
            encoder = std::make_unique<TRLEEncoder>();
        else
            encoder = std::make_unique<TLZWEncoder>();
        encoder->FitCodeSize = way == 1;
        if (way == 2) encoder->OnRows = [](int) {};
        TMemoryStream encoded;
        encoder->Compress(encoded, bits, static_cast<int>(width), static_cast<int>(height), interlaced, pixels.data(),
                          1 << bits);
        if (way == 0) whole = encoded.Data();
        if (way == 2 && encoded.Data() != whole) abort();
        encoded.SetPosition(0);
        std::vector<uint8_t> back(pixels.size(), static_cast<uint8_t>(~pixels[0]));
        std::vector<std::string> warnings;
        const size_t reached = DecodeLZW(encoded, back.data(), width, height, interlaced,
                                         [&](const std::string& message) { warnings.push_back(message); });
        if (back != pixels || !warnings.empty() || reached != pixels.size() || encoded.Position() != encoded.Size())
            abort();
    }
}

}  // namespace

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
    // Up to 64 Ki pixels: the frames that take longer to encode hold nothing the smaller ones do not.
    if (fastError.empty() && fast.size() <= (1 << 16)) EncodedBack(fast, width, height, interlaced);
    return 0;
}

}  // namespace zandrel
