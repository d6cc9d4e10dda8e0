#pragma once
// BMP files: the reader and writer behind TBitmap's LoadFromStream and SaveToStream.
#include <functional>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace zandrel {

// Tells how far a picture's rows are, every 64th of the picture or so: a large file is read or written
// for seconds, and one report per row would cost more than the rows.
class TBmpRowProgress {
public:
    TBmpRowProgress(int height, std::function<void(uint8_t percent)> report)
        : FHeight(height), FSlice(height / 64 > 1 ? height / 64 : 1), FNext(FSlice), FReport(std::move(report)) {}
    // rows of the picture are done; reports when that crosses into a new slice.
    void Reached(int rows) {
        if (rows < FNext || rows >= FHeight) return;
        FNext = (rows / FSlice + 1) * FSlice;
        if (FReport) FReport(RoundedPercent(rows, FHeight));
    }

private:
    int FHeight, FSlice, FNext;
    std::function<void(uint8_t)> FReport;
};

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
    // progress hears the rows as they are written.
    static void Write(const TBitmap& bitmap, TStream& stream, TBmpRowProgress& progress);
};

}  // namespace zandrel
