#include "kit/media/system_sound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SystemSoundTest : public ::testing::Test {
  protected:
    void SetUp() override { kit::resetPlayedSystemSounds(); }
    void TearDown() override {
        kit::setSystemSoundHandler(nullptr);
        kit::resetPlayedSystemSounds();
    }
};

TEST_F(SystemSoundTest, RecordsEverySoundAndHandsItToTheHandlerInstalledAtTheTime) {
    kit::playSystemSound(kit::kSystemSoundVibrate);  // no handler yet: only recorded

    std::vector<int> first, second;
    kit::setSystemSoundHandler([&](int id) { first.push_back(id); });
    kit::playSystemSound(kit::kSystemSoundVibrate);
    kit::playSystemSound(1104);
    kit::setSystemSoundHandler([&](int id) { second.push_back(id); });
    kit::playSystemSound(kit::kSystemSoundVibrate);
    kit::setSystemSoundHandler(nullptr);
    kit::playSystemSound(1104);

    EXPECT_THAT(first, ElementsAre(4095, 1104));
    EXPECT_THAT(second, ElementsAre(4095));
    EXPECT_THAT(kit::playedSystemSounds(), ElementsAre(4095, 4095, 1104, 4095, 1104));

    kit::resetPlayedSystemSounds();
    EXPECT_THAT(kit::playedSystemSounds(), IsEmpty());
}

TEST_F(SystemSoundTest, HandlerMayPlayAnotherSound) {
    kit::setSystemSoundHandler([](int id) {
        if (id == kit::kSystemSoundVibrate) kit::playSystemSound(1);
    });
    kit::playSystemSound(kit::kSystemSoundVibrate);
    EXPECT_THAT(kit::playedSystemSounds(), ElementsAre(4095, 1));
}

}  // namespace
