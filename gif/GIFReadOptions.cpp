/*
 * Builds the strict and default settings and picks the ones that apply to a document.
 */
#include "gif/GIFReadOptions.h"

#include "gif/GIFDefaults.h"
#include "gif/GIFDocument.h"

namespace zandrel {

TGIFReadQuirks TGIFReadQuirks::Strict() {
    TGIFReadQuirks strict;
    // A quirk added to the struct must be listed here too, or Strict() leaves it on.
    for (bool* quirk :
         {&strict.SignaturePrefix, &strict.ZeroBytesBetweenBlocks, &strict.UnknownBlockType,
          &strict.InvalidExtensionIntroducer, &strict.UnknownExtensionLabel, &strict.ShortApplicationIdentifier,
          &strict.ShortLoopBlock, &strict.ShortControlBlock, &strict.ZeroSizeFrame, &strict.TransparentIndexPastTable,
          &strict.TruncatedImageData, &strict.ShortImageData, &strict.MissingTrailer, &strict.InvalidTrailer})
        *quirk = false;
    return strict;
}

TGIFReadOptions TGIFReadOptions::Defaults() {
    TGIFReadOptions options;
    options.Preload = GIFPreload;
    options.MaxPixelStoreSize = GIFMaxPixelStoreSize;
    return options;
}

const TGIFReadOptions& ReadOptionsOf(const TGIFDocument* document) {
    // Holds the struct's own initial values, not the process-wide defaults, and lives on, so the
    // returned reference stays valid.
    static const TGIFReadOptions BuiltIn;
    return document ? document->ReadOptions : BuiltIn;
}

}  // namespace zandrel
