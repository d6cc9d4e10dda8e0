#pragma once
// The converter's two uses of the GIF library, kept behind two calls so the window logic does not
// depend on the document model.
#include <string>

#include "platform/Bitmap.h"

namespace zandrel {

// What loading a GIF tells the window about the file.
struct TGifLoadInfo {
    // Some frame has a graphic control extension whose transparency flag is set.
    bool Transparent = false;
    // When transparent: the colour the transparent index selects in the active colour table of the
    // first frame (its local table when that has entries, else the global one); when only a later
    // frame is transparent, that frame's.
    TColor TransparentColor = clNone;
    // The first frame's interlace flag.
    bool Interlaced = false;
};

// Reads the GIF file into a temporary document and renders its first frame into target: the frame's
// own 8-bit bitmap when it covers the logical screen, else the frame drawn without transparency at its
// place on a bitmap of the logical screen's size with the document's palette. On error target is left
// as it was or partly written; callers pass a bitmap of their own.
void LoadGifIntoBitmap(const std::string& path, TBitmap& target, TGifLoadInfo& info);

// Builds a one-frame GIF document from source (the process-wide reduction default becomes 8, octree
// framed by the system colours; a bitmap not of 1, 4 or 8 bits per pixel is reduced and left at 24
// bits per pixel), marks the frame interlaced as asked, optimises the colour tables, sets the
// transparent entry of each transparent frame to transparentColor's red, green and blue, and writes
// the file so that a failure leaves any file it replaces untouched. The frame is transparent when
// source.Transparent() is (the caller sets that up from the transparent option).
void SaveBitmapAsGif(TBitmap& source, const std::string& path, bool transparent, TColor transparentColor,
                     bool interlaced);

// The open and save dialogs' filter for GIF files, as the picture framework builds it for the GIF
// document class: "GIF Image (*.gif)|*.gif".
std::string GifDialogFilter();

}  // namespace zandrel
