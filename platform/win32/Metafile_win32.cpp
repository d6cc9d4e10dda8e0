#include <windows.h>

#include <cstring>

#include "platform/Errors.h"
#include "platform/Metafile.h"
#include "platform/win32/DIBInfo.h"

namespace zandrel {

void PlayMetafile(const std::vector<uint8_t>& data, bool enhanced, TBitmap& target) {
    // Old-style metafile bits are converted to an enhanced metafile here, so the same play and
    // delete calls serve both kinds.
    HENHMETAFILE metafile = enhanced
                                ? SetEnhMetaFileBits(static_cast<UINT>(data.size()), data.data())
                                : SetWinMetaFileBits(static_cast<UINT>(data.size()), data.data(), nullptr, nullptr);
    if (!metafile) throw EInvalidGraphic("Metafile is not valid");
    const int width = target.Width(), height = target.Height();
    BITMAPINFO info = TopDownRGB24Info(width, height);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!section) {
        if (dc) DeleteDC(dc);
        DeleteEnhMetaFile(metafile);
        throw EOutOfResources("Out of system resources");
    }
    // DIB rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t stride = ((static_cast<size_t>(width) * 3 + 3) / 4) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + y * stride, target.ScanLine(y), static_cast<size_t>(width) * 3);
    HGDIOBJ old = SelectObject(dc, section);
    const RECT whole = {0, 0, width, height};
    PlayEnhMetaFile(dc, metafile, &whole);
    // GDI may batch drawing, so it is flushed before the section's memory is read directly.
    GdiFlush();
    for (int y = 0; y < height; ++y)
        std::memcpy(target.ScanLine(y), static_cast<uint8_t*>(bits) + y * stride, static_cast<size_t>(width) * 3);
    // The section must leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    DeleteEnhMetaFile(metafile);
    target.PixelsChanged();
}

}  // namespace zandrel
