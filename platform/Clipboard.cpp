/*
 * Hands out the one process-wide clipboard and turns pictures into DIB bytes and back. The
 * clipboard is made on the first call that asks for it, under the same lock that SetClipboard
 * takes to swap it. Conversion goes through the bitmap's own stream reader and writer, so only the
 * 14-byte file header is cut off or put back here.
 */
#include "platform/Clipboard.h"

#include <mutex>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

std::mutex ClipboardLock;

std::unique_ptr<TClipboard>& Current() {
    static std::unique_ptr<TClipboard> clipboard;
    return clipboard;
}

constexpr size_t FileHeaderSize = 14;

}  // namespace

TClipboard& Clipboard() {
    std::lock_guard<std::mutex> guard(ClipboardLock);
    std::unique_ptr<TClipboard>& clipboard = Current();
    if (!clipboard) clipboard = CreateSystemClipboard();
    return *clipboard;
}

std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard) {
    std::lock_guard<std::mutex> guard(ClipboardLock);
    std::swap(Current(), clipboard);
    return clipboard;
}

std::vector<uint8_t> BitmapToDIB(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    const std::vector<uint8_t>& file = stream.Data();
    if (file.size() <= FileHeaderSize) return {};
    return {file.begin() + FileHeaderSize, file.end()};
}

void BitmapFromDIB(TBitmap& bitmap, const std::vector<uint8_t>& dib) {
    // A file header whose pixel offset points into the headers: the reader then finds the pixels
    // right after the colour table, where a DIB keeps them.
    std::vector<uint8_t> file = {'B', 'M'};
    const uint64_t size = FileHeaderSize + dib.size();
    // The total size goes in lowest byte first: 1064 DIB bytes make 1078, stored as 36 04 00 00.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size > UINT32_MAX ? 0xFF : size >> (8 * i)));
    file.resize(FileHeaderSize, 0);
    file.insert(file.end(), dib.begin(), dib.end());
    TMemoryStream stream(file);
    bitmap.LoadFromStream(stream);
}

}  // namespace zandrel
