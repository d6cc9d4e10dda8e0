#pragma once
// The four file operations of the converter's window. The window calls them through this interface
// so tests can check its logic apart from the codecs.
#include <string>

#include "converter/DocumentProgress.h"
#include "converter/GifFiles.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace zandrel {

// A large BMP is read or written for seconds: while this lives, the bitmap's progress goes to the front end.
class TWatchedProgress {
public:
    explicit TWatchedProgress(TBitmap& bitmap) : FBitmap(bitmap) { FBitmap.OnProgress = DocumentProgress(); }
    ~TWatchedProgress() { FBitmap.OnProgress = nullptr; }
    TWatchedProgress(const TWatchedProgress&) = delete;
    TWatchedProgress& operator=(const TWatchedProgress&) = delete;

private:
    TBitmap& FBitmap;
};

class TImageFiles {
public:
    virtual ~TImageFiles() = default;
    virtual void LoadBitmap(const std::string& path, TBitmap& target) {
        {
            TWatchedProgress watched(target);
            target.LoadFromFile(path);
        }
        // An empty file reads as an empty bitmap. A picture without pixels is nothing to convert, and
        // saving it would replace the output with a GIF that no viewer opens.
        if (target.Empty()) throw EInvalidGraphic("Bitmap image is not valid");
    }
    virtual void SaveBitmap(TBitmap& source, const std::string& path) {
        TWatchedProgress watched(source);
        source.SaveToFile(path);
    }
    virtual void LoadGif(const std::string& path, TBitmap& target, TGifLoadInfo& info) {
        LoadGifIntoBitmap(path, target, info);
    }
    virtual void SaveGif(TBitmap& source, const std::string& path, bool transparent, TColor transparentColor,
                         bool interlaced) {
        SaveBitmapAsGif(source, path, transparent, transparentColor, interlaced);
    }
};

// The real codecs.
TImageFiles& DefaultImageFiles();

}  // namespace zandrel
