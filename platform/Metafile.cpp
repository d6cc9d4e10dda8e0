/*
 * Loads, saves, copies and draws metafiles, and registers the two file extensions with the picture
 * formats. LoadFromStream tells the kinds apart by their leading bytes, has the records checked
 * and works out the pixel size before it touches a member, so a refused file leaves the old
 * picture in place. Render plays the held bytes on a filled bitmap; Draw and CreateMask use it on
 * black and on white and compare the results to find the unpainted pixels.
 */
#include "platform/Metafile.h"

#include <algorithm>

#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/MetafileCheck.h"

namespace zandrel {

namespace {

const char* const InvalidMetafile = "Metafile is not valid";
[[noreturn]] void Invalid() { throw EInvalidGraphic(InvalidMetafile); }

int32_t S32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }

constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr int MaxSide = 16384;

struct TMetafileRegistration {
    TMetafileRegistration() {
        TPictureFormats::Register("emf", "Enhanced Metafiles", [] { return std::make_unique<TMetafile>(); });
        TPictureFormats::Register("wmf", "Metafiles", [] { return std::make_unique<TMetafile>(); });
    }
};
// Its constructor runs during static initialization, which is what puts both extensions in the
// format list.
const TMetafileRegistration Registration;

}  // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::LoadFromStream(TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    // A placeable header is 22 bytes, so its fixed offsets can be read below without another
    // length test; 256 MiB caps the allocation.
    if (left < 22 || left > (int64_t{256} << 20)) Invalid();
    std::vector<uint8_t> data(static_cast<size_t>(left));
    stream.ReadBuffer(data.data(), left);
    int width, height;
    bool enhanced;
    if (data.size() >= 88 && LoadU32(data.data()) == 1 && LoadU32(data.data() + 40) == EmfSignature) {
        // The bounds, in device pixels, are inclusive.
        enhanced = true;
        // The system player trusts every size and index in the file: each record is checked first.
        if (!EnhancedMetafileIsSound(data.data(), data.size())) Invalid();
        // Widened to 64 bits because extreme 32-bit bounds would overflow the subtraction; left 0
        // and right 99 give 100.
        const int64_t wide = int64_t{S32(data.data() + 16)} - S32(data.data() + 8) + 1;
        const int64_t high = int64_t{S32(data.data() + 20)} - S32(data.data() + 12) + 1;
        if (wide <= 0 || high <= 0 || wide > MaxSide || high > MaxSide) Invalid();
        width = static_cast<int>(wide);
        height = static_cast<int>(high);
    } else if (LoadU32(data.data()) == PlaceableKey) {
        enhanced = false;
        const int inch = static_cast<int>(LoadU16(data.data() + 14));
        // The units per inch divide both sizes below, so zero is refused first. With 1440 units to
        // the inch, a box 2880 wide gives 2880 * 96 / 1440 = 192 pixels.
        if (inch == 0) Invalid();
        // Shown at 96 pixels to the inch, as the desktop shows it.
        width = (S16(data.data() + 10) - S16(data.data() + 6)) * 96 / inch;
        height = (S16(data.data() + 12) - S16(data.data() + 8)) * 96 / inch;
        // The check and the player both expect the Windows metafile header first, so the placeable
        // header goes once its box has been read.
        data.erase(data.begin(), data.begin() + 22);
        if (!WindowsMetafileIsSound(data.data(), data.size())) Invalid();
    } else {
        Invalid();
    }
    // Also catches a placeable box that is reversed or rounds down to no pixels.
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) Invalid();
    FData = std::move(data);
    FEnhanced = enhanced;
    FWidth = width;
    FHeight = height;
    Changed(this);
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMetafile::Assign(const TPersistent* source) {
    if (const auto* metafile = dynamic_cast<const TMetafile*>(source)) {
        if (metafile == this) return;
        FData = metafile->FData;
        FEnhanced = metafile->FEnhanced;
        FWidth = metafile->FWidth;
        FHeight = metafile->FHeight;
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

std::unique_ptr<TBitmap> TMetafile::Render(int width, int height, TColor background) const {
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    TCanvas& canvas = bitmap->Canvas();
    canvas.BrushColor = background;
    canvas.FillRect(canvas.ClipRect());
    if (!FData.empty()) PlayMetafile(FData, FEnhanced, *bitmap);
    return bitmap;
}

std::unique_ptr<TBitmap> TMetafile::CreateMask() const {
    const std::unique_ptr<TBitmap> white = Render(FWidth, FHeight, clWhite);
    const std::unique_ptr<TBitmap> black = Render(FWidth, FHeight, clBlack);
    auto mask = std::make_unique<TBitmap>(FWidth, FHeight, pf1bit);
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t* w = white->ScanLine(y);
        const uint8_t* b = black->ScanLine(y);
        uint8_t* out = mask->ScanLine(y);
        // Bits are only set below, not cleared, so the row starts at zero; a width of 10 needs (10
        // + 7) / 8 = 2 bytes.
        std::fill(out, out + (FWidth + 7) / 8, 0);
        for (int x = 0; x < FWidth; ++x)
            if (w[3 * x] != b[3 * x] || w[3 * x + 1] != b[3 * x + 1] || w[3 * x + 2] != b[3 * x + 2])
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return mask;
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty()) return;
    const int width = rect.Right - rect.Left, height = rect.Bottom - rect.Top;
    if (width <= 0 || height <= 0) return;
    const std::unique_ptr<TBitmap> picture = Render(width, height, clBlack);
    const std::unique_ptr<TBitmap> white = Render(width, height, clWhite);
    TBitmap mask(width, height, pf1bit);
    for (int y = 0; y < height; ++y) {
        const uint8_t* b = picture->ScanLine(y);
        const uint8_t* w = white->ScanLine(y);
        uint8_t* out = mask.ScanLine(y);
        std::fill(out, out + (width + 7) / 8, 0);
        // Walks bytes, not pixels: 24 bytes are eight pixels, one mask byte. Byte 25 belongs to
        // pixel 8, so a difference there sets 0x80 in out[1]; one differing byte of a pixel's
        // three is enough.
        for (int x = 0; x < 3 * width; ++x)
            if (b[x] != w[x]) out[x / 24] |= static_cast<uint8_t>(0x80 >> (x / 3 % 8));
    }
    canvas.MaskedCopyRect(rect, *picture, Rect(0, 0, width, height), mask);
}

}  // namespace zandrel
