/*
 * Reduces a bitmap in two stages: a reduction method picks or builds a palette and a lookup to
 * suit it, then a dither engine maps the 24-bit pixels to indices. Both entry points run
 * MapToPalette and pass it a callback that says where each row goes: into an 8-bit bitmap created
 * at the first row, or straight into the caller's store. The palette must be complete before the
 * first row is asked for, because the lookup is built from it. An unknown method or style gives no
 * pixels rather than an exception, unless CheckReductionSettings is called first.
 */
#include "colour/ColorReduction.h"

#include <string>
#include <vector>

#include "colour/ColorLookup.h"
#include "colour/DIB.h"
#include "colour/Dithering.h"
#include "colour/FixedPalettes.h"
#include "colour/NearestMapping.h"
#include "gif/GIFException.h"

namespace zandrel {

namespace {

// Above this many pixels the result starts as a 1-bit bitmap, as the platform's large bitmaps do.
constexpr int64_t LargeImagePixels = 500000;

// KeepTrueColor and values past the last member fall to the default and give nullptr, which
// MapToPalette passes on as nothing to map with.
TPaletteHandle PaletteFor(TReductionMethod method, TBitmap& source, const TPaletteHandle& given, int bitCount,
                          std::span<uint8_t> scratch) {
    switch (method) {
        case TReductionMethod::SystemColors20: return StockDefaultPalette();
        case TReductionMethod::SystemHalftone: return MakeHalftonePalette();
        case TReductionMethod::SystemGrays4: return MakeGray4Palette();
        case TReductionMethod::BlackAndWhite: return MakeBlackWhitePalette();
        case TReductionMethod::GrayRamp256: return MakeGray256Palette();
        case TReductionMethod::WebCube216: return MakeWebCubePalette();
        case TReductionMethod::OctreeColors:
            // The shift turns the bit count into a number of colours: 0 gives 1, 4 gives 16 and 8
            // gives 256. Both entry points refuse other counts before this runs, so the shift
            // stays in range.
            return MakeOctreePaletteForBitmap(source, 1 << bitCount, 8, false, scratch);
        case TReductionMethod::OctreeWithSystemColors: return MakeOctreePaletteForBitmap(source, 256, 8, true, scratch);
        // The result is a palette made from the given entries, not the caller's own handle.
        case TReductionMethod::GivenPalette: return given ? CreatePalette(given->Entries) : nullptr;
        default: return nullptr;
    }
}

// Must be called with the same method that PaletteFor was, since three lookups are tied to the
// palettes made there. Every other method, GivenPalette included, gets TFastColorLookup, the type
// MapToPalette tests for before it shares rows among threads.
std::unique_ptr<TColorLookup> LookupFor(TReductionMethod method, const TPaletteHandle& palette) {
    switch (method) {
        case TReductionMethod::BlackAndWhite: return std::make_unique<TMonochromeLookup>(palette);
        case TReductionMethod::GrayRamp256: return std::make_unique<TGrayScaleLookup>(palette);
        case TReductionMethod::WebCube216: return std::make_unique<TNetscapeColorLookup>(palette);
        default: return std::make_unique<TFastColorLookup>(palette);
    }
}

}  // namespace

// The engine is given the lookup by reference, so the caller keeps the lookup alive for as long as
// it maps pixels. Plain nearest colour is the base engine itself.
std::unique_ptr<TDitherEngine> DithererFor(TDitherStyle style, int width, TColorLookup& lookup) {
    switch (style) {
        case TDitherStyle::NearestColor: return std::make_unique<TDitherEngine>(width, lookup);
        case TDitherStyle::FloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
        case TDitherStyle::Stucki: return std::make_unique<TStuckiDitherer>(width, lookup);
        case TDitherStyle::Sierra: return std::make_unique<TSierraDitherer>(width, lookup);
        case TDitherStyle::JarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(width, lookup);
        case TDitherStyle::SteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
        case TDitherStyle::Burkes: return std::make_unique<TBurkesDitherer>(width, lookup);
        default: return nullptr;
    }
}

namespace {

// The ditherer, not this loop, chooses the order of the columns. The loop stops when the column
// leaves 0 to width - 1 on either side, so a row can run in either direction. The caller ends the
// row afterwards.
void MapRow(TDitherEngine& ditherer, const uint8_t* source, uint8_t* target, int width) {
    uint8_t r, g, b;
    for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
        const uint8_t* p = source + 3 * static_cast<size_t>(x);
        // Source pixels are stored blue, green, red, hence the reversed indices. The colour handed
        // back in r, g and b is not needed here, only the index.
        target[x] = ditherer.MapPixel(p[2], p[1], p[0], r, g, b);
    }
}

}  // namespace

void CheckReductionSettings(TReductionMethod method, TDitherStyle style, int bitCount) {
    const int m = static_cast<int>(method), d = static_cast<int>(style);
    // Tested before the range check so that this method, a valid member, gets a message of its
    // own.
    if (method == TReductionMethod::GivenPalette)
        throw GIFException(
            "Reduction method 9 (GivenPalette) needs a palette; a bitmap is reduced with methods 0 to 8");
    // The enum is stored in an unsigned byte, so only the upper end needs a test.
    if (m > static_cast<int>(TReductionMethod::GivenPalette))
        throw GIFException("Unknown reduction method " + std::to_string(m) +
                           "; a bitmap is reduced with methods 0 to 8");
    if (d > static_cast<int>(TDitherStyle::Burkes))
        throw GIFException("Unknown dither style " + std::to_string(d) + "; dither styles are 0 to 6");
    if (method == TReductionMethod::OctreeColors && (bitCount < 0 || bitCount > 8))
        throw GIFException(InvalidBitCountMessage);
}

namespace {

// The palette and the mapped rows; rowFor(y) gives the row the indices of source row y go to. A
// method, style or palette that gives nothing to map with answers nullptr before any row is asked for.
// The palette may use scratch, memory the rows take up later, while it is made.
template <class TRowFor>
TPaletteHandle MapToPalette(TBitmap& source, TReductionMethod method, TDitherStyle style,
                            const TPaletteHandle& givenPalette, int bitCount, std::span<uint8_t> scratch,
                            TRowFor&& rowFor) {
    const int width = source.Width(), height = source.Height();
    TDIBReader reader(source, pf24bit);
    const TPaletteHandle palette = PaletteFor(method, source, givenPalette, bitCount, scratch);
    if (!palette) return nullptr;
    const std::unique_ptr<TColorLookup> lookup = LookupFor(method, palette);
    // A palette without entries has no index to map a pixel to, so it counts as no palette.
    if (lookup->ColorCount == 0) return nullptr;
    const std::unique_ptr<TDitherEngine> ditherer = DithererFor(style, width, *lookup);
    if (!ditherer) return nullptr;

    // Nearest colour through the caching lookup needs no error carried from pixel to pixel: its rows
    // are shared out among threads, with the indices of one pass.
    if (auto* fast = style == TDitherStyle::NearestColor ? dynamic_cast<TFastColorLookup*>(lookup.get()) : nullptr) {
        // All row pointers are gathered here before the mapping starts, so rowFor, which may
        // create the bitmap writer on its first call, runs on this thread alone.
        std::vector<const uint8_t*> sourceRows(static_cast<size_t>(height));
        std::vector<uint8_t*> targetRows(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            sourceRows[static_cast<size_t>(y)] = reader.Row(y);
            targetRows[static_cast<size_t>(y)] = rowFor(palette, y);
        }
        MapNearestRows(*fast, sourceRows.data(), targetRows.data(), width, height);
        return palette;
    }
    // Rows go strictly from the top, each closed by EndRow before the next begins, because a
    // ditherer may carry error from one row into those below.
    for (int y = 0; y < height; ++y) {
        const uint8_t* sourceRow = reader.Row(y);
        uint8_t* targetRow = rowFor(palette, y);
        MapRow(*ditherer, sourceRow, targetRow, width);
        ditherer->EndRow();
    }
    return palette;
}

}  // namespace

std::unique_ptr<TBitmap> ReduceToPalette(TBitmap& source, TReductionMethod method, TDitherStyle style,
                                         const TPaletteHandle& givenPalette, int bitCount) {
    // 2 to the power of more than 8 colours cannot be held by a palette, and the octree's table has 256.
    if (method == TReductionMethod::OctreeColors && (bitCount < 0 || bitCount > 8))
        throw GIFException(InvalidBitCountMessage);

    auto result = std::make_unique<TBitmap>();
    // Returns before the style, palette and bit count are looked at. The format is changed on the
    // copy, which leaves the source as it was.
    if (method == TReductionMethod::KeepTrueColor) {
        result->Assign(&source);
        result->SetPixelFormat(pf24bit);
        return result;
    }
    const int width = source.Width(), height = source.Height();
    // Widened before multiplying, as 50000 by 50000 pixels would overflow a 32-bit int. The limit
    // itself is not large: 1000 by 500 keeps the default format and 1000 by 501 does not.
    if (static_cast<int64_t>(width) * height > LargeImagePixels) result->SetPixelFormat(pf1bit);

    std::unique_ptr<TDIBWriter> writer;
    const auto rowFor = [&](const TPaletteHandle& palette, int y) {
        // Made at the first row because the palette is not known earlier. If mapping fails before
        // that, no writer exists and the result stays empty.
        if (!writer) writer = std::make_unique<TDIBWriter>(*result, pf8bit, width, height, palette);
        return writer->ScanLine(y);
    };
    // A palette came back but no row was asked for, which happens when the height is 0. The writer
    // is then made here, without a palette, so that the result still takes the source's
    // dimensions.
    if (MapToPalette(source, method, style, givenPalette, bitCount, {}, rowFor) && !writer)
        writer = std::make_unique<TDIBWriter>(*result, pf8bit, width, height, nullptr);
    if (writer) writer->HandOver();
    return result;
}

TPaletteHandle ReduceToIndices(TBitmap& source, TReductionMethod method, TDitherStyle style,
                               const TPaletteHandle& givenPalette, int bitCount, uint8_t* indices) {
    if (method == TReductionMethod::OctreeColors && (bitCount < 0 || bitCount > 8))
        throw GIFException(InvalidBitCountMessage);
    // Comes after the bit count check, so a bad count throws even for a source without pixels.
    if (method == TReductionMethod::KeepTrueColor || source.Empty()) return nullptr;
    const size_t width = static_cast<size_t>(source.Width());
    // The index store has one byte a pixel, twice the half byte the octree scan needs, so it can
    // serve as scratch until the first index is written.
    const std::span<uint8_t> store(indices, width * static_cast<size_t>(source.Height()));
    // Rows are packed without padding: at a width of 100, row 3 starts at byte 300.
    return MapToPalette(source, method, style, givenPalette, bitCount, store,
                        [&](const TPaletteHandle&, int y) { return indices + static_cast<size_t>(y) * width; });
}

}  // namespace zandrel
