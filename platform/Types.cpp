/*
 * Turns a failed assignment into an error naming both classes.
 */
#include "platform/Types.h"

#include "platform/Errors.h"

void TPersistent::RaiseAssignErrorFor(const TPersistent* source) const {
    RaiseAssignError(source ? source->ClassName() : nullptr, ClassName());
}
