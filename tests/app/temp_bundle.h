// A bundle folder of the test's own: property lists written into a folder of the temporary app
// home, made the main bundle until the object goes away.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "kit/foundation/app_home.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/property_list.h"
#include "kit/foundation/value.h"

namespace pgtest {

class TempBundle {
  public:
    // `plists`: resource name (without ".plist") -> content.
    TempBundle(const std::string& dir, const std::map<std::string, kit::Value>& plists) {
        if (const char* old = ::getenv("PARTYGAME_RESOURCES")) saved_ = old;
        kit::makeDirectories(dir);
        for (const auto& [name, value] : plists) {
            kit::writePropertyList(dir + "/" + name + ".plist", value, kit::PlistFormat::Xml);
        }
        ::setenv("PARTYGAME_RESOURCES", dir.c_str(), 1);
        kit::Bundle::resetForTesting();
    }
    ~TempBundle() {
        if (saved_) {
            ::setenv("PARTYGAME_RESOURCES", saved_->c_str(), 1);
        } else {
            ::unsetenv("PARTYGAME_RESOURCES");
        }
        kit::Bundle::resetForTesting();
    }
    TempBundle(const TempBundle&) = delete;
    TempBundle& operator=(const TempBundle&) = delete;

  private:
    std::optional<std::string> saved_;
};

inline kit::Value infoPlist(const std::string& version) {
    return kit::Value::Dictionary{{"CFBundleIdentifier", "org.partygame.app"},
                                  {"CFBundleShortVersionString", version}};
}

}  // namespace pgtest
