// The red-envelope game's menu, pushed by the home menu: a one-player game, a two-player game, a
// back button and the settings panel's red-envelope variant (envelope speed and game time). Both
// games are the game screen (JGPPlayGameViewController), told by singlePlay which one it is; each
// button pushes a new one, so a game reads the settings as they stand when it opens.
//
// Its layout and its two game buttons come from the nib "JGPRedEnvelopeViewController"; the menu
// puts its title image and its back and settings buttons into the navigation bar.
//
// Main thread only.
#pragma once

#include <memory>

#include "app/JGPBaseViewController.h"
#include "dice/JGPSettingViewController.h"
#include "kit/ui/button.h"

class JGPRedEnvelopeViewController : public JGPBaseViewController {
  public:
    static constexpr const char* kNibName = "JGPRedEnvelopeViewController";
    static constexpr double kBarButtonSize = 50;

    static std::shared_ptr<JGPRedEnvelopeViewController> make();
    explicit JGPRedEnvelopeViewController(kit::MakeKey key);
    ~JGPRedEnvelopeViewController() override;

    // The base screen's set-up, then the title image and the back and settings buttons.
    void viewDidLoad() override;

    // Pops the menu, not animated.
    void actionBack(kit::Control* sender);
    // Opens the settings panel (its red-envelope variant).
    void redEnvelopeSetting(kit::Control* sender);
    // Push a new game screen for one or two players, not animated.
    void singleGame(kit::Control* sender);
    void doubleGame(kit::Control* sender);

    // Nib outlets: the two game buttons.
    const kit::ButtonPtr& doubleGameButton() const { return doubleGame_; }
    void setDoubleGameButton(kit::ButtonPtr button) { doubleGame_ = std::move(button); }
    const kit::ButtonPtr& singleGameButton() const { return singleGame_; }
    void setSingleGameButton(kit::ButtonPtr button) { singleGame_ = std::move(button); }

    // The bar's buttons (made by viewDidLoad).
    const kit::ButtonPtr& backButton() const { return backButton_; }
    const kit::ButtonPtr& settingButton() const { return settingButton_; }

    // The settings panel opened last (kept, dismissed, until the next opening).
    const std::shared_ptr<JGPSettingViewController>& settingViewController() const {
        return settingViewController_;
    }

  private:
    void pushGame(bool singlePlay);
    kit::ButtonPtr makeBarButton(const char* image,
                                 void (JGPRedEnvelopeViewController::*action)(kit::Control*));

    kit::ButtonPtr doubleGame_;
    kit::ButtonPtr singleGame_;
    kit::ButtonPtr backButton_;
    kit::ButtonPtr settingButton_;
    std::shared_ptr<JGPSettingViewController> settingViewController_;
};

// Registers the nib "JGPRedEnvelopeViewController" (once; later calls do nothing).
void registerJGPRedEnvelopeViewControllerNib();
