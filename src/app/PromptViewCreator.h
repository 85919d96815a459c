// Toasts: short messages over whatever is on screen, in a dark translucent box with rounded corners
// and white text that stays for a moment and then fades away.
//
// The maker keeps no state: each call builds its own box on the app window and schedules its own
// one-shot timer, so toasts shown in quick succession overlap rather than queue. An empty message
// shows nothing.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

namespace kit {
class Timer;
class View;
}  // namespace kit

class PromptViewCreator {
  public:
    // How long each kind of toast stays before it fades, and how long the fade takes (seconds).
    static constexpr double kStandardShownFor = 1.0;
    static constexpr double kLowShownFor = 1.4;
    static constexpr double kFadeDuration = 0.4;
    // How far below the window's centre the low toast sits (points).
    static constexpr double kLowOffset = 130;

    static std::shared_ptr<PromptViewCreator> sharedInstance();

    // The standard toast: centred on the window, shown for 1.0 s.
    void showPromptViewWithMessage(const std::string& message);
    void showLittlePromptViewWithMessage(const std::string& message);
    // The low toast: 130 points below the centre, its box scaled to the screen, shown for 1.4 s.
    void showLittleLittlePromptViewWithMessage(const std::string& message);

    // The timers' action: fades out and removes the box the timer carries.
    void hideAndRemove(kit::Timer& timer, const std::shared_ptr<kit::View>& box);
};
