/*
 * Keeps one first responder for the whole process as a weak pointer in a function-local static, so
 * a destroyed responder stops being first without resigning. Becoming first asks the current
 * holder to resign before taking the slot. Each default event method forwards to nextResponder, so
 * an event climbs the chain until some responder overrides that method or the chain ends.
 */
#include "kit/ui/responder.h"

namespace kit {

namespace {
std::weak_ptr<Responder>& firstResponderSlot() {
    // Weak, so the slot never keeps a responder alive; lock() gives null once that responder is
    // gone.
    static std::weak_ptr<Responder> slot;
    return slot;
}
}  // namespace

Responder::~Responder() = default;

bool Responder::becomeFirstResponder() {
    ResponderPtr current = firstResponder();
    // Already first: succeed without asking anyone to resign.
    if (current.get() == this) return true;
    if (!canBecomeFirstResponder()) return false;
    // A holder that refuses to resign keeps the slot, and this call fails.
    if (current && !current->resignFirstResponder()) return false;
    // weak_from_this is empty when no shared_ptr owns this object, and the slot then reads back as
    // null.
    firstResponderSlot() = weak_from_this();
    return true;
}

bool Responder::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    firstResponderSlot().reset();
    return true;
}

bool Responder::isFirstResponder() const {
    return firstResponder().get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder() {
    return firstResponderSlot().lock();
}

void Responder::clearFirstResponder() {
    firstResponderSlot().reset();
}

void Responder::touchesBegan(const std::vector<Touch>& touches) {
    if (ResponderPtr next = nextResponder()) next->touchesBegan(touches);
}
void Responder::touchesMoved(const std::vector<Touch>& touches) {
    if (ResponderPtr next = nextResponder()) next->touchesMoved(touches);
}
void Responder::touchesEnded(const std::vector<Touch>& touches) {
    if (ResponderPtr next = nextResponder()) next->touchesEnded(touches);
}
void Responder::touchesCancelled(const std::vector<Touch>& touches) {
    if (ResponderPtr next = nextResponder()) next->touchesCancelled(touches);
}

void Responder::motionBegan(EventSubtype motion) {
    if (ResponderPtr next = nextResponder()) next->motionBegan(motion);
}
void Responder::motionEnded(EventSubtype motion) {
    if (ResponderPtr next = nextResponder()) next->motionEnded(motion);
}
void Responder::motionCancelled(EventSubtype motion) {
    if (ResponderPtr next = nextResponder()) next->motionCancelled(motion);
}

}  // namespace kit
