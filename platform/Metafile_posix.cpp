#include "platform/Errors.h"
#include "platform/Metafile.h"

namespace zandrel {

// Playing a metafile is the Windows graphics system's work; there is none to do it here.
void PlayMetafile(const std::vector<uint8_t>&, bool, TBitmap&) {
    throw EInvalidGraphic("Metafiles can be drawn only on Windows");
}

}  // namespace zandrel
