#pragma once
// An animation made as small as the library can make it, every composed picture, delay and loop kept:
// TGIFImage::OptimizeDocument's steps, then the steps that weigh encodings by their size (local tables
// pooled into the global one, each frame choosing between transparency and colour where it repeats the
// picture beneath, transparent indices lowered, the global table renumbered for narrow codes).
#include <cstdint>

#include "frames/GIFImage.h"

namespace zandrel {

struct TAnimationOptimizerOptions {
    // Bits of OptimizeOptions: the steps taken. The size-weighed steps follow the step they refine
    // (pooling follows sorting, the per-pixel choice follows merging).
    uint8_t Steps = OptimizeOptions::CropFrames | OptimizeOptions::MergeFrames | OptimizeOptions::DropRedundant |
                    OptimizeOptions::SortColorTables;
};

// Optimises the document in place. Frames read with their image data kept (KeepImageData) go back to
// the file's own encoding where that shows the same and is smaller than what the steps made. A frame larger than the
// pixel limit is refused ("Bitmap image is too large") before any work, as a picture of that size would be; a document
// without images is left as it is.
void OptimizeAnimation(TGIFImage& document, const TAnimationOptimizerOptions& options = {});

}  // namespace zandrel
