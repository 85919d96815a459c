#include "net/Requestor.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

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
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    char address[32];
    std::snprintf(address, sizeof address, "%p", dynamic_cast<const void*>(this));
    return "<" + name + ": " + address + ">";
}

void Requestor::registerCallback(std::string selector, std::size_t numberOfArguments,
                                 Handler handler) {
    callbacks_[std::move(selector)] = Entry{numberOfArguments, std::move(handler)};
}
