#include "platform/Registry.h"

namespace zandrel {

// No system registry here: the program's store is a file.
std::unique_ptr<TRegistryBackend> CreateWin32Registry() { return nullptr; }

}  // namespace zandrel
