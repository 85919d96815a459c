// The app's bundle: the read-only resources folder with Info.plist, configuration property lists,
// images and sounds; and the build settings kept in it.
//
// The folder is, in order: the environment variable PARTYGAME_RESOURCES; <program dir>/resources;
// <program dir>/../share/partygame/resources (installed); the source tree's resources/ (build
// tree).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/property_list.h"
#include "kit/foundation/value.h"

namespace kit {

class Bundle {
  public:
    static Bundle& main();

    const std::string& resourcesDir() const;
    // "name" + "." + type (type may be empty when the name carries it), looked up in the resources
    // folder and then in its sub-folders. None when missing.
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type) const;

    // Info.plist as a dictionary (empty when missing or damaged).
    const Value& infoDictionary() const;
    std::optional<Value> objectForInfoDictionaryKey(const std::string& key) const;
    std::string shortVersionString() const;  // "CFBundleShortVersionString"
    std::string identifier() const;          // "CFBundleIdentifier"

    // Looks for the resources folder again (tests that change PARTYGAME_RESOURCES).
    static void resetForTesting();

  private:
    Bundle();
    std::string resourcesDir_;
    Value info_;
};

// Build settings: text values from resources/BuildSettings.plist. The environment variable
// PARTYGAME_SETTING_<key> overrides a value, and a test override beats both. Missing -> "".
class BuildSettings {
  public:
    static std::string value(const std::string& key);
    static void overrideForTesting(const std::string& key, std::string value);
    static void clearOverridesForTesting();
};

}  // namespace kit
