// The class name of an app type as written in the source ("JGPChooseViewController"), for the
// places that name things after a class: nibs and cell identifiers, and page-view names.
#pragma once

#include <string>
#include <typeinfo>

// The readable name of a type (demangled); the raw name when it cannot be demangled.
std::string classNameOf(const std::type_info& type);

template <class T>
std::string classNameOf() {
    return classNameOf(typeid(T));
}

// The dynamic class of an object.
template <class T>
std::string classNameOfObject(const T& object) {
    return classNameOf(typeid(object));
}
