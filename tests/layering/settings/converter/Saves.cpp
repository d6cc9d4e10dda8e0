// Changes a default before each save, while other conversions may be reading it.
#include "gif/GIFDefaults.h"

namespace zandrel {

void Save() { GIFDefaultReductionMethod = 8; }

}  // namespace zandrel
