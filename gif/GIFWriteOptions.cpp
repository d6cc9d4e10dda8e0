/*
 * Copies encoding settings between the defaults, an options value and a document; a new option
 * needs a line in both Of and ApplyTo, or it is dropped on the way.
 */
#include "gif/GIFWriteOptions.h"

#include "gif/GIFDefaults.h"
#include "gif/GIFDocument.h"

namespace zandrel {

TGIFWriteOptions TGIFWriteOptions::Defaults() {
    TGIFWriteOptions options;
    // FitCodeSizes is not assigned here and keeps its initial false.
    options.DataEncoding = GIFDefaultDataEncoding;
    options.OptimizeOnStream = GIFOptimizeOnStream;
    return options;
}

TGIFWriteOptions TGIFWriteOptions::Of(const TGIFDocument& document) {
    TGIFWriteOptions options;
    options.DataEncoding = document.DataEncoding;
    options.FitCodeSizes = document.FitCodeSizes;
    options.OptimizeOnStream = document.OptimizeOnStream;
    return options;
}

void TGIFWriteOptions::ApplyTo(TGIFDocument& document) const {
    document.DataEncoding = DataEncoding;
    document.FitCodeSizes = FitCodeSizes;
    document.OptimizeOnStream = OptimizeOnStream;
}

}  // namespace zandrel
