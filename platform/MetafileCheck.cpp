/*
 * Decides whether a metafile's records are fit to be played, by walking them without drawing. Each
 * entry point builds a walker of its own kind for one call. Sound checks the header, then steps by
 * each record's size field, testing that size before it looks further, and hands the record to
 * RecordSound, which checks counts, offsets and object indices by type. The enhanced format names
 * the slot an object goes into; the Windows format does not, so its walker tracks which slots are
 * free as the player would. The first failure ends the walk.
 */
#include "platform/MetafileCheck.h"

#include <functional>
#include <initializer_list>
#include <queue>
#include <vector>

#include "platform/LittleEndian.h"

namespace zandrel {

namespace {

// A span of count items of width bytes at offset, inside a record of size bytes.
bool Inside(uint64_t offset, uint64_t count, uint64_t width, uint64_t size) {
    // The offset is tested first so that size - offset cannot wrap below zero, and subtracting
    // rather than adding keeps a huge offset from overflowing. Offset 28 with 3 items of 8 bytes
    // needs a size of at least 52.
    return offset <= size && count * width <= size - offset;
}

// --- Enhanced metafiles -------------------------------------------------------------------------

enum : uint32_t {
    EmrHeader = 1,
    EmrPolyBezier = 2,
    EmrPolyLineTo = 6,
    EmrPolyPolyline = 7,
    EmrPolyPolygon = 8,
    EmrEof = 14,
    EmrSelectObject = 37,
    EmrCreatePen = 38,
    EmrCreateBrushIndirect = 39,
    EmrDeleteObject = 40,
    EmrSelectPalette = 48,
    EmrCreatePalette = 49,
    EmrSetPaletteEntries = 50,
    EmrResizePalette = 51,
    EmrPolyDraw = 56,
    EmrFillRgn = 71,
    EmrFrameRgn = 72,
    EmrInvertRgn = 73,
    EmrPaintRgn = 74,
    EmrExtSelectClipRgn = 75,
    EmrBitBlt = 76,
    EmrStretchBlt = 77,
    EmrMaskBlt = 78,
    EmrPlgBlt = 79,
    EmrSetDIBitsToDevice = 80,
    EmrStretchDIBits = 81,
    EmrExtCreateFontIndirectW = 82,
    EmrExtTextOutA = 83,
    EmrExtTextOutW = 84,
    EmrPolyBezier16 = 85,
    EmrPolyLineTo16 = 89,
    EmrPolyPolyline16 = 90,
    EmrPolyPolygon16 = 91,
    EmrPolyDraw16 = 92,
    EmrCreateMonoBrush = 93,
    EmrCreateDIBPatternBrushPt = 94,
    EmrExtCreatePen = 95,
    EmrPolyTextOutA = 96,
    EmrPolyTextOutW = 97,
    EmrCreateColorSpace = 99,
    EmrSetColorSpace = 100,
    EmrDeleteColorSpace = 101,
    EmrCreateColorSpaceW = 122,
};

// Set in an index that names a stock object: 0x80000005 is stock object 5, while 0x80000014 is 20
// and past the last.
constexpr uint32_t StockObject = 0x80000000;
constexpr uint32_t LastStockObject = 19;  // DC_PEN
constexpr uint32_t EtoPdy = 0x2000;       // the spacing array holds x and y

// Walks an enhanced metafile. FHandles must be read from the header before any record is checked,
// since the index tests measure against it.
class TEnhancedRecords {
public:
    TEnhancedRecords(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    bool Sound() {
        if (FSize < 88 || LoadU32(FData) != EmrHeader) return false;
        const uint32_t headerSize = LoadU32(FData + 4), bytes = LoadU32(FData + 48), records = LoadU32(FData + 52);
        FHandles = LoadU16(FData + 56);
        // Slot 0 of the player's table is the metafile itself.
        if (FHandles == 0 || bytes > FSize || headerSize < 88 || headerSize % 4 || headerSize > bytes) return false;
        // A record takes at least 8 bytes, so a count above bytes / 8 cannot be true: 800 bytes
        // hold 100 records at most.
        if (records == 0 || records > bytes / 8 || records > MetafileRecordLimit) return false;
        const uint32_t descriptionLength = LoadU32(FData + 60), descriptionOffset = LoadU32(FData + 64);
        // The description is counted in 16-bit characters and lies in the header record, after its
        // 88 fixed bytes; length 0 means none and leaves the offset untested.
        if (descriptionLength &&
            (descriptionOffset < 88 || !Inside(descriptionOffset, descriptionLength, 2, headerSize)))
            return false;
        uint32_t counted = 0;
        for (uint64_t offset = 0; offset < bytes;) {
            if (bytes - offset < 8) return false;
            const uint8_t* record = FData + offset;
            const uint32_t type = LoadU32(record), size = LoadU32(record + 4);
            // A size of 0 would stall the walk, and one under 8 would step into the record's own
            // type and size. The comparison with bytes - offset means that a read within size is
            // also within the file.
            if (size < 8 || size % 4 || size > bytes - offset) return false;
            if (++counted > records) return false;
            if (offset > 0 && type == EmrHeader) return false;
            if (!RecordSound(type, record, size)) return false;
            // The end record closes the walk even when bytes has not been reached; records that
            // run out exactly at bytes end it too.
            if (type == EmrEof) break;
            offset += size;
        }
        return true;
    }

private:
    // An index of an object the record creates: a slot of the table other than the metafile's own.
    bool Created(uint32_t index) const { return index > 0 && index < FHandles; }
    // An index of an object the record uses or deletes: a slot, or one of the system's stock objects.
    bool Used(uint32_t index) const {
        if (index & StockObject) return (index & ~StockObject) <= LastStockObject;
        return Created(index);
    }

    // Offset and size fields of the bitmap parts a record carries: each part lies inside the record.
    static bool Parts(const uint8_t* record, uint32_t size, std::initializer_list<uint32_t> fields) {
        for (const uint32_t field : fields) {
            if (field + 8 > size) return false;
            const uint32_t offset = LoadU32(record + field), length = LoadU32(record + field + 4);
            // A length of 0 means the part is absent, so its offset is not looked at.
            if (length && !Inside(offset, length, 1, size)) return false;
        }
        return true;
    }

    // A run of cptl points of width bytes after the record's bounds and count.
    static bool Points(const uint8_t* record, uint32_t size, uint64_t width) {
        // The count sits at byte 24, hence the 28. Four points of 8 bytes need 28 + 32 = 60 bytes.
        return size >= 28 && Inside(28, LoadU32(record + 24), width, size);
    }

    // Polygons: their counts, then the points, which the counts must not overrun.
    static bool PolyPoints(const uint8_t* record, uint32_t size, uint64_t width) {
        if (size < 32) return false;
        const uint32_t polygons = LoadU32(record + 24), points = LoadU32(record + 28);
        // The first test bounds the counts before the loop below reads them. Two polygons with 7
        // points of 8 bytes put the points at 40 and need 96 bytes.
        if (!Inside(32, polygons, 4, size) || !Inside(32 + uint64_t{polygons} * 4, points, width, size)) return false;
        uint64_t total = 0;
        // Summed in 64 bits, since 32-bit counts could wrap round to a small total.
        for (uint32_t i = 0; i < polygons; ++i) total += LoadU32(record + 32 + 4 * uint64_t{i});
        return total <= points;
    }

    // One string with its spacing, as text records hold it from at.
    static bool Text(const uint8_t* record, uint32_t size, uint32_t at, uint64_t width) {
        // The fixed text fields take 40 bytes from at, but the string and spacing offsets count
        // from the start of the record.
        if (uint64_t{at} + 40 > size) return false;
        const uint32_t chars = LoadU32(record + at + 8), stringOffset = LoadU32(record + at + 12);
        const uint32_t options = LoadU32(record + at + 16), spacingOffset = LoadU32(record + at + 36);
        if (chars == 0) return true;
        if (!Inside(stringOffset, chars, width, size)) return false;
        // Each character has one 4-byte advance, or a pair of them with EtoPdy: 5 characters need
        // 20 or 40 bytes.
        return spacingOffset == 0 || Inside(spacingOffset, chars, (options & EtoPdy) ? 8 : 4, size);
    }

    // Regions: their data after the fixed part.
    static bool Region(const uint8_t* record, uint32_t size, uint32_t lengthAt, uint32_t dataAt) {
        // In each use the length field ends at or before dataAt, so the first test also covers
        // reading it.
        return dataAt <= size && Inside(dataAt, LoadU32(record + lengthAt), 1, size);
    }

    // Numbers in the cases are byte offsets from the record's start, where type and size fill the
    // first 8. A size test has to stand before each field read, here or in the helper, because the
    // walk promises only those 8 bytes.
    bool RecordSound(uint32_t type, const uint8_t* record, uint32_t size) const {
        switch (type) {
            case EmrCreatePen:
            case EmrCreateBrushIndirect:
            case EmrCreatePalette:
            case EmrExtCreateFontIndirectW:
            case EmrCreateColorSpace:
            case EmrCreateColorSpaceW: return size >= 12 && Created(LoadU32(record + 8));
            case EmrCreateMonoBrush:
            case EmrCreateDIBPatternBrushPt:
                return size >= 12 && Created(LoadU32(record + 8)) && Parts(record, size, {16, 24});
            case EmrExtCreatePen: return size >= 12 && Created(LoadU32(record + 8)) && Parts(record, size, {12, 20});
            case EmrSelectObject:
            case EmrDeleteObject:
            case EmrSelectPalette:
            case EmrSetPaletteEntries:
            case EmrResizePalette:
            case EmrSetColorSpace:
            case EmrDeleteColorSpace: return size >= 12 && Used(LoadU32(record + 8));
            case EmrFillRgn: return size >= 32 && Used(LoadU32(record + 28)) && Region(record, size, 24, 32);
            case EmrFrameRgn: return size >= 40 && Used(LoadU32(record + 28)) && Region(record, size, 24, 40);
            case EmrInvertRgn:
            case EmrPaintRgn: return size >= 28 && Region(record, size, 24, 28);
            case EmrExtSelectClipRgn: return size >= 16 && Region(record, size, 8, 16);
            case EmrBitBlt:
            case EmrStretchBlt: return Parts(record, size, {84, 92});
            case EmrMaskBlt: return Parts(record, size, {84, 92, 112, 120});
            case EmrPlgBlt: return Parts(record, size, {96, 104, 124, 132});
            case EmrSetDIBitsToDevice:
            case EmrStretchDIBits: return Parts(record, size, {48, 56});
            // A point takes 8 bytes and its type 1 more; the 16-bit form below has 4 and 1.
            case EmrPolyDraw: return Points(record, size, 9);
            case EmrPolyDraw16: return Points(record, size, 5);
            case EmrPolyPolyline:
            case EmrPolyPolygon: return PolyPoints(record, size, 8);
            case EmrPolyPolyline16:
            case EmrPolyPolygon16: return PolyPoints(record, size, 4);
            case EmrExtTextOutA: return Text(record, size, 36, 1);
            case EmrExtTextOutW: return Text(record, size, 36, 2);
            case EmrPolyTextOutA:
            case EmrPolyTextOutW: {
                if (size < 40) return false;
                const uint32_t strings = LoadU32(record + 36);
                // The array of 40-byte entries is bounded first, which also keeps 40 + 40 * i from
                // overflowing in the loop.
                if (!Inside(40, strings, 40, size)) return false;
                for (uint32_t i = 0; i < strings; ++i)
                    if (!Text(record, size, 40 + 40 * i, type == EmrPolyTextOutW ? 2 : 1)) return false;
                return true;
            }
            case EmrEof: {
                if (size < 20) return false;
                const uint32_t entries = LoadU32(record + 8), offset = LoadU32(record + 12);
                return entries == 0 || Inside(offset, entries, 4, size);
            }
            default:
                // Types 2 to 6 share one layout, with points of two 32-bit values; 85 to 89 hold
                // 16-bit ones, 4 bytes a point.
                if (type >= EmrPolyBezier && type <= EmrPolyLineTo) return Points(record, size, 8);
                if (type >= EmrPolyBezier16 && type <= EmrPolyLineTo16) return Points(record, size, 4);
                return true;
        }
    }

    const uint8_t* FData;
    size_t FSize;
    uint32_t FHandles = 0;
};

// --- Windows metafiles --------------------------------------------------------------------------

enum : uint32_t {
    MetaEof = 0x0000,
    MetaCreatePalette = 0x00F7,
    MetaSelectClipRegion = 0x012C,
    MetaSelectObject = 0x012D,
    MetaInvertRegion = 0x012A,
    MetaPaintRegion = 0x012B,
    MetaDibCreatePatternBrush = 0x0142,
    MetaDeleteObject = 0x01F0,
    MetaCreatePatternBrush = 0x01F9,
    MetaFillRegion = 0x0228,
    MetaSelectPalette = 0x0234,
    MetaCreatePenIndirect = 0x02FA,
    MetaCreateFontIndirect = 0x02FB,
    MetaCreateBrushIndirect = 0x02FC,
    MetaPolygon = 0x0324,
    MetaPolyline = 0x0325,
    MetaFrameRegion = 0x0429,
    MetaTextOut = 0x0521,
    MetaPolyPolygon = 0x0538,
    MetaCreateRegion = 0x06FF,
    MetaExtTextOut = 0x0A32,
};

constexpr uint32_t EtoOpaque = 0x0002, EtoClipped = 0x0004;

// Walks a Windows metafile. Create and Delete keep the slot table in step with the player's, so
// records must be checked once each and in file order.
class TWindowsRecords {
public:
    TWindowsRecords(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    bool Sound() {
        if (FSize < 18) return false;
        const uint32_t type = LoadU16(FData), headerWords = LoadU16(FData + 2);
        // Sizes are in 16-bit words, widened before doubling so that large ones do not wrap.
        const uint64_t bytes = uint64_t{LoadU32(FData + 6)} * 2;
        if ((type != 1 && type != 2) || headerWords != 9 || bytes < 18 || bytes > FSize) return false;
        // A player fills the lowest free slot of a table this long with each object it creates.
        FSlots.assign(LoadU16(FData + 10), false);
        FUnused = 0;
        uint32_t counted = 0;
        for (uint64_t offset = 18; offset < bytes;) {
            if (bytes - offset < 6) return false;
            const uint8_t* record = FData + offset;
            const uint64_t size = uint64_t{LoadU32(record)} * 2;
            const uint32_t function = LoadU16(record + 4);
            if (size < 6 || size > bytes - offset) return false;
            // No record count is taken from this header, so the limit alone bounds the walk's
            // length.
            if (++counted > MetafileRecordLimit) return false;
            if (!RecordSound(function, record, static_cast<uint32_t>(size))) return false;
            if (function == MetaEof) break;
            offset += size;
        }
        return true;
    }

private:
    bool Index(const uint8_t* record, uint32_t size, uint32_t at) const {
        return at + 2 <= size && LoadU16(record + at) < FSlots.size();
    }

    // Finds the lowest free slot without a scan: slots freed again wait in a heap, and every one of
    // them lies below the first slot never used.
    bool Create() {
        uint32_t slot;
        // With slots 0 to 2 filled, deleting 1 and then 0 leaves both in the heap with 0 on top,
        // so the next Create takes 0.
        if (!FFreed.empty()) {
            slot = FFreed.top();
            FFreed.pop();
        } else if (FUnused < FSlots.size()) {
            slot = FUnused++;
        } else {
            return false;  // the table is full: the player would write past its end
        }
        FSlots[slot] = true;
        return true;
    }

    void Delete(uint32_t slot) {
        // A slot already free must not enter the heap twice, or two later objects would be given
        // the same one.
        if (!FSlots[slot]) return;
        FSlots[slot] = false;
        FFreed.push(slot);
    }

    bool RecordSound(uint32_t function, const uint8_t* record, uint32_t size) {
        switch (function) {
            case MetaCreatePalette:
            case MetaCreatePatternBrush:
            case MetaDibCreatePatternBrush:
            case MetaCreatePenIndirect:
            case MetaCreateFontIndirect:
            case MetaCreateBrushIndirect:
            case MetaCreateRegion: return Create();
            case MetaDeleteObject:
                if (!Index(record, size, 6)) return false;
                Delete(LoadU16(record + 6));
                return true;
            case MetaSelectObject:
            case MetaSelectPalette:
            case MetaSelectClipRegion:
            case MetaInvertRegion:
            case MetaPaintRegion: return Index(record, size, 6);
            case MetaFillRegion:
            case MetaFrameRegion: return Index(record, size, 6) && Index(record, size, 8);
            case MetaPolygon:
            case MetaPolyline: return size >= 8 && Inside(8, LoadU16(record + 6), 4, size);
            case MetaPolyPolygon: {
                if (size < 8) return false;
                const uint32_t polygons = LoadU16(record + 6);
                if (!Inside(8, polygons, 2, size)) return false;
                uint64_t points = 0;
                for (uint32_t i = 0; i < polygons; ++i) points += LoadU16(record + 8 + 2 * i);
                // For polygons of 3 and 4 points the counts end at byte 12 and the 7 points take
                // 28 bytes, so 40 are needed.
                return Inside(8 + uint64_t{polygons} * 2, points, 4, size);
            }
            case MetaTextOut: {
                if (size < 8) return false;
                const uint32_t length = LoadU16(record + 6);
                // The string is padded to an even length and the two coordinates follow it: 5
                // characters take 6 + 4 = 10 bytes.
                return Inside(8, (length + 1) / 2 * 2 + 4, 1, size);
            }
            case MetaExtTextOut: {
                if (size < 14) return false;
                const uint32_t length = LoadU16(record + 10), options = LoadU16(record + 12);
                // With either flag an 8-byte rectangle stands between the options and the string.
                const uint32_t rectangle = (options & (EtoOpaque | EtoClipped)) ? 8 : 0;
                return Inside(14 + rectangle, length, 1, size);
            }
            default: return true;
        }
    }

    const uint8_t* FData;
    size_t FSize;
    // One flag a slot, true while the player would have an object there.
    std::vector<bool> FSlots;
    // First slot never used; each slot below it is either filled or waiting in FFreed.
    uint32_t FUnused = 0;
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>> FFreed;
};

}  // namespace

bool EnhancedMetafileIsSound(const uint8_t* data, size_t size) { return TEnhancedRecords(data, size).Sound(); }

bool WindowsMetafileIsSound(const uint8_t* data, size_t size) { return TWindowsRecords(data, size).Sound(); }

}  // namespace zandrel
