// Stands in for the GIF library until it is part of this build.
#include "converter/GifFiles.h"

#include "platform/Errors.h"

void LoadGifIntoBitmap(const std::string&, TBitmap&, TGifLoadInfo&) {
    throw Exception("GIF support is not available in this build");
}

void SaveBitmapAsGif(TBitmap&, const std::string&, bool, TColor, bool) {
    throw Exception("GIF support is not available in this build");
}

std::string GifDialogFilter() { return "GIF Image (*.gif)|*.gif"; }
