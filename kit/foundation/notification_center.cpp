#include "kit/foundation/notification_center.h"

#include <algorithm>

#include "kit/foundation/shared_instance.h"

namespace kit {

// Never destroyed: objects held by other statics (the application's screens) remove their
// observers when they go, which may be after static destruction has begun. Not reset between
// tests: observers belong to the objects that added them, and those remove them as they go.
NotificationCenter& NotificationCenter::defaultCenter() {
    static constexpr SharedInstance<NotificationCenter> shared{
        [] { return std::make_shared<NotificationCenter>(); },
        &SharedInstance<NotificationCenter>::keep};
    return *shared.get();
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object,
                                                          Handler handler) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    observer->token = nextToken_++;
    entries_.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& e) { return e->token == token; });
    if (it == entries_.end()) return;
    (*it)->removed = true;
    entries_.erase(it);
}

void NotificationCenter::removeAllObservers() {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // Deliver to the observers registered when the post began; an observer removed meanwhile
    // (by an earlier handler) is skipped. Handlers run without the lock, so they may add and
    // remove observers and post again.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (!e->name.empty() && e->name != notification.name) continue;
            if (e->object && e->object != notification.object) continue;
            targets.push_back(e);
        }
    }
    for (const auto& e : targets) {
        if (e->removed) continue;
        if (e->handler) e->handler(notification);
    }
}

}  // namespace kit
