// Fixture of the dice screens' tests: the app fixture launched to the home menu, sounds recorded,
// with touches at window points and look-ups of what the window shows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/JGPChooseViewController.h"
#include "app/app_fixture.h"
#include "dice/JGPBgmPlayer.h"
#include "dice/JGPDiceRecordManager.h"
#include "kit/foundation/random.h"
#include "kit/media/recording_audio_backend.h"
#include "kit/ui/application.h"
#include "kit/ui/label.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/window.h"

namespace dicetest {

class DiceScreenTest : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        kit::resetSharedInstances();
        kit::setAudioBackendForTesting(audio);
        app_ = launchToHomeMenu();
    }

    void TearDown() override {
        app_.reset();
        kit::Application::shared().reset();
        kit::resetSharedInstances();
        kit::setAudioBackendForTesting(nullptr);
        kit::setRandomSourceForTesting(nullptr);
        AppFixture::TearDown();
    }

    const kit::NavigationControllerPtr& nav() const { return app_->nav(); }
    const kit::WindowPtr& window() const { return app_->window(); }
    std::shared_ptr<JGPChooseViewController> home() const {
        return std::dynamic_pointer_cast<JGPChooseViewController>(nav()->viewControllers().front());
    }

    // A finger down and up at a window point.
    void tapAt(kit::Point point) {
        kit::Application& application = kit::Application::shared();
        application.handleTouch(nextTouch_, kit::TouchPhase::Began, point);
        application.handleTouch(nextTouch_, kit::TouchPhase::Ended, point);
        ++nextTouch_;
        settle();
    }
    // A tap on the middle of a view as the window shows it.
    void tap(const kit::ViewPtr& view) {
        tapAt(view->convertPointTo(view->bounds().center(), nullptr));
    }

    // Every label in the window whose text is `text`.
    std::vector<kit::LabelPtr> labelsWithText(const std::string& text) const {
        std::vector<kit::LabelPtr> found;
        collectLabels(window(), text, found);
        return found;
    }

    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<kit::RecordingAudioBackend> audio =
        std::make_shared<kit::RecordingAudioBackend>();

  private:
    static void collectLabels(const kit::ViewPtr& view, const std::string& text,
                              std::vector<kit::LabelPtr>& found) {
        if (auto label = std::dynamic_pointer_cast<kit::Label>(view);
            label && label->text() == text && !label->isHidden()) {
            found.push_back(label);
        }
        for (const auto& sub : view->subviews()) collectLabels(sub, text, found);
    }

    int64_t nextTouch_ = 1;
};

}  // namespace dicetest
