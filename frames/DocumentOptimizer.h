#pragma once
// Whole-document optimisation: TGIFImage::OptimizeDocument sorts colour tables by use, drops
// transparency and disposal settings that change nothing, makes pixels that repeat the frame beneath
// transparent, crops transparent borders and deletes what ends up carrying nothing.
#include "frames/GIFImage.h"

namespace zandrel {

// The message of the progress reports.
inline constexpr const char* OptimizingMessage = "Optimizing...";

}  // namespace zandrel
