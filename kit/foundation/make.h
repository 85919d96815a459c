// Objects that live in std::shared_ptr and hand themselves out (shared_from_this: views, layers,
// controllers, gesture recognisers, operations) are made only by `kit::make<T>(args...)`.
//
// Their constructors take a `MakeKey` first, which only `make` can create, and a subclass passes
// the key it was given on to its base:
//
//     class Badge : public kit::View {
//       public:
//         Badge(kit::MakeKey key, const kit::Rect& frame) : kit::View(key, frame) {}
//     };
//     auto badge = kit::make<Badge>(kit::Rect{0, 0, 20, 20});
//
// (`using kit::View::View;` inherits the keyed constructors as they are.) So a view made on the
// stack, with `new` or with std::make_shared does not compile, where it would otherwise fail at run
// time the first time it asked for itself. The object keeps its own class: `make` adds no wrapper
// type, so typeid names (nibs, page names) stay the class's.
#pragma once

#include <memory>
#include <utility>

namespace kit {

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args);

// The key of a keyed constructor. Copyable, so that a constructor can pass it on; made only by
// `make`.
class MakeKey {
  private:
    explicit MakeKey() = default;

    template <class T, class... Args>
    friend std::shared_ptr<T> make(Args&&... args);
};

// Makes a T in a shared pointer, giving its constructor the key and then `args`.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(MakeKey(), std::forward<Args>(args)...);
}

}  // namespace kit
