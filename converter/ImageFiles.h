#pragma once
// The four file operations of the converter's window. The window calls them through this interface
// so tests can check its logic apart from the codecs.
#include <string>

#include "converter/DocumentProgress.h"
#include "converter/GifFiles.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

class TImageFiles {
public:
    virtual ~TImageFiles() = default;
    virtual void LoadBitmap(const std::string& path, TBitmap& target) {
        // A large BMP is read for seconds: the front end shows how far.
        target.OnProgress = DocumentProgress();
        try {
            target.LoadFromFile(path);
        } catch (...) {
            target.OnProgress = nullptr;
            throw;
        }
        target.OnProgress = nullptr;
        // An empty file reads as an empty bitmap. A picture without pixels is nothing to convert, and
        // saving it would replace the output with a GIF that no viewer opens.
        if (target.Empty()) throw EInvalidGraphic("Bitmap image is not valid");
    }
    virtual void SaveBitmap(TBitmap& source, const std::string& path) { source.SaveToFile(path); }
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
