#include "kit/graphics/picture_budget.h"

#include <atomic>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "kit/foundation/shared_instance.h"

namespace kit {

struct PictureBudget::State {
    std::mutex mutex;
    std::size_t limit;
    std::size_t used = 0;
    // A reliever, emptied when its handle goes (and then forgotten at the next look). The budget's
    // lock is never held while an entry's is taken, as a reliever's call takes the budget's when
    // it lets pictures go.
    struct Entry {
        std::mutex mutex;  // held while it runs, so that it is not emptied meanwhile
        Reliever relieve;
        std::atomic<bool> gone{false};

        bool call() {
            std::lock_guard lock(mutex);
            return relieve && relieve();
        }
        void empty() {
            std::lock_guard lock(mutex);
            relieve = nullptr;
            gone = true;
        }
    };
    std::list<std::shared_ptr<Entry>> relievers;  // oldest first

    explicit State(std::size_t limitBytes) : limit(limitBytes) {}

    // Takes `bytes` when they fit now.
    bool tryTake(std::size_t bytes) {
        std::lock_guard lock(mutex);
        if (bytes > limit - used) return false;
        used += bytes;
        return true;
    }

    void giveBack(std::size_t bytes) {
        std::lock_guard lock(mutex);
        used -= bytes;
    }

    std::vector<std::shared_ptr<Entry>> currentRelievers() {
        std::lock_guard lock(mutex);
        relievers.remove_if([](const auto& entry) { return entry->gone.load(); });
        return {relievers.begin(), relievers.end()};
    }
};

namespace {

// What a share's holders hold: its bytes go back when the last of them lets go.
class Share {
  public:
    Share(std::shared_ptr<PictureBudget::State> state, std::size_t bytes)
        : state_(std::move(state)), bytes_(bytes) {}
    ~Share() { state_->giveBack(bytes_); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

  private:
    std::shared_ptr<PictureBudget::State> state_;
    std::size_t bytes_;
};

}  // namespace

PictureBudget& PictureBudget::shared() {
    static constexpr SharedInstance<PictureBudget> shared{
        [] { return std::make_shared<PictureBudget>(std::size_t(64) << 20); },
        &SharedInstance<PictureBudget>::keep};
    return *shared.get();
}

PictureBudget::PictureBudget(std::size_t limitBytes)
    : state_(std::make_shared<State>(limitBytes)) {}

PictureBudget::~PictureBudget() = default;

std::size_t PictureBudget::limit() const {
    return state_->limit;
}

std::size_t PictureBudget::used() const {
    std::lock_guard lock(state_->mutex);
    return state_->used;
}

std::shared_ptr<const void> PictureBudget::take(std::size_t bytes) {
    if (bytes > state_->limit) return nullptr;
    for (;;) {
        if (state_->tryTake(bytes)) return std::make_shared<const Share>(state_, bytes);
        // Each reliever in turn lets go of its oldest picture, until the share fits or none has
        // anything left.
        bool relieved = false;
        for (const auto& reliever : state_->currentRelievers()) {
            while (reliever->call()) {
                relieved = true;
                if (state_->tryTake(bytes)) return std::make_shared<const Share>(state_, bytes);
            }
        }
        if (!relieved) return nullptr;
    }
}

std::shared_ptr<void> PictureBudget::addReliever(Reliever reliever) {
    auto entry = std::make_shared<State::Entry>();
    entry->relieve = std::move(reliever);
    {
        std::lock_guard lock(state_->mutex);
        state_->relievers.push_back(entry);
    }
    // Letting go of the handle empties the entry (once a call under way has ended).
    return std::shared_ptr<void>(nullptr, [entry](void*) { entry->empty(); });
}

}  // namespace kit
