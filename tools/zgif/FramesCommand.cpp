#include "tools/zgif/Zgif.h"
int FramesCommand(const std::vector<std::string>&, std::ostream&, std::ostream&) { return 1; }
