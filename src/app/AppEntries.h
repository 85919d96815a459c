// The features' screens that the core opens: the start-up ad screen that every launch passes
// through first, and the dice game, the red-envelope menu, the dinner-party list and the settings
// panel that the home menu opens.
//
// The core builds none of them and names none of their libraries: each feature library fills its
// own entries (connectLaunchAdEntries(), connectDiceEntries(), connectRedEnvelopeEntries(),
// connectContentEntries()), and the program's main connects every feature before the app
// launches. So the libraries depend one way: the features on the core. An entry left empty opens
// nothing and says so on the console; without a start-up ad screen a launch goes straight on to
// the home menu.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "kit/ui/view_controller.h"

struct AppEntries {
    using ScreenMaker = std::function<std::shared_ptr<kit::ViewController>()>;
    // The start-up ad screen, given the hand-over it calls when it is done (once); `delayed` is
    // whether an ad was shown.
    using StartUpScreenMaker = std::function<std::shared_ptr<kit::ViewController>(
        std::function<void(bool delayed)> handOver)>;
    // Opens the settings panel in its home-menu variant from `presenter`, after dismissing the
    // panel it opened before (`previous`, may be null); answers the new panel, which the presenter
    // keeps until its next opening.
    using SettingPanelOpener = std::function<std::shared_ptr<kit::ViewController>(
        kit::ViewController& presenter, const std::shared_ptr<kit::ViewController>& previous)>;

    StartUpScreenMaker startUpAdScreen;
    ScreenMaker diceGame;
    ScreenMaker redEnvelopeMenu;
    ScreenMaker dinnerPartyList;
    SettingPanelOpener homeMenuSettingPanel;

    // The program's entries (filled at start, kept for the whole process).
    static AppEntries& shared();

    // The screen `maker` makes, or nullptr with a console line naming `entry` when it is empty.
    static std::shared_ptr<kit::ViewController> make(const ScreenMaker& maker, const char* entry);
    // The console line of an empty entry.
    static void reportMissing(const char* entry);
};
