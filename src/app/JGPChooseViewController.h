// The home menu: the navigation root once start-up has handed over. It leads to the dice game, the
// red-envelope menu and the dinner-party list, and opens the settings panel from a button at the
// right of the navigation bar; the features make those screens (app/AppEntries.h).
//
// Its layout and its three entry buttons come from the nib "JGPChooseViewController"; the menu
// adds the settings button and the dice button's pressed image.
//
// Main thread only.
#pragma once

#include <memory>

#include "app/JGPBaseViewController.h"
#include "kit/ui/button.h"

class JGPChooseViewController : public JGPBaseViewController {
  public:
    static constexpr double kSettingButtonSize = 50;

    explicit JGPChooseViewController(kit::MakeKey key);
    ~JGPChooseViewController() override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

    // The settings panel (the home-menu variant).
    void showSetting(kit::Control* sender);
    // The three entries.
    void enterDiceView(kit::Control* sender);
    void redEnvelope(kit::Control* sender);
    void dinnerParty(kit::Control* sender);

    // Nib outlet: the dice game's entry button.
    const kit::ButtonPtr& diceButton() const { return diceButton_; }
    void setDiceButton(kit::ButtonPtr button) { diceButton_ = std::move(button); }

    // The settings button in the navigation bar (made by viewDidLoad).
    const kit::ButtonPtr& settingButton() const { return settingButton_; }

    // The settings panel last presented by the menu; kept until the next opening replaces it.
    const std::shared_ptr<kit::ViewController>& settingViewController() const {
        return settingViewController_;
    }

  private:
    void push(const std::shared_ptr<kit::ViewController>& screen, bool animated);

    kit::ButtonPtr diceButton_;
    kit::ButtonPtr settingButton_;
    std::shared_ptr<kit::ViewController> settingViewController_;
};

// Registers the nib "JGPChooseViewController" (once; later calls do nothing).
void registerJGPChooseViewControllerNib();
