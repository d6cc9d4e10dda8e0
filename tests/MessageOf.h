#pragma once
// The message of the error an action raises, for comparing errors by their exact text. An action that
// raises nothing gives "(nothing raised)"; an error of another type leaves the test as a failure.
#include <string>
#include <utility>

#include "platform/Errors.h"

namespace zandrel {

template <class E = Exception, class F>
std::string MessageOf(F&& action) {
    try {
        std::forward<F>(action)();
    } catch (const E& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

}  // namespace zandrel
