// The responder chain: objects that receive touches and motion events and may become the first
// responder. Views and view controllers are responders; a view's next responder is the controller
// whose view it is (when there is one), else its superview; a window's is the application.
//
// The default event methods pass the event on to the next responder, so an event nobody handles
// travels up the chain and is dropped at its end.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "kit/foundation/make.h"
#include "kit/ui/touch.h"

namespace kit {

// The kind of a motion event.
enum class EventSubtype { None = 0, MotionShake = 1 };

class Responder : public std::enable_shared_from_this<Responder> {
  public:
    explicit Responder(MakeKey) {}
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // The next object of the chain; null at its end.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // ---- First responder ----
    virtual bool canBecomeFirstResponder() const { return false; }
    // Becomes the first responder when it can and the current one (if another) resigns; answers
    // whether this is the first responder afterwards.
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    // Stops being the first responder (true when it was not one).
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The current first responder, or null.
    static std::shared_ptr<Responder> firstResponder();
    // Forgets the first responder without asking it (the application's reset).
    static void clearFirstResponder();

    // ---- Touches (see kit/ui/touch.h); by default passed to the next responder ----
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);

    // ---- Motion events (the shake); by default passed to the next responder ----
    virtual void motionBegan(EventSubtype motion);
    virtual void motionEnded(EventSubtype motion);
    virtual void motionCancelled(EventSubtype motion);

    // This object as its own class (it must be one).
    template <class T>
    std::shared_ptr<T> sharedAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    template <class T>
    std::shared_ptr<const T> sharedAs() const {
        return std::static_pointer_cast<const T>(shared_from_this());
    }
};

using ResponderPtr = std::shared_ptr<Responder>;

}  // namespace kit
