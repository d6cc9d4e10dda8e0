// Reads a default in a library call instead of the document's copy.
#include "gif/GIFDefaults.h"

// GIFPreload in a comment is no read.
bool Preloads() { return GIFPreload; }
