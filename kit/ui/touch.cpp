/*
 * Turns a touch's stored window coordinates into the coordinates of a given view; with no view,
 * they come back unchanged.
 */
#include "kit/ui/touch.h"

#include "kit/ui/view.h"

namespace kit {

Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFrom(locationInWindow, nullptr) : locationInWindow;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previousLocationInWindow, nullptr)
                : previousLocationInWindow;
}

}  // namespace kit
