// Touches: one finger (or the pointer) on the screen, from the moment it comes down until it is
// lifted or the touch is cancelled. Each touch has an id that its host gives it and keeps for its
// whole life, so several touches can be under way at once.
//
// A touch is handed to responders and gesture recognisers as a value: a picture of the touch at
// one event. Its locations are kept in the coordinates of its window.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/graphics/geometry.h"

namespace kit {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int64_t id = 0;
    TouchPhase phase = TouchPhase::Began;
    // Clock time (kit::Clock::current().now()) of the event.
    double timestamp = 0;
    // Taps in quick succession at about the same place: 1 for a single tap.
    int tapCount = 1;
    // Where the touch is and was at the event before, in its window's coordinates.
    Point locationInWindow;
    Point previousLocationInWindow;
    // The view the touch began on (its hit-test view) and that view's window.
    std::weak_ptr<View> view;
    std::weak_ptr<Window> window;

    // The location in the coordinates of `view`; in the window's coordinates for null.
    Point locationInView(const View* view) const;
    Point locationInView(const std::shared_ptr<View>& v) const { return locationInView(v.get()); }
    Point previousLocationInView(const View* view) const;
    Point previousLocationInView(const std::shared_ptr<View>& v) const {
        return previousLocationInView(v.get());
    }
};

}  // namespace kit
