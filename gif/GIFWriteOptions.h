#pragma once
// How one write of a GIF file encodes its frames. A document copies the process-wide defaults when it
// is made; a caller passes options to the write, which the document keeps for its later writes.
#include <cstdint>

namespace zandrel {

class TGIFDocument;

struct TGIFWriteOptions {
    // 0: LZW; 1: run-length codes that any LZW decoder reads (larger files, no compression patent).
    uint8_t DataEncoding = 0;
    // Codes as narrow as the frame's pixels allow, rather than as wide as the colour table's size.
    bool FitCodeSizes = false;
    // What is stored inside a form resource is optimised first (TGIFDocument::WriteData).
    bool OptimizeOnStream = false;

    // The process-wide defaults of GIFDefaults.h as they are now: what a new document starts with.
    static TGIFWriteOptions Defaults();
    // A document's own settings.
    static TGIFWriteOptions Of(const TGIFDocument& document);
    void ApplyTo(TGIFDocument& document) const;
};

}  // namespace zandrel
