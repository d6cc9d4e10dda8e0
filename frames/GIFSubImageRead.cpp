// Reading a frame: its extensions, image descriptor, local colour table and image data.
#include <cstring>

#include "gif/GIFSubImage.h"
#include "gif/GIFBytes.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/LZWDecoder.h"

// Works in file order. The descriptor has to be filled in before DecodePixels, which takes the
// frame's size from it.
void TGIFSubImage::LoadFromStream(TStream& stream) {
    Clear();
    FExtensions.LoadFromStream(stream, this);

    // A frame may hold extensions only, typically comments before the trailer.
    uint8_t next;
    if (!TryReadByte(stream, next)) return;
    // The byte was only peeked at. It goes back so that a trailer stays for the caller, or a
    // separator is read again as d[0].
    StepBack(stream);
    if (next == GIFTrailerByte || next == 0) return;

    uint8_t d[10];
    ReadExact(stream, d, sizeof d);
    FDescriptor.Separator = d[0];
    FDescriptor.Left = GetU16(d + 1);
    FDescriptor.Top = GetU16(d + 3);
    FDescriptor.Width = GetU16(d + 5);
    FDescriptor.Height = GetU16(d + 7);
    FDescriptor.PackedFields = d[9];
    // One zero side replaces both: 0 x 50 on a 320 x 200 screen becomes 320 x 200. Without a
    // document both become 0.
    if (FDescriptor.Width == 0 || FDescriptor.Height == 0) {
        FDescriptor.Width = FDocument ? FDocument->Header().LogicalScreenWidth : 0;
        FDescriptor.Height = FDocument ? FDocument->Header().LogicalScreenHeight : 0;
        Warn(GIFWarningSeverity, "Image exceeds Logical Screen size");
    }
    // The size field counts doublings: a value of 2 gives 2 << 2 = 8 entries.
    if (FDescriptor.PackedFields & GIFHasLocalColorTable)
        FLocalColorTable.LoadFromStream(stream, 2 << (FDescriptor.PackedFields & GIFLocalColorTableSizeMask));
    DecodePixels(stream);
}

void TGIFSubImage::DecodePixels(TStream& stream) {
    // The fill belongs between allocation and decoding, since decoding writes over it. Decoding is
    // called even without a pixel buffer.
    AllocatePixels();
    // Pixels the data does not reach show as transparent.
    if (FPixels && FTransparent && FControlExtension)
        std::memset(FPixels.get(), FControlExtension->TransparentIndex(), static_cast<size_t>(FDataSize));
    DecodeLZW(stream, FPixels.get(), FDescriptor.Width, FDescriptor.Height, Interlaced(),
              [this](const std::string& message) { Warn(GIFWarningSeverity, message); });
}
