// One throw drawn as die faces on the cup's floor: the floor picture "bottom_bg_monkey" over the
// whole view and one large face ("touzi_big_<point>") per die, in a fixed pattern for the number of
// dice. The pattern and the faces' size depend on the layout class: compact on screens 480 or 568
// points tall, regular on every other. Position follows list order, not value.
//
// The cup renders the view into a picture; the view is never shown itself, so the layout is whole
// when diceView returns. A list of more than six dice shows the first six; an empty list shows the
// floor alone.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "dice/JGPDice.h"
#include "kit/ui/view.h"

class JGPDiceView : public kit::View {
  public:
    static constexpr const char* kFloorImage = "bottom_bg_monkey";
    static constexpr size_t kMaxDice = 6;

    static std::shared_ptr<JGPDiceView> make(const kit::Rect& frame = {}) {
        return kit::make<JGPDiceView>(frame);
    }
    explicit JGPDiceView(kit::MakeKey key, const kit::Rect& frame = {}) : kit::View(key, frame) {}

    // Whether the die-face layout is the compact one for the main screen.
    static bool isCompactScreen();
    // The frame of die `index` (0-based) of a throw of `count` dice (1 to 6) in a view of `size`.
    static kit::Rect faceFrame(size_t count, size_t index, kit::Size size, bool compact);

    // Replaces what the view shows by the floor and the faces of `dice`.
    void diceView(const std::vector<std::shared_ptr<JGPDice>>& dice);
};
