#pragma once
// The GIF image-data decoder: a minimum code size byte, an LZW code stream in data sub-blocks, and the
// terminator, turned into one colour index per pixel.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zandrel {

class TGIFBlockReader;
class TStream;

// Receives a warning that does not stop decoding.
using TGIFWarnFunc = std::function<void(const std::string& message)>;

// Decodes the image data at the stream's position into pixels (width * height bytes, rows top to
// bottom in display order; interlaced data is put in its display rows). The caller has filled every
// pixel with the frame's one fill index; pixels the data does not reach keep it. Leaves the stream after the
// image data's terminator. Fails with GIFException "Circular decoder table entry". Answers how many
// pixels the data reached, in file order.
size_t DecodeLZW(TStream& stream, uint8_t* pixels, size_t width, size_t height, bool interlaced,
                 const TGIFWarnFunc& warn);

// Reads the image data as DecodeLZW does, with the same warnings, errors, stream position and answer,
// but makes no pixels: for readers that report on a file's structure.
size_t CountLZW(TStream& stream, size_t width, size_t height, const TGIFWarnFunc& warn);

// Passes over image data that decodes without a warning or an error whatever the frame's size: every
// code one the table holds or the next one, an end code, and every sub-block up to it whole. Such data
// is left behind as DecodeLZW leaves it (after the terminator) and the answer is true; for any other
// data the answer is false and the stream is where it was. The codes are only told apart by their
// widths and the table's growth, which is far less work than counting their pixels. What was passed
// over is told in passed, when given.
struct TPlainLZW {
    uint64_t DataBytes = 0;  // in sub-blocks, up to the terminator or the end of the stream
    int MinCodeSize = 0;
};
bool PassOverPlainLZW(TStream& stream, TPlainLZW* passed = nullptr);

// The code stream alone, read through blocks, into count pixels in file order (the caller puts
// interlaced rows in place): answers how many pixels the data reached. Afterwards the blocks are
// read up to their terminator; a minimum code size above 11 decodes nothing. Warnings and errors as
// for DecodeLZW. Without pixels (nullptr) the codes are only counted, as CountLZW does.
size_t DecodeLZWCodes(TGIFBlockReader& blocks, int minCodeSize, uint8_t* pixels, size_t count,
                      const TGIFWarnFunc& warn);

// Frees the decoders kept for later frames (each holds about 60 KB of tables); the next frames make
// new ones.
void ReleaseSpareDecoders();

}  // namespace zandrel
