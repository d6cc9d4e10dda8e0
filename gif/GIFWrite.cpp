// Writing a document: header and logical screen, global table, frames with their extensions,
// descriptors, local tables and coded image data, and the trailer.
#include <algorithm>
#include <cmath>

#include "gif/GIFEncoder.h"
#include "gif/GIFImage.h"
#include "gif/RLEEncoder.h"

void TGIFHeader::SaveToStream(TStream& stream) {
    const int version = Document() ? Document()->DocumentVersion() : 0;
    // A header without a document counts as version 0 too. The check comes before the first write,
    // so a refused save adds nothing to the stream.
    if (version == 0) throw GIFException("Unsupported GIF version");
    Prepare();
    // The two screen sizes below go low byte first: a width of 320 (0x0140) is written as 0x40,
    // 0x01.
    uint8_t bytes[13] = {'G', 'I', 'F', '8', static_cast<uint8_t>(version == GIFVersion89a ? '9' : '7'), 'a'};
    bytes[6] = static_cast<uint8_t>(LogicalScreenWidth);
    bytes[7] = static_cast<uint8_t>(LogicalScreenWidth >> 8);
    bytes[8] = static_cast<uint8_t>(LogicalScreenHeight);
    bytes[9] = static_cast<uint8_t>(LogicalScreenHeight >> 8);
    bytes[10] = PackedFields;
    bytes[11] = BackgroundColorIndex;
    bytes[12] = PixelAspectRatio;
    stream.WriteBuffer(bytes, sizeof bytes);
    if (PackedFields & GIFHasGlobalColorTable) FGlobalColorTable.SaveToStream(stream);
}

// Extensions come before the image they apply to. An empty frame still writes its extensions, but
// no descriptor or image data.
void TGIFSubImage::SaveToStream(TStream& stream) {
    FExtensions.SaveToStream(stream);
    if (Empty()) return;
    uint8_t flags = FDescriptor.PackedFields;
    if (FLocalColorTable.EntryCount() > 0) {
        // Only the interlace bit and bits 3 and 4 are kept; the rest is rebuilt from the table.
        // The size field holds the table bits less one: 8 bits are stored as 7, which a reader
        // takes as 256 colours.
        flags = static_cast<uint8_t>((flags & (GIFInterlaced | 0x18)) | GIFHasLocalColorTable |
                                     (FLocalColorTable.SortedByUse() ? GIFLocalColorTableSorted : 0) |
                                     ((FLocalColorTable.TableBits() - 1) & 0x07));
    } else {
        // With these bits left set, a reader would take the start of the image data for a colour
        // table.
        flags = static_cast<uint8_t>(flags & ~(GIFHasLocalColorTable | GIFLocalColorTableSorted | GIFLocalColorTableSizeMask));
    }
    // Saving also changes the frame in memory: its descriptor keeps the rebuilt flags.
    FDescriptor.PackedFields = flags;
    const uint8_t descriptor[10] = {GIFImageSeparator,
                                    static_cast<uint8_t>(FDescriptor.Left), static_cast<uint8_t>(FDescriptor.Left >> 8),
                                    static_cast<uint8_t>(FDescriptor.Top), static_cast<uint8_t>(FDescriptor.Top >> 8),
                                    static_cast<uint8_t>(FDescriptor.Width), static_cast<uint8_t>(FDescriptor.Width >> 8),
                                    static_cast<uint8_t>(FDescriptor.Height), static_cast<uint8_t>(FDescriptor.Height >> 8),
                                    flags};
    stream.WriteBuffer(descriptor, sizeof descriptor);
    FLocalColorTable.SaveToStream(stream);

    int bitsPerPixel;
    int colors;
    // A local table passes its exact entry count to the encoder; without one, the full range of
    // the bit depth is passed, so 8 bits give 256.
    if (FLocalColorTable.EntryCount() > 0) {
        bitsPerPixel = FLocalColorTable.TableBits();
        colors = FLocalColorTable.EntryCount();
    } else {
        bitsPerPixel = Document() ? Document()->BitsPerPixel() : 8;
        colors = 1 << bitsPerPixel;
    }
    TGIFWarnFunc warn = [this](const std::string& message) { Warn(GIFWarningSeverity, message); };
    // A frame without a document takes the LZW branch.
    if (Document() && Document()->DataEncoding == 1) {
        TRLEEncoder encoder;
        encoder.OnWarning = warn;
        encoder.Compress(stream, bitsPerPixel, Width(), Height(), Interlaced(), Pixels(), colors);
    } else {
        TLZWEncoder encoder;
        encoder.OnWarning = warn;
        encoder.Compress(stream, bitsPerPixel, Width(), Height(), Interlaced(), Pixels(), colors);
    }
}

void TGIFImage::SaveToStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, "Saving...");
    bool ok = false;
    try {
        FHeader->SaveToStream(stream);
        const int count = FFrames->Count();
        for (int i = 0; i < count; ++i) {
            FFrames->Frame(i)->SaveToStream(stream);
            // Counts the frame just written: three frames report 33, 67 and 100. With no frames
            // the loop never runs, so there is no division by zero.
            const auto percent = static_cast<uint8_t>(std::lround((i + 1) * 100.0 / count));
            Progress(FFrames.get(), TProgressStage::psRunning, percent, false, TRect{}, "Saving...");
        }
        stream.WriteByte(GIFTrailerByte);
        ok = true;
    } catch (...) {
        // A failed save also ends its progress report, at 0 percent, before the exception goes on
        // to the caller. Bytes already written stay in the stream.
        Progress(this, TProgressStage::psEnding, 0, true, TRect{}, "Saving...");
        throw;
    }
    Progress(this, TProgressStage::psEnding, ok ? 100 : 0, true, TRect{}, "Saving...");
}
