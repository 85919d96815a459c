// Sound effects: each sound replaces the one before, and plays only while the sound setting is on,
// read at every sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dice/JGPBgmPlayer.h"
#include "dice_fixture.h"

namespace {

using kit::AudioEvent;
using Kind = kit::AudioEvent::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BgmPlayerTest : public dicetest::DiceFixture {
  protected:
    std::shared_ptr<JGPBgmPlayer> player = JGPBgmPlayer::sharedInstance();
};

TEST_F(BgmPlayerTest, EachSoundPlaysItsFileAndCutsOffTheOneBefore) {
    struct Case {
        void (JGPBgmPlayer::*play)();
        const char* file;
    };
    const Case cases[] = {{&JGPBgmPlayer::playShe, "she.mp3"},
                          {&JGPBgmPlayer::playOpen, "open.wav"},
                          {&JGPBgmPlayer::playRoll, "roll.wav"},
                          {&JGPBgmPlayer::playShake, "roll.wav"},
                          {&JGPBgmPlayer::playClick, "click.mp3"}};
    std::vector<std::string> played;
    for (const Case& c : cases) {
        ((*player).*c.play)();
        played.push_back(sound(c.file));
        ASSERT_TRUE(player->audioplayer());
        EXPECT_EQ(audio->playingFiles(), std::vector<std::string>{sound(c.file)}) << c.file;
    }
    EXPECT_EQ(audio->playedFiles(), played);
    EXPECT_EQ(audio->stoppedFiles().size(), played.size() - 1);
}

TEST_F(BgmPlayerTest, SettingIsReadAtEverySound) {
    player->playClick();
    settings()->saveSoundState(false);
    player->playOpen();  // nothing opened; the click goes on
    EXPECT_THAT(audio->openedFiles(), ElementsAre(sound("click.mp3")));
    EXPECT_THAT(audio->playingFiles(), ElementsAre(sound("click.mp3")));

    settings()->saveSoundState(true);  // no notification needed: the very next sound plays
    player->playOpen();
    EXPECT_THAT(audio->events(), ElementsAre(AudioEvent{Kind::Open, sound("click.mp3")},
                                             AudioEvent{Kind::Play, sound("click.mp3")},
                                             AudioEvent{Kind::Open, sound("open.wav")},
                                             AudioEvent{Kind::Stop, sound("click.mp3")},
                                             AudioEvent{Kind::Play, sound("open.wav")}));
}

TEST_F(BgmPlayerTest, MissingFileLeavesNoPlayer) {
    player->playClick();
    player->play("no-such-sound.mp3");
    EXPECT_FALSE(player->audioplayer());
    EXPECT_THAT(audio->playingFiles(), IsEmpty());
}

}  // namespace
