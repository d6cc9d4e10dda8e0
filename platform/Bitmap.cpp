#include "platform/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "platform/BmpFormat.h"
#include "platform/BmpPixels.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"

namespace zandrel {

using bmp::IsIndexed;

// Formats without a case of their own, pfDevice among them, are stored as 24 bits; SetPixelFormat
// relies on this when it merely renames such a format.
int BitsPerPixelOf(TPixelFormat format) {
    switch (format) {
        case pf1bit: return 1;
        case pf4bit: return 4;
        case pf8bit: return 8;
        case pf15bit:
        case pf16bit: return 16;
        case pf32bit: return 32;
        default: return 24;
    }
}

namespace {

int StrideOf(int width, int bits) {
    // Rounds the row up to whole 32-bit units: 5 pixels of 8 bits are 40 bits, which become 64
    // bits or 8 bytes. The sum is done in 64 bits because width * bits can exceed an int.
    const int64_t stride = ((static_cast<int64_t>(width) * bits + 31) & ~int64_t{31}) / 8;
    if (stride > INT_MAX) RaiseOutOfMemory();
    return static_cast<int>(stride);
}

TPaletteHandle DefaultPaletteFor(TPixelFormat format) {
    switch (format) {
        case pf1bit: return CreatePalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
        case pf4bit: {
            // The 16 colours of the stock palette's two ends.
            const auto& stock = StockDefaultPaletteEntries();
            std::vector<TPaletteEntry> entries(stock.begin(), stock.begin() + 8);
            entries.push_back(stock[12]);
            entries.insert(entries.end(), stock.begin() + 13, stock.end());
            entries[7] = stock[7];
            return CreatePalette(std::move(entries));
        }
        case pf8bit: return CreateHalftonePalette();
        default: return nullptr;
    }
}

// Palette colours as 24-bit raw values, for the indexed-to-true-colour loops.
std::vector<uint32_t> RawPaletteOf(const TPalette* palette, TPixelFormat target, int count) {
    // The table has a slot for every index the depth can express, not just for the palette's
    // entries, so a raw pixel value can be used as a subscript unchecked.
    std::vector<uint32_t> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        table[static_cast<size_t>(i)] =
            bmp::ColorToTrueRaw(bmp::IndexToColor(static_cast<uint32_t>(i), palette), target);
    return table;
}

}  // namespace

namespace {
std::atomic<int64_t> PixelLimit{DefaultBitmapPixelLimit};
}  // namespace

int64_t BitmapPixelLimit() { return PixelLimit.load(std::memory_order_relaxed); }

int64_t SetBitmapPixelLimit(int64_t pixels) {
    // Answers the previous limit, so a caller can put it back later. Values below 1 or above
    // MaxBitmapPixels are brought into range, not refused.
    return PixelLimit.exchange(std::clamp<int64_t>(pixels, 1, MaxBitmapPixels), std::memory_order_relaxed);
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) { Allocate(width, height, format); }

TBitmap::~TBitmap() = default;

// A negative limit means the current process-wide one. The bitmap's pixel fields change only after
// the new buffer exists, so a refused size or a failed allocation leaves the old picture as it
// was. A width or height of 0 is allowed and gives an empty buffer.
void TBitmap::Allocate(int width, int height, TPixelFormat format, bool clear, int64_t limit) {
    if (width < 0 || height < 0) throw EInvalidGraphic("Invalid image dimensions");
    // A limit, not memory, refuses this, and the message says so; the class stays the one callers
    // already catch for sizes that cannot be held.
    if (static_cast<int64_t>(width) * height > (limit < 0 ? BitmapPixelLimit() : limit))
        throw EOutOfMemory("Bitmap image is too large");
    const int stride = StrideOf(width, BitsPerPixelOf(format));
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (bytes > SIZE_MAX / 2) RaiseOutOfMemory();
    std::shared_ptr<TPixelBuffer> pixels;
    try {
        pixels = std::make_shared<TPixelBuffer>();
        if (clear)
            pixels->assign(static_cast<size_t>(bytes), 0);
        else
            pixels->resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
    FStride = stride;
    FPixelFormat = format;
    // A palette already in place is kept, which is why callers set FPalette before they call
    // Allocate. The default is made only when there is none.
    if (IsIndexed(format) && !FPalette) FPalette = DefaultPaletteFor(format);
    if (!IsIndexed(format) && format != pfDevice) FPalette = nullptr;
}

// Moves the pixels and palette out of image and leaves it with size 0. The transparency settings
// and the canvas of this bitmap are not touched.
void TBitmap::TakeImage(TBitmap& image) {
    FPixels = std::move(image.FPixels);
    FWidth = image.FWidth;
    FHeight = image.FHeight;
    FStride = image.FStride;
    FPixelFormat = image.FPixelFormat;
    FPalette = std::move(image.FPalette);
    image.FWidth = image.FHeight = image.FStride = 0;
}

void TBitmap::AllocateUncleared(int width, int height, TPixelFormat format, TPaletteHandle palette) {
    FPalette = IsIndexed(format) ? std::move(palette) : nullptr;
    // Checked against MaxBitmapPixels, not the adjustable limit. The pixels hold leftover memory
    // until the caller writes them, so each one must be written; only the row padding is zeroed
    // here. At 8 bits and width 5, that is bytes 5 to 7 of each 8-byte row.
    Allocate(width, height, format, false, MaxBitmapPixels);
    const size_t used = static_cast<size_t>((static_cast<int64_t>(width) * BitsPerPixelOf(format) + 7) / 8);
    if (used < static_cast<size_t>(FStride))
        for (int y = 0; y < height; ++y)
            std::memset(FPixels->data() + static_cast<size_t>(y) * static_cast<size_t>(FStride) + used, 0,
                        static_cast<size_t>(FStride) - used);
}

namespace bitmap_detail {

TPixelBuffer::TPixelBuffer(const TPixelBuffer& other) {
    resize(other.FSize);
    if (FSize > 0) std::memcpy(FData, other.FData, FSize);
}

// The old block is freed first, so contents do not survive a resize, not even to the same size. A
// size of 0 leaves FData null.
void TPixelBuffer::resize(size_t bytes) {
    Free();
    if (bytes == 0) return;
    FData = static_cast<uint8_t*>(AllocatePixelMemory(bytes));
    FSize = bytes;
}

void TPixelBuffer::assign(size_t bytes, uint8_t value) {
    resize(bytes);
    if (FSize > 0) std::memset(FData, value, FSize);
}

// Takes ownership of a block that came from malloc or realloc. FMalloced makes Free hand it back
// to std::free, since blocks from AllocatePixelMemory need FreePixelMemory and the two must not be
// mixed.
void TPixelBuffer::Adopt(uint8_t* data, size_t bytes) {
    Free();
    FData = data;
    FSize = bytes;
    FMalloced = true;
}

void TPixelBuffer::Free() {
    if (FData) {
        if (FMalloced)
            std::free(FData);
        else
            FreePixelMemory(FData, FSize);
    }
    FData = nullptr;
    FSize = 0;
    FMalloced = false;
}

}  // namespace bitmap_detail

void TBitmap::TakeIndexRows(int width, int height, TPaletteHandle palette, uint8_t* rows) {
    // Ownership of rows passes in at once, so every exception below frees it. It must come from
    // malloc and hold width * height bytes without padding between rows.
    std::unique_ptr<uint8_t, void (*)(void*)> owned(rows, std::free);
    if (width <= 0 || height <= 0) throw EInvalidGraphic("Invalid image dimensions");
    if (static_cast<int64_t>(width) * height > MaxBitmapPixels) throw EOutOfMemory("Bitmap image is too large");
    const size_t stride = static_cast<size_t>(StrideOf(width, 8)), used = static_cast<size_t>(width);
    const size_t bytes = stride * static_cast<size_t>(height);
    std::shared_ptr<TPixelBuffer> pixels;
    try {
        pixels = std::make_shared<TPixelBuffer>();
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    if (stride != used) {
        // Grown where it lies (large blocks are remapped, not copied), then each row moved to its place
        // from the last row up, so that no row is overwritten before it has moved.
        auto* grown = static_cast<uint8_t*>(std::realloc(owned.get(), bytes));
        if (!grown) RaiseOutOfMemory();
        // A successful realloc has already disposed of the old pointer, so it is released, not
        // freed again. After a failed one the old block still belongs to owned, which frees it as
        // the exception leaves.
        owned.release();
        owned.reset(grown);
        for (size_t y = static_cast<size_t>(height); y-- > 0;) {
            // With width 5, stride 8 and three rows, row 2 moves from byte 10 to 16 and then row 1
            // from 5 to 8. Source and target of row 1 overlap, hence memmove.
            std::memmove(grown + y * stride, grown + y * used, used);
            std::memset(grown + y * stride + used, 0, stride - used);
        }
    }
    pixels->Adopt(owned.release(), bytes);
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
    FStride = static_cast<int>(stride);
    FPixelFormat = pf8bit;
    FPalette = palette ? std::move(palette) : DefaultPaletteFor(pf8bit);
    Changed(this);
}

void TBitmap::TakeImageOf(TBitmap& image) {
    TakeImage(image);
    Changed(this);
}

void TBitmap::Assign(const TPersistent* source) {
    if (const auto* other = dynamic_cast<const TBitmap*>(source)) {
        if (other == this) return;
        // Only the pointer is shared here; the pixels are copied when one of the bitmaps first
        // asks for a writable ScanLine. The palette is copied at once, because Unshare looks after
        // pixels only.
        FPixels = other->FPixels;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FPixelFormat = other->FPixelFormat;
        FStride = other->FStride;
        FPalette = other->FPalette ? std::make_shared<TPalette>(*other->FPalette) : nullptr;
        FTransparentMode = other->FTransparentMode;
        FTransparentColor = other->FTransparentColor;
        TGraphic::SetTransparent(other->Transparent());
        Changed(this);
        return;
    }
    // A null source empties the bitmap to 0 by 0 but keeps its pixel format.
    if (!source) {
        Allocate(0, 0, FPixelFormat);
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty() || rect.Left == rect.Right || rect.Top == rect.Bottom) return;
    const TRect whole = Rect(0, 0, FWidth, FHeight);
    if (Transparent()) {
        const std::unique_ptr<TBitmap> mask = CreateMask(TransparentColor());
        canvas.MaskedCopyRect(rect, *this, whole, *mask);
    } else {
        canvas.CopyRect(rect, *this, whole);
    }
}

void TBitmap::SetPalette(TPaletteHandle palette) {
    // True-colour formats ignore the call. For indexed ones the stored indices stay as they are,
    // so the picture takes on the new palette's colours; the two-argument SetPixelFormat is the
    // way to keep the look.
    if (!IsIndexed(FPixelFormat) && FPixelFormat != pfDevice) return;
    FPalette = palette ? std::make_shared<TPalette>(*palette) : nullptr;
    PaletteModified = true;
    Changed(this);
}

void TBitmap::LoadFromStream(TStream& stream) {
    TBitmap image;
    // The picture is read into a new bitmap; whoever watches this one hears how far that is, from this one.
    if (OnProgress)
        image.OnProgress = [this](TObject*, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                                  const std::string& message) {
            OnProgress(this, stage, percent, redraw, rect, message);
        };
    TBmpReader::Read(stream, image);
    image.OnProgress = nullptr;
    TakeImage(image);
    Changed(this);
}

void TBitmap::SaveToStream(TStream& stream) {
    // A large picture is written for seconds: whoever watches the bitmap hears how far, and hears the
    // end however writing ends.
    const char* const message = "Saving...";
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, message);
    TBmpRowProgress rows(FHeight, [this, message](uint8_t percent) {
        Progress(this, TProgressStage::psRunning, percent, false, TRect{}, message);
    });
    try {
        TBmpWriter::Write(*this, stream, rows);
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, true, TRect{}, message);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, true, TRect{}, message);
}

void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight) return;
    TBitmap image;
    // Given before Allocate, which would otherwise make a default palette and change the colours
    // of the copied indices.
    image.FPalette = FPalette;
    image.Allocate(width, height, FPixelFormat);
    const int rows = std::min(height, FHeight);
    const int bytes = std::min(image.FStride, FStride);
    if (bytes > 0)
        for (int y = 0; y < rows; ++y) std::memcpy(image.ScanLine(y), ScanLine(y), static_cast<size_t>(bytes));
    // Bits of a narrowed indexed row's last byte that now lie outside the picture are cleared, so a
    // later widening shows 0 there as promised.
    if (width < FWidth && rows > 0) {
        const int64_t usedBits = static_cast<int64_t>(width) * BitsPerPixel();
        const int lastBits = static_cast<int>(usedBits % 8);
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = image.ScanLine(y);
            const auto usedBytes = static_cast<size_t>((usedBits + 7) / 8);
            // At 4 bits, narrowing to 3 pixels uses 12 bits: usedBytes is 2, lastBits is 4, and
            // the mask 0xF0 keeps the third pixel and clears its neighbour in the same byte.
            if (lastBits) row[usedBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - lastBits));
            std::memset(row + usedBytes, 0, static_cast<size_t>(image.FStride) - usedBytes);
        }
    }
    TakeImage(image);
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return;
    const TPalette* oldPalette = FPalette.get();
    const int newBits = BitsPerPixelOf(format);
    TPaletteHandle palette;
    if (IsIndexed(format))
        palette = oldPalette && oldPalette->Count() <= (1 << newBits) ? FPalette : DefaultPaletteFor(format);
    else if (format == pfDevice)
        palette = FPalette;
    if (Empty()) {
        FPixelFormat = format;
        FStride = StrideOf(FWidth, newBits);
        FPixels.reset();
        FPalette = palette;
        Changed(this);
        return;
    }
    const int oldBits = BitsPerPixel();
    if (oldBits == 24 && newBits == 24) {
        // The device and custom formats are stored as 24 bits: only the name changes.
        FPixelFormat = format;
        FPalette = palette;
        Changed(this);
        return;
    }
    TBitmap image;
    image.FPalette = palette;
    // Not cleared, since the branches below write every pixel and the padding is zeroed at the
    // end. A new branch has to do the same.
    image.Allocate(FWidth, FHeight, format, false);
    const TPixelFormat oldFormat = FPixelFormat;
    const int width = FWidth;
    if (oldBits == 24 && newBits == 32) {
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* s = ScanLine(y);
            uint8_t* d = image.ScanLine(y);
            for (int x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
            }
        }
    } else if (oldBits == 32 && newBits == 24) {
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* s = ScanLine(y);
            uint8_t* d = image.ScanLine(y);
            for (int x = 0; x < width; ++x, s += 4, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
    } else if (oldBits == 24 && newBits == 8) {
        bmp::TNearestColor match(palette.get(), 256, static_cast<int64_t>(width) * FHeight);
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* s = ScanLine(y);
            uint8_t* d = image.ScanLine(y);
            // Neighbours often share a colour: the last answer is kept at hand.
            uint32_t lastKey = 0xFFFFFFFF;
            uint8_t lastIndex = 0;
            for (int x = 0; x < width; ++x, s += 3) {
                const uint32_t key = static_cast<uint32_t>(s[0] | (s[1] << 8) | (s[2] << 16));
                if (key != lastKey) {
                    lastKey = key;
                    lastIndex = static_cast<uint8_t>(match.IndexOfBGR(s));
                }
                d[x] = lastIndex;
            }
        }
    } else if (IsIndexed(oldFormat) && (newBits == 24 || newBits == 32)) {
        const std::vector<uint32_t> table = RawPaletteOf(oldPalette, pf24bit, 1 << oldBits);
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* s = ScanLine(y);
            uint8_t* d = image.ScanLine(y);
            for (int x = 0; x < width; ++x) bmp::WriteRaw(d, x, newBits, table[bmp::ReadRaw(s, x, oldBits)]);
        }
    } else {
        // Indices that the new palette holds at the same place are kept; everything else goes by colour.
        const bool keepIndices = IsIndexed(oldFormat) && IsIndexed(format) && palette == FPalette;
        // Raw values below limit are copied as they are. Going from 8 to 4 bits with the same
        // 10-colour palette, limit is 10: index 9 is kept and index 12 is matched by colour. A
        // limit of 0 sends every pixel through its colour.
        const uint32_t limit =
            keepIndices ? std::min<uint32_t>(1u << newBits, static_cast<uint32_t>(palette ? palette->Count() : 0)) : 0;
        std::unique_ptr<bmp::TNearestColor> match;
        if (IsIndexed(format))
            match = std::make_unique<bmp::TNearestColor>(palette.get(), 1 << newBits,
                                                         static_cast<int64_t>(width) * FHeight);
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* s = ScanLine(y);
            uint8_t* d = image.ScanLine(y);
            // Several pixels share a byte at these depths, so the row starts from zero instead of
            // whatever the uncleared buffer held.
            if (newBits < 8) std::memset(d, 0, static_cast<size_t>(image.FStride));
            for (int x = 0; x < width; ++x) {
                const uint32_t raw = bmp::ReadRaw(s, x, oldBits);
                uint32_t out;
                if (raw < limit)
                    out = raw;
                else
                    out = bmp::ColorToRaw(bmp::RawToColor(raw, oldFormat, oldPalette), format, match.get());
                bmp::WriteRaw(d, x, newBits, out);
            }
        }
    }
    // Row padding is part of the stored image (a BMP writer copies it), so it is kept at zero.
    const size_t used = static_cast<size_t>((static_cast<int64_t>(width) * newBits + 7) / 8);
    if (used < static_cast<size_t>(image.FStride))
        for (int y = 0; y < FHeight; ++y)
            std::memset(image.ScanLine(y) + used, 0, static_cast<size_t>(image.FStride) - used);
    TakeImage(image);
    Changed(this);
}

// The other holders keep the old buffer and this bitmap goes on with a copy. A row pointer
// obtained before Assign shared the buffer still points at the shared one, so writing through it
// would show in both bitmaps; ask for ScanLine again.
void TBitmap::Unshare() {
    if (!FPixels || FPixels.use_count() == 1) return;
    try {
        FPixels = std::make_shared<TPixelBuffer>(*FPixels);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

void TBitmap::SetPixelFormat(TPixelFormat format, const TPaletteHandle& palette) {
    if (!IsIndexed(format) || !palette || palette->Count() == 0) {
        SetPixelFormat(format);
        return;
    }
    // The old indices only make sense with the old palette, so they become colours before it is
    // replaced. It also keeps the final call from returning early when the format is already the
    // wanted one.
    if (IsIndexed(FPixelFormat)) SetPixelFormat(pf24bit);
    auto entries = palette->Entries;
    // Cut to what the depth can address, 16 entries for pf4bit, so that the one-argument
    // SetPixelFormat finds the palette small enough and keeps it.
    entries.resize(std::min(entries.size(), size_t{1} << BitsPerPixelOf(format)));
    FPalette = CreatePalette(std::move(entries));
    SetPixelFormat(format);
}

uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
    Unshare();
    return FPixels->data() + static_cast<size_t>(y) * static_cast<size_t>(FStride);
}

// Gives read access without Unshare, so reading through a const bitmap leaves a shared buffer
// shared.
const uint8_t* TBitmap::ScanLine(int y) const {
    if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
    return FPixels->data() + static_cast<size_t>(y) * static_cast<size_t>(FStride);
}

TColor TBitmap::GetPixel(int x, int y) const {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return clNone;
    return bmp::RawToColor(bmp::ReadRaw(ScanLine(y), x, BitsPerPixel()), FPixelFormat, FPalette.get());
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    uint32_t raw;
    if (IsIndexed(FPixelFormat)) {
        // An indexed picture cannot take on a new colour here: the pixel gets the palette entry
        // nearest to the one asked for.
        raw = static_cast<uint32_t>(bmp::NearestIndex(FPalette.get(), 1 << BitsPerPixel(), color));
    } else {
        raw = bmp::ColorToTrueRaw(color, FPixelFormat);
    }
    bmp::WriteRaw(ScanLine(y), x, BitsPerPixel(), raw);
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == FTransparentMode) return;
    FTransparentMode = mode;
    if (mode == TTransparentMode::tmAuto) FTransparentColor = clDefault;
    Changed(this);
}

// Without a fixed colour the bottom left pixel decides, and clTransparentAutoFlag marks the answer
// as derived from the picture. Drawing over that pixel therefore changes what counts as
// transparent.
TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == TTransparentMode::tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    return GetPixel(0, FHeight - 1) | clTransparentAutoFlag;
}

void TBitmap::SetTransparentColor(TColor color) {
    FTransparentColor = color;
    // clDefault is not a fixed colour but the request to go back to automatic choice, so mode and
    // colour are set together.
    FTransparentMode = color == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
    Changed(this);
}

std::unique_ptr<TBitmap> TBitmap::CreateMask(TColor color) const {
    auto mask = std::make_unique<TBitmap>(FWidth, FHeight, pf1bit);
    // Only the low 24 bits are compared, so flag bits above them do not prevent a match.
    const TColor wanted = color & 0xFFFFFF;
    const int bits = BitsPerPixel();
    // Which raw values have the colour: a table for the indexed formats, one value otherwise.
    std::vector<uint8_t> indexMatches;
    if (IsIndexed(FPixelFormat)) {
        indexMatches.resize(size_t{1} << bits);
        for (size_t i = 0; i < indexMatches.size(); ++i)
            indexMatches[i] = bmp::IndexToColor(static_cast<uint32_t>(i), FPalette.get()) == wanted;
    }
    const uint32_t wantedRaw = bmp::ColorToTrueRaw(wanted, FPixelFormat);
    // A 16-bit format cannot hold every colour. If the wanted one does not survive conversion to
    // raw and back, no pixel can have it, and the mask stays empty instead of marking a near
    // colour.
    const bool exactRaw = !IsIndexed(FPixelFormat) && bmp::TrueRawToColor(wantedRaw, FPixelFormat) == wanted;
    const uint32_t rawMask = bmp::RawMask(bits);
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t* row = ScanLine(y);
        uint8_t* out = mask->ScanLine(y);
        for (int x = 0; x < FWidth; ++x) {
            const uint32_t raw = bmp::ReadRaw(row, x, bits);
            const bool hit =
                IsIndexed(FPixelFormat) ? indexMatches[raw] != 0 : exactRaw && (raw & rawMask) == wantedRaw;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set bit marks a
            // pixel of the transparent colour.
            if (hit) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    return mask;
}

bool TBitmap::Monochrome() const {
    if (FPixelFormat != pf1bit) return false;
    if (!FPalette) return true;
    // The order counts: a one-bit picture whose palette has white first is not monochrome in this
    // sense, as its bits mean the opposite.
    return FPalette->Count() == 2 && FPalette->ColorOf(0) == clBlack && FPalette->ColorOf(1) == clWhite;
}

TCanvas& TBitmap::Canvas() {
    // Made on first use and owned by the bitmap, so the returned reference must not outlive it.
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}

}  // namespace zandrel
