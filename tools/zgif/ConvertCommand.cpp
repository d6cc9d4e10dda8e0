#include "tools/zgif/Zgif.h"
int ConvertCommand(const std::vector<std::string>&, std::ostream&, std::ostream&) { return 1; }
