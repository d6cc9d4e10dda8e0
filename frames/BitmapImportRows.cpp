/*
 * Turns bitmap rows of 8, 4, 1 or 24 bits per pixel into one colour index byte per pixel. The
 * per-format functions share one loop, which reports progress and pairs a source row with its
 * place in the output, where rows follow each other without padding. The indexed formats only
 * unpack what the bitmap holds; 24-bit pixels must first be looked up as colours.
 */
#include "frames/BitmapImportRows.h"

#include <cstring>

#include "colour/DIB.h"
#include "frames/FrameBitmap.h"
#include "platform/Graphics.h"

namespace zandrel {

namespace {

template <class TRow>
void EachRow(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress, TRow&& row) {
    for (int y = 0; y < height; ++y) {
        // 70 rows report at rows 0, 32 and 64; an empty function is skipped.
        if (progress && y % 32 == 0) progress(RoundedPercent(y, height));
        row(reader.Row(y), pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
    }
}

}  // namespace

void ImportRows8(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress) {
    EachRow(reader, pixels, width, height, progress,
            [width](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, static_cast<size_t>(width)); });
}

void ImportRows4(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress) {
    EachRow(reader, pixels, width, height, progress, [width](const uint8_t* in, uint8_t* out) {
        // The left pixel is the high half: 0x3A gives 3, then 10.
        for (int x = 0; x < width; ++x) out[x] = (x & 1) ? in[x / 2] & 0x0F : in[x / 2] >> 4;
    });
}

void ImportRows1(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress) {
    EachRow(reader, pixels, width, height, progress, [width](const uint8_t* in, uint8_t* out) {
        // The leftmost pixel is the top bit: 0xA0 starts 1, 0, 1.
        for (int x = 0; x < width; ++x) out[x] = (in[x / 8] >> (7 - x % 8)) & 1;
    });
}

void ImportRows24(TDIBReader& reader, uint8_t* pixels, int width, int height, const std::function<int(uint32_t)>& add,
                  const TImportProgress& progress) {
    // Kept across rows, so a row starts with the colours of the one above.
    TTrueColorCache cache;
    EachRow(reader, pixels, width, height, progress, [&](const uint8_t* in, uint8_t* out) {
        for (int x = 0; x < width; ++x, in += 3) {
            const uint32_t key = in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16);
            out[x] = cache.IndexOf(key, add);
        }
    });
}

}  // namespace zandrel
