// The key store: small secrets by name, in a file of the app home's private folder (mode 0600,
// written atomically). Values are never logged.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kit {

class KeyStore {
  public:
    // The store over the current app home (re-opened when the app home changes).
    static std::shared_ptr<KeyStore> shared();
    static void resetSharedForTesting();
    static std::shared_ptr<KeyStore> open(std::string path);

    std::optional<std::string> get(const std::string& name) const;
    // Written to disk before returning; false when the file could not be written (the value is
    // then not stored).
    bool set(const std::string& name, const std::string& value);
    bool remove(const std::string& name);

    const std::string& path() const { return path_; }

  private:
    explicit KeyStore(std::string path);
    bool write(const std::map<std::string, std::string>& items);

    std::string path_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> items_;
};

}  // namespace kit
