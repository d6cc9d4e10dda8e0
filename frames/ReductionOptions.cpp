/*
 * Moves the three reduction settings between the process-wide defaults, a document's fields and
 * the options struct, casting between the enums here and the plain integers held there.
 */
#include "frames/ReductionOptions.h"

#include "frames/GIFImage.h"
#include "gif/GIFDefaults.h"

namespace zandrel {

TReductionOptions TReductionOptions::Defaults() {
    TReductionOptions options;
    options.Method = static_cast<TReductionMethod>(GIFDefaultReductionMethod);
    options.Dither = static_cast<TDitherStyle>(GIFDefaultDitherStyle);
    options.BitCount = GIFDefaultReductionBitCount;
    return options;
}

TReductionOptions TReductionOptions::Of(const TGIFImage* document) {
    // The struct's own initialisers answer here, not Defaults(), so changing the process-wide
    // defaults has no effect on a frame without a document.
    if (!document) return TReductionOptions{};
    TReductionOptions options;
    options.Method = static_cast<TReductionMethod>(document->ReductionMethod);
    options.Dither = static_cast<TDitherStyle>(document->DitherStyle);
    options.BitCount = document->ReductionBitCount;
    return options;
}

void TReductionOptions::ApplyTo(TGIFImage& document) const {
    document.ReductionMethod = static_cast<uint8_t>(Method);
    document.DitherStyle = static_cast<uint8_t>(Dither);
    document.ReductionBitCount = BitCount;
}

}  // namespace zandrel
