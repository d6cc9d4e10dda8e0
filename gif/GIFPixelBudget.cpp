/*
 * Works out how many pixels a run of LZW data could fill at best, and throws GIFException for
 * surfaces over the limit or for too many unfilled pixels in total. CheckSurface judges one size
 * and keeps nothing, while ChargeUnfilled adds to a running count that lasts until Reset.
 */
#include "gif/GIFPixelBudget.h"

#include <algorithm>

#include "gif/GIFException.h"
#include "platform/Bitmap.h"

namespace zandrel {

namespace {

std::string Size(uint64_t width, uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

uint64_t GIFFillablePixels(uint64_t dataBytes, int minCodeSize) {
    // Codes start one bit wider than the minimum code size and only grow; a size past the decoder's
    // 12-bit codes decodes nothing.
    if (minCodeSize > 11) return 0;
    const uint64_t width = static_cast<uint64_t>(std::max(minCodeSize, 0)) + 1;
    // Rounds up, so a last partial code counts whole and the estimate errs high: 100 bytes at
    // minimum code size 8 give (800 + 8) / 9 = 89 codes, or 364,544 pixels.
    const uint64_t codes = (dataBytes * 8 + width - 1) / width;
    return codes * GIFMaxPixelsPerCode;
}

TGIFPixelBudget::TGIFPixelBudget() : TGIFPixelBudget(BitmapPixelLimit()) {}

void TGIFPixelBudget::CheckSurface(uint64_t width, uint64_t height, const std::string& what) const {
    if (width * height > static_cast<uint64_t>(FLimit))
        throw GIFException(what + " of " + Size(width, height) + " is too large for the pixel limit of " +
                           std::to_string(FLimit) + " pixels");
}

void TGIFPixelBudget::ChargeUnfilled(int64_t pixels, uint64_t width, uint64_t height, const std::string& what) {
    const int64_t unfilled = FUnfilled + pixels;
    // A negative charge passes even while the count is over the limit. The sum is stored only
    // after this test, so a refused surface leaves the count as it was.
    if (pixels > 0 && unfilled > FLimit)
        throw GIFException(what + " of " + Size(width, height) +
                           " is too large for its data: the pixels no data fills pass the pixel limit of " +
                           std::to_string(FLimit) + " pixels");
    FUnfilled = unfilled;
}

}  // namespace zandrel
