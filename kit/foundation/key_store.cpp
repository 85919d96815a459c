#include "kit/foundation/key_store.h"

#include "kit/foundation/app_home.h"
#include "kit/foundation/property_list.h"
#include "kit/foundation/value.h"

namespace kit {

namespace {

constexpr mode_t kKeyStoreMode = 0600;

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<KeyStore>& sharedSlot() {
    static std::shared_ptr<KeyStore> s;
    return s;
}

}  // namespace

std::shared_ptr<KeyStore> KeyStore::shared() {
    std::string path = AppHome::privateDir() + "/keystore.plist";
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot || slot->path_ != path) slot = open(path);
    return slot;
}

void KeyStore::resetSharedForTesting() {
    std::lock_guard lock(sharedMutex());
    sharedSlot().reset();
}

std::shared_ptr<KeyStore> KeyStore::open(std::string path) {
    return std::shared_ptr<KeyStore>(new KeyStore(std::move(path)));
}

KeyStore::KeyStore(std::string path) : path_(std::move(path)) {
    // A missing or damaged file is an empty store.
    auto loaded = loadPropertyList(path_);
    if (!loaded || !loaded->isDictionary()) return;
    for (const auto& [name, v] : loaded->asDictionary()) {
        if (v.isData()) {
            const auto& d = v.asData();
            items_[name] = std::string(d.begin(), d.end());
        } else if (v.isString()) {
            items_[name] = v.asString();
        }
    }
}

std::optional<std::string> KeyStore::get(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(name);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool KeyStore::set(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    auto items = items_;
    items[name] = value;
    if (!write(items)) return false;
    items_ = std::move(items);
    return true;
}

bool KeyStore::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!items_.count(name)) return true;
    auto items = items_;
    items.erase(name);
    if (!write(items)) return false;
    items_ = std::move(items);
    return true;
}

bool KeyStore::write(const std::map<std::string, std::string>& items) {
    Value::Dictionary d;
    for (const auto& [name, value] : items) d[name] = Value::data(value);
    return writePropertyList(path_, Value(std::move(d)), PlistFormat::Binary, kKeyStoreMode);
}

}  // namespace kit
