// The document on the clipboard: the GIF stream under its own format, and the picture as a bitmap for
// programs that do not know GIF.
#include <algorithm>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"

namespace zandrel {

namespace {
const char* const UnsupportedFormat = "Unsupported clipboard format";
}

void TGIFImage::LoadFromClipboardFormat(unsigned format) {
    if (format != GIFClipboardFormat() && format != ClipboardDIBFormat) throw GIFException(UnsupportedFormat);
    const std::optional<std::vector<uint8_t>> data = Clipboard().Data(format);
    if (!data) throw GIFException(UnsupportedFormat);
    if (format == GIFClipboardFormat()) {
        TMemoryStream stream(*data);
        LoadFromStream(stream);
        return;
    }
    TBitmap bitmap;
    BitmapFromDIB(bitmap, *data);
    Assign(&bitmap);
}

void TGIFImage::LoadFromClipboard() {
    // The GIF keeps every frame and the exact colours; the bitmap is only the first picture.
    TClipboard& clipboard = Clipboard();
    if (clipboard.HasFormat(GIFClipboardFormat()))
        LoadFromClipboardFormat(GIFClipboardFormat());
    else if (clipboard.HasFormat(ClipboardDIBFormat))
        LoadFromClipboardFormat(ClipboardDIBFormat);
    else
        throw GIFException(UnsupportedFormat);
}

void TGIFImage::SaveToClipboard() {
    if (IsEmpty()) return;
    TMemoryStream gif;
    SaveToStream(gif);
    std::vector<TClipboardItem> items;
    if (TBitmap* picture = Bitmap()) items.push_back({ClipboardDIBFormat, BitmapToDIB(*picture)});
    items.push_back({GIFClipboardFormat(), gif.Data()});
    const std::vector<unsigned> refused = Clipboard().Replace(std::move(items));
    if (std::find(refused.begin(), refused.end(), GIFClipboardFormat()) != refused.end())
        throw GIFException("Failed to store GIF on clipboard");
}

}  // namespace zandrel
