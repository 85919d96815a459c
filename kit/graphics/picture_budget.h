// A budget for the memory that decoded pictures from outside (downloads) take in all. A picture
// decoded against a budget takes its share (its pixels' bytes) before its pixels are made, and
// holds it for as long as the image lives; the shares never add up to more than the limit.
//
// When a share does not fit, the budget asks its relievers (caches that keep pictures in case
// they are wanted again) to let go of their oldest pictures, one at a time, until it fits; when
// they have nothing more to let go of, the share is refused and the picture is not decoded. A
// picture that still shows somewhere keeps its share after a cache lets go of it.
//
// Any thread. Shares and relievers may outlive the budget.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kit {

class PictureBudget {
  public:
    // The budget of the program's downloaded pictures: 64 MB.
    static PictureBudget& shared();

    explicit PictureBudget(std::size_t limitBytes);
    ~PictureBudget();
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    std::size_t limit() const;
    // The bytes of the shares held now.
    std::size_t used() const;

    // A share of `bytes`, given back when the last holder lets go of it; null when it does not
    // fit even after the relievers have let go of all they could.
    std::shared_ptr<const void> take(std::size_t bytes);

    // Lets go of the reliever's oldest picture and answers true, or answers false when it holds
    // none. Never called while the budget is locked, so it may let pictures go at once.
    using Reliever = std::function<bool()>;
    // The reliever is asked until the returned handle is let go of (which waits for a call under
    // way to end, so a reliever never lets go of its own handle).
    [[nodiscard]] std::shared_ptr<void> addReliever(Reliever reliever);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace kit
