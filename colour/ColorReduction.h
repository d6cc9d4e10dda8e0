#pragma once
// Reducing a bitmap to at most 256 colours: the reduction methods (which palette and lookup), the
// dither styles, and the octree palette builders.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace zandrel {

class TColorLookup;
class TDIBReader;
class TDitherEngine;

// Stored as a byte: values past the last member are kept and make ReduceToPalette return an empty bitmap.
enum class TReductionMethod : uint8_t {
    KeepTrueColor = 0,
    SystemColors20 = 1,
    SystemHalftone = 2,
    SystemGrays4 = 3,
    BlackAndWhite = 4,
    GrayRamp256 = 5,
    WebCube216 = 6,
    OctreeColors = 7,
    OctreeWithSystemColors = 8,
    GivenPalette = 9,
};

enum class TDitherStyle : uint8_t {
    NearestColor = 0,
    FloydSteinberg = 1,
    Stucki = 2,
    Sierra = 3,
    JarvisJudiceNinke = 4,
    SteveArche = 5,
    Burkes = 6,
};

// The message with which ReduceToPalette refuses a bit count outside 0 to 8 for OctreeColors.
inline constexpr const char* InvalidBitCountMessage = "Reduction bit count must be 0 to 8";

// A new 8-bit bitmap whose colour table is the method's palette (KeepTrueColor: a 24-bit copy). The
// source is converted to 24 bits per pixel in place, except by KeepTrueColor. The bit count is used only
// by OctreeColors (2 to the power of it colours) and must be 0 to 8, else GIFException; the given palette
// only by GivenPalette. An unknown method or style, or a palette without colours, gives an empty bitmap.
std::unique_ptr<TBitmap> ReduceToPalette(TBitmap& source, TReductionMethod method, TDitherStyle style,
                                         const TPaletteHandle& givenPalette, int bitCount);

// The same reduction with the indices written straight to indices (width * height bytes, rows top to
// bottom, no padding) instead of a new bitmap: answers the palette, or nullptr (nothing written) where
// ReduceToPalette gives an empty bitmap, for KeepTrueColor, and for a source without pixels.
TPaletteHandle ReduceToIndices(TBitmap& source, TReductionMethod method, TDitherStyle style,
                               const TPaletteHandle& givenPalette, int bitCount, uint8_t* indices);

// Refuses, with a GIFException that names them, settings that ReduceToPalette cannot turn into
// pixels when no palette is given: an unknown method or dither style, GivenPalette, or a bit count
// outside 0 to 8 for OctreeColors. Importers call it before they change anything.
void CheckReductionSettings(TReductionMethod method, TDitherStyle style, int bitCount);

// colors octree colours of the reader's pixels, resolved to colorBits bits. With system colours the
// palette has 256 entries: the 20 system colours at 0-9 and 246-255 framing 236 octree colours.
// scratch: memory the scan may use meanwhile (the store the indices go to next), half a byte a pixel
// at least to be of use; without it the scan takes its own.
TPaletteHandle MakeOctreePalette(TDIBReader& reader, int colors, int colorBits, bool withSystemColors,
                                 std::span<uint8_t> scratch = {});
// The same for a bitmap, which is converted to 24 bits per pixel in place.
TPaletteHandle MakeOctreePaletteForBitmap(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors,
                                          std::span<uint8_t> scratch = {});

// The ditherer of a style over rows of the given width; nullptr for an unknown style.
std::unique_ptr<TDitherEngine> DithererFor(TDitherStyle style, int width, TColorLookup& lookup);

}  // namespace zandrel
