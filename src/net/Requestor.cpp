#include "net/Requestor.h"

#include <cstdio>

#include "kit/foundation/log.h"
#include "ui/AdditionClassName.h"

std::optional<Requestor::MethodSignature> Requestor::methodSignatureForSelector(
    const std::string& selector) const {
    auto it = callbacks_.find(selector);
    if (it == callbacks_.end()) return std::nullopt;
    return MethodSignature{it->second.numberOfArguments};
}

bool Requestor::performCallback(const std::string& selector, const CallbackArguments& arguments) {
    auto it = callbacks_.find(selector);
    if (it == callbacks_.end() || !it->second.handler) return false;
    // A copy, so that a handler that registers call-backs again cannot pull its own function
    // away while it runs.
    Handler handler = it->second.handler;
    handler(*this, arguments);
    return true;
}

std::string Requestor::description() const {
    const std::string name = classNameOfObject(*this);
    char address[32];
    std::snprintf(address, sizeof address, "%p", dynamic_cast<const void*>(this));
    return "<" + name + ": " + address + ">";
}

void Requestor::registerCallback(std::string selector, std::size_t numberOfArguments,
                                 Handler handler) {
    callbacks_[std::move(selector)] = Entry{numberOfArguments, std::move(handler)};
}

void Requestor::reportMismatchedValue(const std::string& selector, std::size_t index,
                                      const std::type_info& expected,
                                      const std::type_info& delivered) {
    // Arguments are counted as the call-back shows them: the operation, the error, the results.
    kit::logLine("callback " + selector + " takes " + classNameOf(expected) + " as argument " +
                 std::to_string(index + 3) + " but the operation delivered " +
                 classNameOf(delivered) + "; it gets nil");
}
