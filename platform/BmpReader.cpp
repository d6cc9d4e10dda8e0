#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "platform/BmpFormat.h"
#include "platform/BmpMemory.h"
#include "platform/BmpPixels.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {

constexpr const char* InvalidBitmap = "Bitmap image is not valid";
constexpr const char* LoadingMessage = "Loading...";

// Tells whoever watches the bitmap how far reading is.
void ReportLoading(TBitmap& image, TProgressStage stage, uint8_t percent) {
    if (image.OnProgress) image.OnProgress(&image, stage, percent, false, TRect{}, LoadingMessage);
}

TBmpRowProgress RowProgress(TBitmap& image, int height) {
    return TBmpRowProgress(height,
                           [&image](uint8_t percent) { ReportLoading(image, TProgressStage::psRunning, percent); });
}

// Being noreturn, it can end a switch case without a break.
[[noreturn]] void Invalid(const char* message = InvalidBitmap) { throw EInvalidGraphic(message); }

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }

enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    // Known but not decoded: listed so that ReadHeader can answer "not supported" rather than "not
    // valid".
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6
};

// What the headers say, once checked.
struct THeader {
    uint32_t HeaderSize = 0;
    // Width and height are 64 bits wide so that products such as width times bits do not overflow
    // before the limits are checked.
    int64_t Width = 0;
    int64_t Height = 0;  // rows, always positive
    bool TopDown = false;
    int Bits = 0;
    uint32_t Compression = BI_RGB;
    uint32_t ColorsUsed = 0;
    std::array<uint32_t, 4> Masks{};  // red, green, blue, alpha
    bool Core = false;
    bool Os2 = false;  // OS/2 2.x headers number compressions their own way
};

// One colour channel of a bit-field pixel, widened to 8 bits by bit replication.
class TChannel {
public:
    // A zero mask leaves FMask 0, and the channel then reads as 0 for any pixel.
    explicit TChannel(uint32_t mask) {
        if (!mask) return;
        FShift = std::countr_zero(mask);
        FWidth = std::popcount(mask);
        FMask = mask;
        // Narrow channels repeat their bits until at least 8 are filled and keep the top 8. The
        // 5-bit value 22 becomes 22 * 32 + 22 = 726 in 10 bits, and 726 >> 2 = 181; 31 becomes
        // 255, so full intensity stays full.
        if (FWidth < 8) {
            const uint32_t top = (1u << FWidth) - 1;
            for (uint32_t v = 0; v <= top; ++v) {
                uint32_t out = 0;
                int filled = 0;
                while (filled < 8) {
                    out = (out << FWidth) | v;
                    filled += FWidth;
                }
                FTable[v] = static_cast<uint8_t>(out >> (filled - 8));
            }
        }
    }
    uint8_t operator()(uint32_t raw) const {
        if (!FMask) return 0;
        const uint32_t v = (raw & FMask) >> FShift;
        // Channels of 8 bits or more keep their highest 8 bits: 1023 in 10 bits gives 255.
        return FWidth < 8 ? FTable[v] : static_cast<uint8_t>(v >> (FWidth - 8));
    }

private:
    uint32_t FMask = 0;
    int FShift = 0;
    int FWidth = 0;
    // Only widths below 8 use the table, so 127 is the largest index.
    std::array<uint8_t, 128> FTable{};
};

// The mask must not be 0, as the shift would then be by 32 bits. A solid run moved down to bit 0
// shares no bit with itself plus one: 0x07E0 gives 0x3F & 0x40 = 0, while 0x0500 gives 5 & 6 = 4
// and fails.
bool Contiguous(uint32_t mask) {
    const uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Red, green and blue must each have bits; only alpha may be empty. Masks must also lie within the
// pixel, be one solid run and not overlap.
void CheckMasks(const THeader& h) {
    const uint32_t limit = h.Bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t m = h.Masks[static_cast<size_t>(i)];
        if (m == 0) {
            if (i < 3) Invalid("Bitmap image has an empty colour mask");
            continue;
        }
        if ((m & ~limit) || !Contiguous(m) || (m & seen)) Invalid("Bitmap image has invalid colour masks");
        seen |= m;
    }
}

// The stream's bytes from the start of the file, read only where the headers are.
class TSource {
public:
    explicit TSource(TStream& stream) : FStream(stream), FStart(stream.Position()), FTotal(stream.Size() - FStart) {}
    int64_t Total() const { return FTotal; }
    // Reads count bytes at offset (from the start of the file), which must lie inside the file.
    void ReadAt(int64_t offset, void* buffer, int64_t count) {
        if (offset < 0 || count < 0 || offset > FTotal || count > FTotal - offset) Invalid();
        if (count == 0) return;
        FStream.SetPosition(FStart + offset);
        FStream.ReadBuffer(buffer, count);
    }
    void Seek(int64_t offset) { FStream.SetPosition(FStart + offset); }
    int64_t Start() const { return FStart; }
    TStream& Stream() { return FStream; }

private:
    TStream& FStream;
    // Declared before FTotal because members are initialised in declaration order and FTotal is
    // computed from FStart.
    int64_t FStart;
    int64_t FTotal;
};

THeader ReadHeader(TSource& source, uint32_t& offBits, std::vector<TPaletteEntry>& palette, int64_t& dataOffset) {
    uint8_t file[14];
    if (source.Total() < 18) Invalid();
    source.ReadAt(0, file, 14);
    if (file[0] != 'B' || file[1] != 'M') Invalid();
    offBits = LoadU32(file + 10);

    uint8_t info[124] = {};
    source.ReadAt(14, info, 4);
    THeader h;
    h.HeaderSize = LoadU32(info);
    switch (h.HeaderSize) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124: break;
        default: Invalid("Bitmap image has an unknown header size");
    }
    source.ReadAt(18, info + 4, h.HeaderSize - 4);
    int planes;
    if (h.HeaderSize == 12) {
        h.Core = true;
        h.Width = LoadU16(info + 4);
        h.Height = LoadU16(info + 6);
        planes = LoadU16(info + 8);
        h.Bits = LoadU16(info + 10);
    } else {
        h.Os2 = h.HeaderSize == 16 || h.HeaderSize == 64;
        h.Width = I32(info + 4);
        const int32_t height = I32(info + 8);
        planes = LoadU16(info + 12);
        h.Bits = LoadU16(info + 14);
        h.Compression = LoadU32(info + 16);
        h.ColorsUsed = LoadU32(info + 32);
        if (height < 0 && !h.Os2) {
            h.TopDown = true;
            h.Height = -static_cast<int64_t>(height);
        } else {
            h.Height = height;
        }
    }
    if (h.Width <= 0 || h.Height <= 0 || planes != 1) Invalid();
    switch (h.Bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        default: Invalid("Bitmap image has an unsupported bit count");
    }
    switch (h.Compression) {
        case BI_RGB: break;
        case BI_RLE8:
            if (h.Bits != 8) Invalid();
            break;
        case BI_RLE4:
            if (h.Bits != 4) Invalid();
            break;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            if (h.Os2) Invalid("Bitmap image compression is not supported");
            if (h.Bits != 16 && h.Bits != 32) Invalid();
            break;
        case BI_JPEG:
        case BI_PNG: Invalid("Bitmap image compression is not supported");
        default: Invalid();
    }
    // Run-length data always runs from the bottom row up.
    if (h.TopDown && (h.Compression == BI_RLE8 || h.Compression == BI_RLE4)) Invalid();
    if (h.Width * h.Height > BitmapPixelLimit()) Invalid("Bitmap image is too large");

    int64_t position = 14 + h.HeaderSize;
    if (h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS) {
        const int count = h.Compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (h.HeaderSize >= 52) {
            for (int i = 0; i < 3; ++i) h.Masks[static_cast<size_t>(i)] = LoadU32(info + 40 + 4 * i);
            if (h.HeaderSize >= 56) h.Masks[3] = LoadU32(info + 52);
        } else {
            uint8_t masks[16];
            source.ReadAt(position, masks, 4 * count);
            for (int i = 0; i < count; ++i) h.Masks[static_cast<size_t>(i)] = LoadU32(masks + 4 * i);
            position += 4 * count;
        }
        CheckMasks(h);
    } else if (h.Bits == 16) {
        h.Masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (h.Bits == 32) {
        h.Masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }

    if (h.Bits <= 8) {
        const uint32_t most = 1u << h.Bits;
        const int entrySize = h.Core ? 3 : 4;
        uint32_t count = h.ColorsUsed ? h.ColorsUsed : most;
        if (count > most) Invalid("Bitmap image has too many palette entries");
        // Writers often store only the entries that fit before the pixels (core files nearly always):
        // bytes past the pixel offset are pixels, not colours.
        if (offBits >= 14 + h.HeaderSize)
            count = std::min<uint32_t>(
                count, offBits > position ? static_cast<uint32_t>((offBits - position) / entrySize) : 0);
        std::vector<uint8_t> table(static_cast<size_t>(count) * entrySize);
        source.ReadAt(position, table.data(), static_cast<int64_t>(table.size()));
        palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = table.data() + static_cast<size_t>(i) * entrySize;
            palette[i] = {e[2], e[1], e[0], 0};
        }
        position += static_cast<int64_t>(table.size());
    }
    // The pixels are where the file header says, unless that points into the headers themselves.
    const int64_t headersEnd = 14 + h.HeaderSize;
    dataOffset = offBits >= headersEnd ? static_cast<int64_t>(offBits) : position;
    if (dataOffset > source.Total()) Invalid();
    return h;
}

// Sets direct when the file's rows already have the layout of the chosen format and can be read
// straight into the image; otherwise ReadRows converts each pixel.
TPixelFormat FormatFor(const THeader& h, bool& direct) {
    direct = true;
    switch (h.Bits) {
        case 1: return pf1bit;
        case 2: direct = false; return pf4bit;
        case 4: return pf4bit;
        case 8: return pf8bit;
        case 16:
            if (h.Masks == std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}) return pf15bit;
            if (h.Masks == std::array<uint32_t, 4>{0xF800, 0x07E0, 0x001F, 0}) return pf16bit;
            // Other 16-bit layouts are widened to 8 bits per channel, with a fourth byte only when
            // there is alpha to keep.
            direct = false;
            return h.Masks[3] ? pf32bit : pf24bit;
        case 24: return pf24bit;
        default:
            direct = h.Masks[0] == 0xFF0000 && h.Masks[1] == 0xFF00 && h.Masks[2] == 0xFF &&
                     (h.Masks[3] == 0 || h.Masks[3] == 0xFF000000u);
            return pf32bit;
    }
}

// Rows stored as they are in the file, or widened from 2 bits and from bit fields.
void ReadRows(TSource& source, const THeader& h, int64_t dataOffset, TBitmap& image, bool direct) {
    const int64_t fileStride = ((h.Width * h.Bits + 31) / 32) * 4;
    const int64_t available = source.Total() - dataOffset;
    const int width = static_cast<int>(h.Width), height = static_cast<int>(h.Height);
    const size_t stride = static_cast<size_t>(image.RowStride());
    std::vector<uint8_t> buffer(direct ? 0 : static_cast<size_t>(fileStride));
    const TChannel red(h.Masks[0]), green(h.Masks[1]), blue(h.Masks[2]), alpha(h.Masks[3]);
    const int outBits = image.BitsPerPixel();
    source.Seek(dataOffset);
    TStream& stream = source.Stream();
    TBmpRowProgress progress = RowProgress(image, height);
    for (int i = 0; i < height; ++i) {
        progress.Reached(i);
        const int y = h.TopDown ? i : height - 1 - i;
        const int64_t n = std::min(fileStride, available - i * fileStride);
        uint8_t* row = image.ScanLine(y);
        if (direct) {
            stream.ReadBuffer(row, n);
            if (static_cast<size_t>(n) < stride) std::memset(row + n, 0, stride - static_cast<size_t>(n));
            continue;
        }
        stream.ReadBuffer(buffer.data(), n);
        std::memset(row, 0, stride);
        const uint8_t* s = buffer.data();
        if (h.Bits == 2) {
            for (int x = 0; x < width; ++x) bmp::WriteRaw(row, x, 4, (s[x >> 2] >> (6 - 2 * (x & 3))) & 3u);
        } else {
            for (int x = 0; x < width; ++x) {
                const uint32_t raw = h.Bits == 16 ? LoadU16(s + 2 * x) : LoadU32(s + 4 * x);
                uint32_t out = blue(raw) | (green(raw) << 8) | (static_cast<uint32_t>(red(raw)) << 16);
                if (outBits == 32) out |= static_cast<uint32_t>(alpha(raw)) << 24;
                bmp::WriteRaw(row, x, outBits, out);
            }
        }
    }
}

// Rows stored as the bitmap keeps them, read straight into place on several threads, each row from its
// own place in the file: the system clears each fresh page and copies into it on the thread that reads
// there, which for a large picture read in order on one thread was most of the loading. Answers false,
// having read nothing, where that does not pay (a small picture, one processor, a stream that reads
// only in order); the caller then reads in order. Leaves the stream where reading in order would.
bool ReadDirectRowsAtOnce(TSource& source, const THeader& h, int64_t dataOffset, TBitmap& image, size_t bytes) {
    TStream& stream = source.Stream();
    if (bytes == 0 || !stream.ReadsAtPositions()) return false;
    const int threads = PixelMemoryThreads(bytes);
    if (threads <= 1) return false;
    const int64_t fileStride = ((h.Width * h.Bits + 31) / 32) * 4;
    const int64_t available = source.Total() - dataOffset;
    const int height = static_cast<int>(h.Height);
    const size_t stride = static_cast<size_t>(image.RowStride());
    uint8_t* const pixels = image.ScanLine(0);
    const int64_t first = source.Start() + dataOffset;
    std::atomic<bool> failed{false};
    RunParts(threads, [&](int part) {
        const int from = static_cast<int>(int64_t{height} * part / threads);
        const int to = static_cast<int>(int64_t{height} * (part + 1) / threads);
        for (int i = from; i < to && !failed; ++i) {
            const int y = h.TopDown ? i : height - 1 - i;
            const int64_t n = std::min(fileStride, available - i * fileStride);
            uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            try {
                if (stream.ReadAt(first + i * fileStride, row, n) != n) failed = true;
            } catch (...) {
                failed = true;
            }
            if (static_cast<size_t>(n) < stride) std::memset(row + n, 0, stride - static_cast<size_t>(n));
        }
    });
    if (failed) throw EReadError("Stream read error");
    TBmpRowProgress progress = RowProgress(image, height);
    for (int i = 0; i < height; ++i) progress.Reached(i);
    source.Seek(dataOffset + std::min(available, fileStride * height));
    return true;
}

// Run-length data: runs and literal stretches that stop at the row's end, end-of-line, delta moves and
// end-of-picture. Pixels the data never reaches stay 0; data past the last row is ignored.
void ReadRunLength(TSource& source, const THeader& h, int64_t dataOffset, TBitmap& image) {
    const int64_t size = source.Total() - dataOffset;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    source.ReadAt(dataOffset, data.data(), size);
    const bool four = h.Compression == BI_RLE4;
    const int bits = four ? 4 : 8;
    const int width = static_cast<int>(h.Width), height = static_cast<int>(h.Height);
    int x = 0, y = 0;  // y counts from the bottom row
    TBmpRowProgress progress = RowProgress(image, height);
    size_t p = 0;
    const size_t n = data.size();
    auto put = [&](uint32_t value) {
        if (x < width) bmp::WriteRaw(image.ScanLine(height - 1 - y), x, bits, value);
        if (x <= width) ++x;
    };
    while (y < height && p + 1 < n) {
        const uint8_t count = data[p], value = data[p + 1];
        p += 2;
        if (count) {
            for (int k = 0; k < count && x < width; ++k) put(four ? ((k & 1) ? value & 15u : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            progress.Reached(++y);
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 1 >= n) break;
            x = std::min(x + data[p], width);
            y += data[p + 1];
            progress.Reached(y);
            p += 2;
        } else {
            const size_t bytes = four ? (value + 1u) / 2 : value;
            const size_t have = std::min(bytes, n - p);
            const int pixels = static_cast<int>(four ? std::min<size_t>(value, 2 * have) : have);
            for (int k = 0; k < pixels; ++k) {
                const uint8_t b = data[p + (four ? static_cast<size_t>(k) / 2 : static_cast<size_t>(k))];
                put(four ? ((k & 1) ? b & 15u : b >> 4) : b);
            }
            if (have < bytes) break;
            p += (bytes + 1) & ~size_t{1};
        }
    }
}

}  // namespace

void TBmpReader::Read(TStream& stream, TBitmap& image) {
    ReportLoading(image, TProgressStage::psStarting, 0);
    // The watcher hears the end however reading ends: 100 percent only for a picture read whole.
    struct TEnding {
        TBitmap& Image;
        bool Done = false;
        ~TEnding() { ReportLoading(Image, TProgressStage::psEnding, Done ? 100 : 0); }
    } ending{image};
    try {
        TSource source(stream);
        if (source.Total() <= 0) return;
        uint32_t offBits = 0;
        std::vector<TPaletteEntry> palette;
        int64_t dataOffset = 0;
        const THeader h = ReadHeader(source, offBits, palette, dataOffset);
        bool direct = false;
        const TPixelFormat format = FormatFor(h, direct);
        if (bmp::IsIndexed(format)) image.FPalette = CreatePalette(std::move(palette));
        const bool runLength = h.Compression == BI_RLE8 || h.Compression == BI_RLE4;
        if (!runLength) {
            // Checked before anything is allocated. The last row may lack its padding; anything
            // shorter cannot hold the rows it claims.
            const int64_t fileStride = ((h.Width * h.Bits + 31) / 32) * 4;
            if (source.Total() - dataOffset < fileStride * (h.Height - 1) + (h.Width * h.Bits + 7) / 8) Invalid();
        }
        image.Allocate(static_cast<int>(h.Width), static_cast<int>(h.Height), format, runLength);
        if (runLength) {
            ReadRunLength(source, h, dataOffset, image);
        } else if (const size_t bytes = image.FPixels ? image.FPixels->size() : 0;
                   !direct || !ReadDirectRowsAtOnce(source, h, dataOffset, image, bytes)) {
            // The file holds every row (checked above), so all of the image is written.
            if (image.FPixels) TouchPixelMemory(image.FPixels->data(), image.FPixels->size());
            ReadRows(source, h, dataOffset, image, direct);
        }
        ending.Done = true;
    } catch (const EReadError&) {
        Invalid();
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

}  // namespace zandrel
