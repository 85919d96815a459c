// Program modules: parts of the program kept in shared objects of their own and loaded the first
// time they are needed, so that starting the program does not pay for libraries that a run may
// never use (the window toolkit, the web engine, the sound mixer).
//
// Module NAME is the file "libpartygame-NAME.so" in the modules folder: the folder of the file that
// holds this code (the program's kit library, or a test program that links kit in), else the build
// tree's top folder (for the build tree's test programs), unless a test sets another folder. A module is loaded once and stays loaded; it hands out what it offers through one
// entry function with C linkage that takes nothing and returns a pointer.
//
// Any thread; loading is serialised.
#pragma once

#include <string>

#include "kit/foundation/error.h"

namespace kit {

inline constexpr const char* kModuleErrorDomain = "kit.module";

enum ModuleErrorCode : long {
    kModuleErrorNotLoaded = 1,  // the file is missing or could not be loaded (its libraries)
    kModuleErrorNoEntry = 2,    // loaded, but without the entry function
};

// The address of the module's entry function, or null with `error` set (when given) to what went
// wrong: the module's path and the loader's own message are in the description. A failed load is
// tried again on the next call.
void* moduleEntryFunction(const std::string& name, const std::string& entry,
                          OptError* error = nullptr);

// The entry function's result, or null as above. `Entry` is what the entry function returns a
// pointer to; the function is called through its own type, `Entry* ()`.
template <class Entry>
Entry* moduleEntryAs(const std::string& name, const std::string& entry,
                     OptError* error = nullptr) {
    void* function = moduleEntryFunction(name, entry, error);
    return function ? reinterpret_cast<Entry* (*)()>(function)() : nullptr;
}

std::string modulePath(const std::string& name);
std::string modulesDir();
// Empty: back to the folder of this code.
void setModulesDirForTesting(std::string dir);

}  // namespace kit
