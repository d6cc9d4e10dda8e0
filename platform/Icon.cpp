#include "platform/Icon.h"

#include <algorithm>
#include <optional>

#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

namespace zandrel {

namespace {

const char* const InvalidIcon = "Icon image is not valid";
[[noreturn]] void Invalid() { throw EInvalidGraphic(InvalidIcon); }

// Icons are small; the limit keeps a damaged directory from asking for a huge picture.
constexpr int MaxIconSide = 1024;

int32_t S32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }

// One image of the directory, its pixels not yet decoded.
struct TIconImage {
    // Points into the buffer LoadFromStream holds, which must outlive this struct; the bytes are
    // not copied.
    const uint8_t* Data;
    size_t Size;
    int Width, Height, Bits;
};

std::optional<TIconImage> ParseImage(const uint8_t* data, size_t size) {
    if (size < 40 || LoadU32(data) < 40 || LoadU32(data) > size) return std::nullopt;
    const int32_t width = S32(data + 4), doubled = S32(data + 8);
    const uint32_t planes = LoadU16(data + 12), bits = LoadU16(data + 14), compression = LoadU32(data + 16);
    const int32_t height = doubled / 2;
    if (width <= 0 || height <= 0 || width > MaxIconSide || height > MaxIconSide || planes > 1 || compression != 0)
        return std::nullopt;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    return TIconImage{data, size, width, height, static_cast<int>(bits)};
}

// Decodes the colours and the mask; nothing is read outside the image's bytes.
void Decode(const TIconImage& image, TBitmap& picture, TBitmap& mask) {
    const uint8_t* data = image.Data;
    const size_t headerSize = LoadU32(data);
    const int w = image.Width, h = image.Height, bits = image.Bits;
    size_t at = headerSize;
    std::vector<TColor> palette;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        uint32_t count = LoadU32(data + 32);
        if (count == 0 || count > most) count = most;
        if (at + 4 * size_t{count} > image.Size) Invalid();
        for (uint32_t i = 0; i < count; ++i, at += 4) palette.push_back(RGBColor(data[at + 2], data[at + 1], data[at]));
    }
    const size_t colourStride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    const uint8_t* colours = data + at;
    if (at + colourStride * h > image.Size) Invalid();
    at += colourStride * h;
    // Some 32-bit icons leave out the AND mask, which alpha makes redundant.
    const uint8_t* andMask = at + maskStride * h <= image.Size ? data + at : nullptr;
    if (!andMask && bits != 32) Invalid();

    bool hasAlpha = false;
    if (bits == 32)
        for (int y = 0; y < h && !hasAlpha; ++y)
            for (int x = 0; x < w && !hasAlpha; ++x) hasAlpha = colours[y * colourStride + 4 * x + 3] != 0;

    picture.Assign(nullptr);
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(w, h);
    mask.Assign(nullptr);
    mask.SetPixelFormat(pf1bit);
    mask.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up.
        const uint8_t* row = colours + static_cast<size_t>(h - 1 - y) * colourStride;
        const uint8_t* andRow = andMask ? andMask + static_cast<size_t>(h - 1 - y) * maskStride : nullptr;
        uint8_t* out = picture.ScanLine(y);
        uint8_t* maskOut = mask.ScanLine(y);
        std::fill(maskOut, maskOut + (w + 7) / 8, 0);
        for (int x = 0; x < w; ++x) {
            TColor c;
            bool transparent = andRow && ((andRow[x / 8] >> (7 - x % 8)) & 1);
            if (bits <= 8) {
                const int perByte = 8 / bits;
                const uint32_t index = (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1u << bits) - 1);
                c = index < palette.size() ? palette[index] : clBlack;
            } else if (bits == 16) {
                const uint32_t v = LoadU16(row + 2 * x);
                const auto scale = [](uint32_t five) { return static_cast<uint8_t>((five << 3) | (five >> 2)); };
                c = RGBColor(scale((v >> 10) & 31), scale((v >> 5) & 31), scale(v & 31));
            } else {
                const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
                c = RGBColor(p[2], p[1], p[0]);
                if (bits == 32 && hasAlpha) transparent = p[3] < 128;
            }
            out[3 * x] = BlueOf(c);
            out[3 * x + 1] = GreenOf(c);
            out[3 * x + 2] = RedOf(c);
            if (transparent) maskOut[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
}

// Registered with the picture framework for the life of the process.
struct TIconRegistration {
    TIconRegistration() {
        TPictureFormats::Register("ico", "Icon", [] { return std::make_unique<TIcon>(); });
    }
};
const TIconRegistration Registration;

}  // namespace

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty()) return;
    canvas.MaskedCopyRect(rect, FPicture, Rect(0, 0, Width(), Height()), FMask);
}

void TIcon::LoadFromStream(TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    if (left < 6 || left > (int64_t{64} << 20)) Invalid();
    std::vector<uint8_t> data(static_cast<size_t>(left));
    stream.ReadBuffer(data.data(), left);
    if (LoadU16(data.data()) != 0 || LoadU16(data.data() + 2) != 1) Invalid();
    const size_t count = LoadU16(data.data() + 4);
    if (count == 0 || 6 + 16 * count > data.size()) Invalid();
    std::optional<TIconImage> best;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data.data() + 6 + 16 * i;
        const uint64_t size = LoadU32(entry + 8), offset = LoadU32(entry + 12);
        if (offset >= data.size() || size > data.size() - offset) continue;
        const std::optional<TIconImage> image = ParseImage(data.data() + offset, static_cast<size_t>(size));
        if (!image) continue;
        const auto rank = [](const TIconImage& m) { return std::make_pair(int64_t{m.Width} * m.Height, m.Bits); };
        if (!best || rank(*image) > rank(*best)) best = image;
    }
    if (!best) Invalid();
    TBitmap picture, mask;
    Decode(*best, picture, mask);
    FPicture.Assign(&picture);
    FMask.Assign(&mask);
    FData = std::move(data);
    Changed(this);
}

void TIcon::SaveToStream(TStream& stream) {
    if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TIcon::Assign(const TPersistent* source) {
    if (const auto* icon = dynamic_cast<const TIcon*>(source)) {
        if (icon == this) return;
        FData = icon->FData;
        FPicture.Assign(&icon->FPicture);
        FMask.Assign(&icon->FMask);
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

}  // namespace zandrel
