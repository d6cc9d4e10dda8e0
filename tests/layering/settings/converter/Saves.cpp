// Changes a default before each save, while other conversions may be reading it.
#include "gif/GIFDefaults.h"

void Save() { GIFDefaultReductionMethod = 8; }
