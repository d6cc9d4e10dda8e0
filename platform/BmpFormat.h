#pragma once
// BMP files: the reader and writer behind TBitmap's LoadFromStream and SaveToStream.
#include "platform/Bitmap.h"
#include "platform/Streams.h"

// Reads every common variant: core, info, V4 and V5 headers (and the OS/2 2.x ones); 1, 2, 4, 8, 16,
// 24 and 32 bits; RLE4 and RLE8; bit fields; top-down rows. A file that claims more than it holds or
// contradicts itself is refused with EInvalidGraphic; nothing outside the stream's data is read.
class TBmpReader {
public:
    // Fills image (a fresh bitmap) from the stream's current position to its end.
    static void Read(TStream& stream, TBitmap& image);
};

// Writes a bottom-up BMP with a 40-byte info header in the bitmap's own format: 1, 4 and 8 bits with
// their colour table, 15 bits as plain 16-bit pixels, 16 bits as 5-6-5 bit fields, 32 bits as plain
// 32-bit pixels, and the 24-bit storage formats (device, 24 bits, custom) as 24 bits.
class TBmpWriter {
public:
    static void Write(const TBitmap& bitmap, TStream& stream);
};
