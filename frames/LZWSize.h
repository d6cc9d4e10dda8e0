#pragma once
// The size of an image's LZW data without writing it: the writer's own parse (the same string table,
// growing and clearing as TLZWEncoder's does) counted instead of packed into bytes. The optimiser
// weighs many versions of each frame by their size; counting costs a fraction of an encoding.
#include <cstddef>
#include <cstdint>

namespace zandrel {

// The codes the encoder writes for the pixels (width * height indices, rows top to bottom, visited
// interlaced when asked) with the minimum code size given (2 to 8): the clear and end codes included,
// counted as ChooseLZWPixels counts them. A caller that only needs to know whether the count stays
// within `most` is answered as soon as it does not: the count then answered is past `most`, not the
// whole count (the count only grows as the parse goes, so the rest cannot bring it back).
size_t LZWCodeCount(const uint8_t* pixels, int width, int height, bool interlace, int minimumCodeSize,
                    size_t most = SIZE_MAX);

// The bytes of an image data block whose codes number `codes` at that minimum code size: the size
// byte, the codes packed into sub-blocks with their length bytes, and the terminator.
int64_t LZWDataBytes(size_t codes, int minimumCodeSize);

// Whether a count made at one minimum code size holds at another: the encoder's strings depend on the
// code size only through the table's room, so they are the same while the table never fills at
// either size.
bool LZWCountHolds(size_t codes, int countedAt, int minimumCodeSize);

// Pixels that may show either of two indices set as the encoder's strings go: a pixel takes the value
// that continues the string being read, and where both or neither do, the value of the pixel before
// it, so that runs stay runs. Where alternatives[k] differs from pixels[k], pixels[k] may become
// alternatives[k] (never a value not below 1 << minimumCodeSize); other pixels stay. Answers the count
// of codes the encoder then writes at that minimum code size, as LZWCodeCount counts them. Bounded by
// `most` as LZWCodeCount is, it stops once the count passes it, the pixels then set only part way.
size_t ContinueLZWStrings(uint8_t* pixels, const uint8_t* alternatives, int width, int height, bool interlace,
                          int minimumCodeSize, size_t most);
inline size_t ContinueLZWStrings(uint8_t* pixels, const uint8_t* alternatives, int width, int height, bool interlace,
                                 int minimumCodeSize) {
    return ContinueLZWStrings(pixels, alternatives, width, height, interlace, minimumCodeSize, SIZE_MAX);
}

}  // namespace zandrel
