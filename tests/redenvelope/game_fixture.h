// Fixture of the red-envelope tests: the app launched to its home menu on virtual time, a scripted
// random source (every draw 0 unless a test scripts others: column 1, no bomb), and helpers that
// open the menu and a game the way a player does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_fixture.h"
#include "app/JGPChooseViewController.h"
#include "kit/foundation/random.h"
#include "kit/ui/navigation_controller.h"
#include "redenvelope/JGPPlayGameViewController.h"
#include "redenvelope/JGPRedEnvelopeViewController.h"

namespace retest {

class GameFixture : public apptest::AppFixture {
  protected:
    void SetUp() override {
        apptest::AppFixture::SetUp();
        drawDice({});
    }

    // The next spawns draw these (column, roll) pairs, then start over.
    void drawDice(const std::vector<std::pair<int, int>>& spawns) {
        std::vector<uint32_t> values;
        for (const auto& [column, roll] : spawns) {
            values.push_back(static_cast<uint32_t>(column - 1));
            values.push_back(static_cast<uint32_t>(roll - 1));
        }
        kit::setRandomSourceForTesting(std::make_shared<kit::ScriptedRandomSource>(values));
    }

    // The red-envelope menu, entered from the home menu.
    std::shared_ptr<JGPRedEnvelopeViewController> openMenu() {
        delegate_ = launchToHomeMenu();
        auto home = delegate_->nav()->viewControllers().front();
        std::static_pointer_cast<JGPChooseViewController>(home)->redEnvelope(nullptr);
        settle();
        return std::dynamic_pointer_cast<JGPRedEnvelopeViewController>(top());
    }

    // A game screen opened from the menu, set up and showing its start overlay.
    std::shared_ptr<JGPPlayGameViewController> openGame(bool singlePlay) {
        auto menu = openMenu();
        if (singlePlay) {
            menu->singleGame(nullptr);
        } else {
            menu->doubleGame(nullptr);
        }
        settle();
        return std::dynamic_pointer_cast<JGPPlayGameViewController>(top());
    }

    kit::ViewControllerPtr top() const { return delegate_->nav()->topViewController(); }

    static kit::Rect screen() { return kit::Screen::main().bounds(); }

    std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace retest
