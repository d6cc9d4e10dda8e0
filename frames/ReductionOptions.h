#pragma once
// How one import reduces a true-colour picture to a GIF frame's colours: the method, the dithering and
// the bit count of an octree palette. Passed per call, or taken from the document the frame belongs to,
// which copied the process-wide defaults when it was made.
#include "colour/ColorReduction.h"

namespace zandrel {

class TGIFImage;

struct TReductionOptions {
    TReductionMethod Method = TReductionMethod::WebCube216;
    TDitherStyle Dither = TDitherStyle::NearestColor;
    int BitCount = 8;

    // The process-wide defaults of GIFDefaults.h as they are now: what a new document starts with.
    static TReductionOptions Defaults();
    // A document's own settings; the built-in ones for a frame without a document.
    static TReductionOptions Of(const TGIFImage* document);
    // Gives the document these settings, for the frames it imports from now on.
    void ApplyTo(TGIFImage& document) const;
};

}  // namespace zandrel
