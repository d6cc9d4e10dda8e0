#pragma once
// The one error class of the GIF code: a message, raised as the platform's invalid-graphic error.
#include "platform/Errors.h"

namespace zandrel {

class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

}  // namespace zandrel
