// In-process notifications: observers register for a name (and optionally one sender) and are
// called synchronously, in the order they registered, on the thread that posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/foundation/value.h"

namespace kit {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by address only
    Value userInfo;
};

class NotificationCenter {
  public:
    using Token = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `name` empty = every name; `object` null = any sender. Returns a token for removeObserver
    // (never 0).
    Token addObserver(std::string name, const void* object, Handler handler);
    // Safe at any time, also from inside a delivery: a removed observer gets no further calls.
    void removeObserver(Token token);
    void removeAllObservers();

    void post(const std::string& name, const void* object = nullptr, Value userInfo = {});
    void post(const Notification& notification);

  private:
    struct Observer {
        Token token;
        std::string name;
        const void* object;
        Handler handler;
        std::atomic<bool> removed{false};
    };
    std::vector<std::shared_ptr<Observer>> entries_;
    std::mutex mutex_;
    Token nextToken_ = 1;
};

}  // namespace kit
