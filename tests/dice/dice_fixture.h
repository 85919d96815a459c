// Fixture of the dice-cup tests: a temporary app home on virtual time, a fresh application with a
// visible window on a chosen screen, the sound setting on and the sounds and vibrations recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppConfigurationManager.h"
#include "dice/JGPBgmPlayer.h"
#include "kit/foundation/bundle.h"
#include "kit/media/recording_audio_backend.h"
#include "kit/media/system_sound.h"
#include "kit/ui/application.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"
#include "support/app_home.h"

namespace dicetest {

class DiceFixture : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        pgtest::AppHomeTest::SetUp();
        kit::Application::shared().reset();
        useScreen({375, 667}, 2);
        kit::resetSharedInstances();
        kit::setAudioBackendForTesting(audio);
        kit::resetPlayedSystemSounds();
        settings()->saveSoundState(true);
    }

    void TearDown() override {
        window.reset();
        kit::Application::shared().reset();
        kit::resetSharedInstances();
        kit::setAudioBackendForTesting(nullptr);
        kit::resetPlayedSystemSounds();
        useScreen({320, 568}, 2);
        pgtest::AppHomeTest::TearDown();
    }

    void settle() { clock().settle(); }

    static void useScreen(kit::Size size, double scale) {
        kit::Screen::main().configure(size, scale, kit::UserInterfaceIdiom::Phone);
    }

    static std::shared_ptr<AppConfigurationManager> settings() {
        return AppConfigurationManager::sharedInstance();
    }

    // A visible key window of the screen's size (made on first use) holding `view`.
    void showInWindow(const kit::ViewPtr& view) {
        if (!window) {
            window = kit::Window::make();
            window->makeKeyAndVisible();
        }
        window->addSubview(view);
    }

    // One finger (touch id 1 unless given) at window points.
    static void touch(kit::TouchPhase phase, kit::Point p, int64_t id = 1) {
        kit::Application::shared().handleTouch(id, phase, p);
    }
    // A stroke through the points (window coordinates): down at the first, a move to each other,
    // and a lift at the last.
    static void stroke(const std::vector<kit::Point>& points, int64_t id = 1) {
        touch(kit::TouchPhase::Began, points.front(), id);
        for (size_t i = 1; i < points.size(); ++i) touch(kit::TouchPhase::Moved, points[i], id);
        touch(kit::TouchPhase::Ended, points.back(), id);
    }

    // The bundle path of a sound, as the recorded events name it.
    static std::string sound(const std::string& name) {
        return kit::Bundle::main().pathForResource(name, "").value_or(name);
    }

    std::shared_ptr<kit::RecordingAudioBackend> audio =
        std::make_shared<kit::RecordingAudioBackend>();
    kit::WindowPtr window;
};

}  // namespace dicetest
