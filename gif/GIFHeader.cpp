/*
 * Reads and writes what frames a GIF: the signature, version, screen descriptor and global colour
 * table at the front, and the one-byte trailer at the end. Loading keeps the packed byte as the
 * file gives it and lets it decide whether a colour table follows. Saving first recomputes that
 * byte from the tables in memory, so the flag and size written describe the table written after
 * them. Read quirks decide whether malformed input is tolerated or raises GIFException.
 */
#include "gif/GIFHeader.h"

#include <algorithm>
#include <cctype>

#include "gif/GIFBytes.h"
#include "gif/GIFDocument.h"
#include "gif/GIFException.h"
#include "gif/GIFReadOptions.h"

namespace zandrel {

// Sorted tables and a pixel aspect ratio came with 89a; a header using neither gets by with 87a.
int TGIFHeader::RequiredVersion() const {
    return FGlobalColorTable.SortedByUse() || PixelAspectRatio != 0 ? GIFVersion89a : GIFVersion87a;
}

namespace {

bool IsSignature(const uint8_t* bytes) {
    return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' && std::toupper(bytes[2]) == 'F';
}

}  // namespace

void TGIFHeader::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t signature[6];
    ReadExact(stream, signature, sizeof signature);
    if (!IsSignature(signature)) {
        // Some writers put a 4-byte prefix in front of the file.
        if (!ReadOptionsOf(FDocument).Quirks.SignaturePrefix) throw GIFException("Invalid GIF signature");
        // The failed check has already consumed six bytes, four of prefix and two of signature, so
        // reading restarts from the beginning before skipping four.
        stream.SetPosition(start);
        SkipExact(stream, 4);
        ReadExact(stream, signature, sizeof signature);
        if (!IsSignature(signature)) throw GIFException("Invalid GIF signature");
    }
    uint8_t screen[7];
    ReadExact(stream, screen, sizeof screen);
    LogicalScreenWidth = GetU16(screen);
    LogicalScreenHeight = GetU16(screen + 2);
    PackedFields = screen[4];
    BackgroundColorIndex = screen[5];
    PixelAspectRatio = screen[6];
    // The size field n stands for 2 << n entries: 0 gives 2, 7 gives 256. Without the flag, a
    // table left from earlier is emptied.
    if (PackedFields & GIFHasGlobalColorTable)
        FGlobalColorTable.LoadFromStream(stream, 2 << (PackedFields & GIFGlobalColorTableSizeMask));
    else
        FGlobalColorTable.Clear();
}

void TGIFHeader::Prepare() {
    int resolution = FGlobalColorTable.ColorResolution();
    int localBits = 0;
    if (FDocument) {
        const TGIFFrameList& frames = FDocument->Images();
        for (int i = 0; i < frames.Count(); ++i) {
            const TGIFLocalColorMap& local = frames.Frame(i)->LocalColorTable();
            resolution = std::max(resolution, local.ColorResolution());
            localBits = std::max(localBits, local.TableBits());
        }
    }
    uint8_t packed = 0;
    if (FGlobalColorTable.EntryCount() > 0) {
        packed |= GIFHasGlobalColorTable;
        if (FGlobalColorTable.SortedByUse()) packed |= GIFGlobalColorTableSorted;
        packed |= static_cast<uint8_t>((FGlobalColorTable.TableBits() - 1) & 7);
    } else {
        // With no frames localBits is 0 and the field becomes 7; loading ignores it while the
        // table flag is clear.
        packed |= static_cast<uint8_t>((localBits - 1) & 7);
    }
    // Resolution takes bits 4 to 6. An unsorted global table with 8 table bits and resolution 7
    // gives 0x80 | 0x07 | 0x70 = 0xF7.
    packed |= static_cast<uint8_t>((resolution & 7) << 4);
    PackedFields = packed;
}

void TGIFTrailer::SaveToStream(TStream& stream) { stream.WriteByte(GIFTrailerByte); }

void TGIFTrailer::LoadFromStream(TStream& stream) {
    const TGIFReadQuirks& quirks = ReadOptionsOf(FDocument).Quirks;
    uint8_t b;
    // A tolerated missing trailer passes without a warning, unlike a wrong byte, which stays
    // consumed.
    if (!TryReadByte(stream, b)) {
        if (!quirks.MissingTrailer) throw GIFException("Premature end of data");
        return;
    }
    if (b == GIFTrailerByte) return;
    if (!quirks.InvalidTrailer) throw GIFException("Invalid Image trailer");
    Warn(GIFWarningSeverity, "Invalid Image trailer");
}

void TGIFHeader::SaveToStream(TStream& stream) {
    const int version = Document() ? Document()->DocumentVersion() : 0;
    // Thrown before anything is written or PackedFields changes; a header without a document ends
    // here.
    if (version == 0) throw GIFException("Unsupported GIF version");
    Prepare();
    uint8_t bytes[13] = {'G', 'I', 'F', '8', static_cast<uint8_t>(version == GIFVersion89a ? '9' : '7'), 'a'};
    // Low byte first, as GetU16 reads it back: a width of 300 is stored as 0x2C, 0x01.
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

}  // namespace zandrel
