#include "dice/DiceEntries.h"

#include <memory>

#include "app/AppEntries.h"
#include "dice/JGPMainPageViewController.h"
#include "dice/JGPSettingViewController.h"

void connectDiceEntries() {
    AppEntries& entries = AppEntries::shared();
    entries.diceGame = [] { return JGPMainPageViewController::make(); };
    entries.homeMenuSettingPanel = [](kit::ViewController& presenter,
                                      const std::shared_ptr<kit::ViewController>& previous) {
        return JGPSettingViewController::presentFrom(
            presenter, std::dynamic_pointer_cast<JGPSettingViewController>(previous),
            JGPSettingTypeChoose);
    };
}
