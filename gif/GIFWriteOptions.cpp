#include "gif/GIFWriteOptions.h"

#include "gif/GIFDefaults.h"
#include "gif/GIFImage.h"

TGIFWriteOptions TGIFWriteOptions::Defaults() {
    TGIFWriteOptions options;
    options.DataEncoding = GIFDefaultDataEncoding;
    options.OptimizeOnStream = GIFOptimizeOnStream;
    return options;
}

TGIFWriteOptions TGIFWriteOptions::Of(const TGIFImage& document) {
    TGIFWriteOptions options;
    options.DataEncoding = document.DataEncoding;
    options.FitCodeSizes = document.FitCodeSizes;
    options.OptimizeOnStream = document.OptimizeOnStream;
    return options;
}

void TGIFWriteOptions::ApplyTo(TGIFImage& document) const {
    document.DataEncoding = DataEncoding;
    document.FitCodeSizes = FitCodeSizes;
    document.OptimizeOnStream = OptimizeOnStream;
}
