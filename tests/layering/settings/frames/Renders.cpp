// Reads a default in a library call instead of the document's copy.
#include "gif/GIFDefaults.h"

namespace zandrel {

// GIFPreload in a comment is no read.
bool Preloads() { return GIFPreload; }

}  // namespace zandrel
