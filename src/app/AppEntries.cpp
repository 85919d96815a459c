/*
 * Holds the single process-wide entry table as a function-local static, and turns an empty maker
 * into a null screen plus a console line naming the entry.
 */
#include "app/AppEntries.h"

#include <string>

#include "kit/foundation/log.h"

AppEntries& AppEntries::shared() {
    static AppEntries entries;
    return entries;
}

std::shared_ptr<kit::ViewController> AppEntries::make(const ScreenMaker& maker, const char* entry) {
    if (maker) return maker();
    reportMissing(entry);
    return nullptr;
}

void AppEntries::reportMissing(const char* entry) {
    kit::logLine(std::string("no ") + entry + " is connected: nothing opens");
}
