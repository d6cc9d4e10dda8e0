/*
 * Fails an assignment, passing a null source class name when source is null.
 */
#include "platform/Types.h"

#include "platform/Errors.h"

namespace zandrel {

void TPersistent::RaiseAssignErrorFor(const TPersistent* source) const {
    RaiseAssignError(source ? source->ClassName() : nullptr, ClassName());
}

}  // namespace zandrel
