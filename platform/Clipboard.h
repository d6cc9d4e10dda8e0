#pragma once
// The clipboard as pictures use it: blocks of bytes under numbered formats. On Windows it is the
// system's clipboard; elsewhere an in-process one, so that copy and paste work the same in tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zandrel {

class TBitmap;

// The device-independent bitmap format: a BMP file without its 14-byte file header.
constexpr unsigned ClipboardDIBFormat = 8;

struct TClipboardItem {
    unsigned Format;
    std::vector<uint8_t> Data;
};

class TClipboard {
public:
    virtual ~TClipboard() = default;
    virtual bool HasFormat(unsigned format) = 0;
    // The bytes held under format; nothing when the clipboard does not hold it.
    virtual std::optional<std::vector<uint8_t>> Data(unsigned format) = 0;
    // Empties the clipboard and puts the items on it in order. Returns the formats that could not be
    // put there; the memory made for them is freed.
    virtual std::vector<unsigned> Replace(std::vector<TClipboardItem> items) = 0;
};

TClipboard& Clipboard();
// Puts another clipboard in place (tests use one that refuses); returns the one that was there.
std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard);
// The platform's own: the system clipboard on Windows, an in-process one elsewhere.
std::unique_ptr<TClipboard> CreateSystemClipboard();

// A bitmap as the DIB format holds it, and back (the platform's BMP reader and writer).
std::vector<uint8_t> BitmapToDIB(TBitmap& bitmap);
void BitmapFromDIB(TBitmap& bitmap, const std::vector<uint8_t>& dib);

}  // namespace zandrel
