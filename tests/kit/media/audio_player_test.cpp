#include "kit/media/audio_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/foundation/module.h"
#include "kit/media/recording_audio_backend.h"
#include "kit/media/sdl_audio_backend.h"

namespace {

namespace fs = std::filesystem;
using kit::AudioEvent;
using kit::AudioPlayer;
using Kind = kit::AudioEvent::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string sound(const std::string& name) {
    const char* bundle = std::getenv("PARTYGAME_RESOURCES");
    return (fs::path(bundle ? bundle : PG_SOURCE_RESOURCES) / "sounds" / name).string();
}

// A folder of files that are not sounds: missing, empty, text, a folder.
class BadFiles {
  public:
    BadFiles() {
        std::string pattern = (fs::temp_directory_path() / "kit-media-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        std::ofstream(dir_ / "empty.wav");
        std::ofstream(dir_ / "text.mp3") << "this is not a sound, only some words\n";
        fs::create_directory(dir_ / "folder.wav");
    }
    ~BadFiles() { fs::remove_all(dir_); }

    std::vector<std::string> paths() const {
        return {(dir_ / "missing.mp3").string(), (dir_ / "empty.wav").string(),
                (dir_ / "text.mp3").string(), (dir_ / "folder.wav").string()};
    }

  private:
    fs::path dir_;
};

class RecordedAudioTest : public ::testing::Test {
  protected:
    void SetUp() override { kit::setAudioBackendForTesting(backend_); }
    void TearDown() override { kit::setAudioBackendForTesting(nullptr); }

    std::shared_ptr<kit::RecordingAudioBackend> backend_ =
        std::make_shared<kit::RecordingAudioBackend>();
};

TEST_F(RecordedAudioTest, NewPlayerInTheSameHolderCutsOffThePrevious) {
    const std::string click = sound("click.mp3"), roll = sound("roll.wav");
    std::shared_ptr<AudioPlayer> current;

    current = AudioPlayer::withContentsOfFile(click);
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->prepareToPlay());
    EXPECT_TRUE(current->play());

    current = AudioPlayer::withContentsOfFile(roll);
    ASSERT_TRUE(current);
    current->play();

    EXPECT_THAT(backend_->events(),
                ElementsAre(AudioEvent{Kind::Open, click}, AudioEvent{Kind::Play, click},
                            AudioEvent{Kind::Open, roll}, AudioEvent{Kind::Stop, click},
                            AudioEvent{Kind::Play, roll}));
    EXPECT_THAT(backend_->playingFiles(), ElementsAre(roll));
}

TEST_F(RecordedAudioTest, SoundThatEndedIsNotStoppedAgainWhenItsPlayerGoes) {
    auto player = AudioPlayer::withContentsOfFile(sound("open.wav"));
    ASSERT_TRUE(player);
    player->play();
    backend_->finishAll();
    EXPECT_FALSE(player->isPlaying());

    player.reset();
    EXPECT_THAT(backend_->stoppedFiles(), IsEmpty());
}

TEST_F(RecordedAudioTest, FileThatIsNoSoundGivesNoPlayerAndLeavesThePlayingSoundAlone) {
    auto playing = AudioPlayer::withContentsOfFile(sound("she.mp3"));
    ASSERT_TRUE(playing);
    playing->play();

    BadFiles bad;
    for (const auto& path : bad.paths()) {
        EXPECT_EQ(AudioPlayer::withContentsOfFile(path), nullptr) << path;
    }
    EXPECT_EQ(backend_->openedFiles().size(), 5u);
    EXPECT_THAT(backend_->playedFiles(), ElementsAre(sound("she.mp3")));
    EXPECT_THAT(backend_->playingFiles(), ElementsAre(sound("she.mp3")));
}

TEST_F(RecordedAudioTest, PlayerKeepsItsBackendAfterTheTestBackendIsRemoved) {
    auto player = AudioPlayer::withContentsOfFile(sound("roll.wav"));
    ASSERT_TRUE(player);
    player->play();
    kit::setAudioBackendForTesting(nullptr);
    EXPECT_NE(kit::audioBackend(), backend_);

    player.reset();
    EXPECT_THAT(backend_->stoppedFiles(), ElementsAre(sound("roll.wav")));
}

// The SDL2_mixer backend, on SDL's silent driver so that the tests run on machines without sound.
class SdlAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        kit::setAudioBackendForTesting(kit::SdlAudioBackend::shared());
        ASSERT_TRUE(kit::SdlAudioBackend::shared()->ensureDevice());
    }
    void TearDown() override { kit::setAudioBackendForTesting(nullptr); }
};

TEST_F(SdlAudioTest, PlaysAndStopsEveryBundleSound) {
    for (const char* name : {"click.mp3", "roll.wav", "open.wav", "she.mp3"}) {
        SCOPED_TRACE(name);
        auto player = AudioPlayer::withContentsOfFile(sound(name));
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->prepareToPlay());
        EXPECT_TRUE(player->play());
        EXPECT_TRUE(player->isPlaying());
        player->stop();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_TRUE(player->play());  // and again, then dropped while it plays
    }
}

TEST_F(SdlAudioTest, ReplacingAPlayingPlayerEndsItsSoundOnly) {
    auto first = AudioPlayer::withContentsOfFile(sound("she.mp3"));
    auto second = AudioPlayer::withContentsOfFile(sound("roll.wav"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    first->play();
    second->play();
    first->stop();
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());

    first = AudioPlayer::withContentsOfFile(sound("click.mp3"));
    ASSERT_TRUE(first);
    first->play();
    second.reset();
    EXPECT_TRUE(first->isPlaying());
}

TEST_F(SdlAudioTest, FileThatIsNoSoundGivesNoPlayer) {
    BadFiles bad;
    for (const auto& path : bad.paths()) {
        EXPECT_EQ(AudioPlayer::withContentsOfFile(path), nullptr) << path;
    }
}

// Without a usable device the sounds run on SDL's silent driver, and one console line says that
// sound is off, in place of what the sound system prints of its search (ALSA asked for a device
// it does not have prints several lines of its own).
TEST(SdlAudioDeviceTest, FallsBackToTheSilentDriverWithOneLineWhenNoDeviceOpens) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, SDL not yet started
    const std::pair<const char*, const char*> cases[] = {
        {"no-such-driver", ""},
        {"alsa", "no-such-device"},  // SDL opens AUDIODEV with ALSA
    };
    for (const auto& [driver, device] : cases) {
        SCOPED_TRACE(driver);
        EXPECT_EXIT(
            {
                setenv("SDL_AUDIODRIVER", driver, 1);
                setenv("AUDIODEV", device, 1);
                auto sdl = kit::SdlAudioBackend::shared();
                kit::setAudioBackendForTesting(sdl);
                auto player = AudioPlayer::withContentsOfFile(sound("click.mp3"));
                auto again = AudioPlayer::withContentsOfFile(sound("roll.wav"));
                // Each check ends the process with a code of its own.
                if (sdl->driverName() != "dummy") std::exit(1);
                if (!player) std::exit(2);
                if (!player->play()) std::exit(3);
                std::exit(again ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "^No sound device \\([^\n]*\\): sound is off\n$");
    }
}

// The system backend: the sound module is loaded with the first sound (in a fresh process, where
// SDL is not yet started by this program's own copy of the backend).
TEST(SoundModuleTest, FirstSoundLoadsTheSoundModule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            kit::setModulesDirForTesting(PG_MODULES_DIR);
            auto player = AudioPlayer::withContentsOfFile(sound("click.mp3"));
            // Each check ends the process with a code of its own.
            if (!player) std::exit(1);
            if (!player->play()) std::exit(2);
            std::exit(player->isPlaying() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SoundModuleTest, WithoutTheModuleNoSoundOpensAndTheConsoleSaysWhyOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Each sound that opens ends the process with a code of its own.
            int opened = 0;
            {
                BadFiles noModules;
                kit::setModulesDirForTesting(
                    fs::path(noModules.paths()[0]).parent_path().string());
                if (AudioPlayer::withContentsOfFile(sound("click.mp3")))
                    opened = 1;
                else if (AudioPlayer::withContentsOfFile(sound("roll.wav")))
                    opened = 2;
            }
            std::exit(opened);
        },
        ::testing::ExitedWithCode(0), "^No sound: .*libpartygame-sound\\.so[^\n]*\n$");
}

}  // namespace
