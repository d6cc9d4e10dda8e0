#include "platform/Bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Canvas.h"
#include "platform/Errors.h"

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
    const int64_t stride = ((static_cast<int64_t>(width) * bits + 31) & ~int64_t{31}) / 8;
    if (stride > INT_MAX) RaiseOutOfMemory();
    return static_cast<int>(stride);
}

bool IsIndexed(TPixelFormat format) { return format == pf1bit || format == pf4bit || format == pf8bit; }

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

int NearestIndex(const TPalette& palette, TColor color) {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < palette.Count(); ++i) {
        const auto& e = palette.Entries[static_cast<size_t>(i)];
        const int dr = e.peRed - RedOf(color), dg = e.peGreen - GreenOf(color), db = e.peBlue - BlueOf(color);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) { Allocate(width, height, format); }

TBitmap::~TBitmap() = default;

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
    if (width < 0 || height < 0) throw EInvalidGraphic("Invalid image dimensions");
    const int stride = StrideOf(width, BitsPerPixelOf(format));
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (bytes > (uint64_t{1} << 31)) RaiseOutOfMemory();
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes), 0);
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
    FStride = stride;
    FPixelFormat = format;
    if (IsIndexed(format) && !FPalette) FPalette = DefaultPaletteFor(format);
    if (!IsIndexed(format)) FPalette = nullptr;
}

void TBitmap::Assign(const TPersistent* source) {
    if (const auto* other = dynamic_cast<const TBitmap*>(source)) {
        if (other == this) return;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FPixelFormat = other->FPixelFormat;
        FStride = other->FStride;
        FPixels = other->FPixels;
        FPalette = other->FPalette ? std::make_shared<TPalette>(*other->FPalette) : nullptr;
        FTransparentMode = other->FTransparentMode;
        FTransparentColor = other->FTransparentColor;
        TGraphic::SetTransparent(other->Transparent());
        Changed(this);
        return;
    }
    if (!source) {
        Allocate(0, 0, FPixelFormat);
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    TBitmap& target = canvas.Target();
    if (Empty() || rect.IsEmpty()) return;
    for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, target.Height()); ++y) {
        const int sy = static_cast<int>(static_cast<int64_t>(y - rect.Top) * FHeight / rect.Height());
        for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, target.Width()); ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x - rect.Left) * FWidth / rect.Width());
            target.SetPixel(x, y, GetPixel(sx, sy));
        }
    }
    target.PixelsChanged();
}

void TBitmap::SetPalette(TPaletteHandle palette) {
    if (!IsIndexed(FPixelFormat) && FPixelFormat != pfDevice) return;
    FPalette = palette ? std::make_shared<TPalette>(*palette) : nullptr;
    PaletteModified = true;
    Changed(this);
}

// temporary: replaced by the full BMP reader
// Reads only uncompressed 8-bit and 24-bit files with a 40-byte info header, bottom-up or top-down: what
// the GIF code's row writer hands over. Anything else is refused as not valid.
namespace {

uint32_t TakeLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    const auto invalid = [] { throw EInvalidGraphic("Bitmap image is not valid"); };
    const int64_t start = stream.Position();
    uint8_t header[54];
    if (stream.Read(header, sizeof header) != static_cast<int64_t>(sizeof header)) invalid();
    if (header[0] != 'B' || header[1] != 'M' || TakeLE(header + 14, 4) != 40) invalid();
    const auto width = static_cast<int32_t>(TakeLE(header + 18, 4));
    const auto height = static_cast<int32_t>(TakeLE(header + 22, 4));
    const uint32_t bits = TakeLE(header + 28, 2);
    if (width <= 0 || height == 0 || height == INT32_MIN || TakeLE(header + 30, 4) != 0) invalid();
    if (bits != 8 && bits != 24) invalid();
    const int rows = height < 0 ? -height : height;
    std::vector<TPaletteEntry> entries;
    if (bits == 8) {
        uint32_t used = TakeLE(header + 46, 4);
        if (used == 0) used = 256;
        if (used > 256) invalid();
        std::vector<uint8_t> table(static_cast<size_t>(used) * 4);
        if (stream.Read(table.data(), static_cast<int64_t>(table.size())) != static_cast<int64_t>(table.size())) invalid();
        for (uint32_t i = 0; i < used; ++i) entries.push_back({table[4 * i + 2], table[4 * i + 1], table[4 * i], 0});
    }
    const int64_t offset = TakeLE(header + 10, 4);
    const int stride = StrideOf(width, static_cast<int>(bits));
    if (stream.Size() - start - offset < static_cast<int64_t>(stride) * rows) invalid();
    TBitmap loaded(width, rows, bits == 8 ? pf8bit : pf24bit);
    if (bits == 8) loaded.FPalette = CreatePalette(std::move(entries));
    stream.Seek(start + offset, TSeekOrigin::soBeginning);
    for (int i = 0; i < rows; ++i) stream.ReadBuffer(loaded.ScanLine(height > 0 ? rows - 1 - i : i), stride);
    FWidth = loaded.FWidth;
    FHeight = loaded.FHeight;
    FPixelFormat = loaded.FPixelFormat;
    FStride = loaded.FStride;
    FPixels = std::move(loaded.FPixels);
    FPalette = std::move(loaded.FPalette);
    Changed(this);
}
// end of temporary block

void TBitmap::SaveToStream(TStream&) { throw EInvalidGraphicOperation("Cannot save bitmap"); }

void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight) return;
    TBitmap old;
    old.Assign(this);
    const TPaletteHandle palette = FPalette;
    Allocate(width, height, FPixelFormat);
    FPalette = palette;
    const int rows = std::min(height, old.FHeight);
    const int bytes = std::min(FStride, old.FStride);
    for (int y = 0; y < rows; ++y) std::memcpy(ScanLine(y), old.ScanLine(y), static_cast<size_t>(bytes));
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return;
    if (Empty()) {
        FPixelFormat = format;
        FStride = StrideOf(FWidth, BitsPerPixelOf(format));
        FPalette = IsIndexed(format) ? (FPalette ? FPalette : DefaultPaletteFor(format)) : nullptr;
        Changed(this);
        return;
    }
    TBitmap old;
    old.Assign(this);
    TPaletteHandle palette = IsIndexed(format) ? (FPalette && FPalette->Count() <= (1 << BitsPerPixelOf(format)) ? FPalette : DefaultPaletteFor(format)) : nullptr;
    FPalette = palette;
    Allocate(old.FWidth, old.FHeight, format);
    FPalette = palette;
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) SetPixel(x, y, old.GetPixel(x, y));
    Changed(this);
}

uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
    return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FStride);
}

const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

TColor TBitmap::GetPixel(int x, int y) const {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return clNone;
    const uint8_t* row = ScanLine(y);
    auto indexed = [&](int index) -> TColor {
        if (!FPalette || index >= FPalette->Count()) return clBlack;
        return FPalette->ColorOf(index);
    };
    switch (BitsPerPixel()) {
        case 1: return indexed((row[x >> 3] >> (7 - (x & 7))) & 1);
        case 4: return indexed((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        case 8: return indexed(row[x]);
        case 16: {
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            auto expand = [](unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
            return RGBColor(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
        }
        case 32: return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        default: return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    uint8_t* row = ScanLine(y);
    switch (BitsPerPixel()) {
        case 1: {
            const int bit = FPalette ? NearestIndex(*FPalette, color) & 1 : 0;
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(0x80 >> (x & 7))) | (bit << (7 - (x & 7))));
            break;
        }
        case 4: {
            const int index = FPalette ? NearestIndex(*FPalette, color) & 15 : 0;
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | (index << shift));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(FPalette ? NearestIndex(*FPalette, color) : 0); break;
        case 16: {
            const unsigned v = ((RedOf(color) >> 3) << 10) | ((GreenOf(color) >> 3) << 5) | (BlueOf(color) >> 3);
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case 32:
            row[4 * x] = BlueOf(color);
            row[4 * x + 1] = GreenOf(color);
            row[4 * x + 2] = RedOf(color);
            row[4 * x + 3] = 0;
            break;
        default:
            row[3 * x] = BlueOf(color);
            row[3 * x + 1] = GreenOf(color);
            row[3 * x + 2] = RedOf(color);
            break;
    }
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == FTransparentMode) return;
    FTransparentMode = mode;
    if (mode == TTransparentMode::tmAuto) FTransparentColor = clDefault;
    Changed(this);
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == TTransparentMode::tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    return GetPixel(0, FHeight - 1) | clTransparentAutoFlag;
}

void TBitmap::SetTransparentColor(TColor color) {
    FTransparentColor = color;
    FTransparentMode = color == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
    Changed(this);
}

std::unique_ptr<TBitmap> TBitmap::CreateMask(TColor color) const {
    auto mask = std::make_unique<TBitmap>(FWidth, FHeight, pf1bit);
    const TColor wanted = color & 0xFFFFFF;
    for (int y = 0; y < FHeight; ++y) {
        uint8_t* row = mask->ScanLine(y);
        for (int x = 0; x < FWidth; ++x)
            if ((GetPixel(x, y) & 0xFFFFFF) == wanted) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return mask;
}

TCanvas& TBitmap::Canvas() {
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}
