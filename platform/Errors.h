#pragma once
// The platform's error classes. Every error carries a message; the classes say what kind of failure it is,
// so callers can catch one kind (a conversion error, say) and let the rest pass on.
#include <exception>
#include <string>

namespace zandrel {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

#define ZANDREL_ERROR_CLASS(Name, Base) \
    class Name : public Base {          \
    public:                             \
        using Base::Base;               \
    }

ZANDREL_ERROR_CLASS(EInvalidGraphic, Exception);
ZANDREL_ERROR_CLASS(EInvalidGraphicOperation, Exception);
ZANDREL_ERROR_CLASS(EConvertError, Exception);
ZANDREL_ERROR_CLASS(EOutOfMemory, Exception);
ZANDREL_ERROR_CLASS(EOutOfResources, Exception);
ZANDREL_ERROR_CLASS(EListError, Exception);
ZANDREL_ERROR_CLASS(EStreamError, Exception);
ZANDREL_ERROR_CLASS(EReadError, EStreamError);
ZANDREL_ERROR_CLASS(EWriteError, EStreamError);
ZANDREL_ERROR_CLASS(EFOpenError, EStreamError);
ZANDREL_ERROR_CLASS(EFCreateError, EStreamError);
ZANDREL_ERROR_CLASS(ERegistryException, Exception);
// A silent abort: stops an operation without an error box.
ZANDREL_ERROR_CLASS(EAbort, Exception);

#undef ZANDREL_ERROR_CLASS

// printf-style formatting for the message templates ("Failed to create key %s").
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// "Cannot assign a %s to a %s"; a missing source is named "nil".
[[noreturn]] void RaiseAssignError(const char* sourceClass, const char* destClass);

// Raised when a size computed from outside data cannot be held.
[[noreturn]] void RaiseOutOfMemory();

}  // namespace zandrel
