// Stands in for the GIF library until it is part of this build.
#include "converter/GifFiles.h"

#include "platform/Errors.h"
#include "platform/Streams.h"

void LoadGifIntoBitmap(const std::string& path, TBitmap&, TGifLoadInfo&) {
    // A file that is not there is reported as such, as the reader will.
    TFileStream file(path, TFileMode::fmOpenReadShareDenyWrite);
    throw Exception("GIF support is not available in this build");
}

void SaveBitmapAsGif(TBitmap&, const std::string&, bool, TColor, bool) {
    throw Exception("GIF support is not available in this build");
}

std::string GifDialogFilter() { return "GIF Image (*.gif)|*.gif"; }
