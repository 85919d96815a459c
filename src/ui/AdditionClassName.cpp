/*
 * Demangles a type_info name with the C++ ABI's __cxa_demangle, falling back to the raw name when
 * demangling fails.
 */
#include "ui/AdditionClassName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string classNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !demangled) return type.name();
    return demangled.get();
}
