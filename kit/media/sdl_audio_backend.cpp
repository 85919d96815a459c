#include "kit/media/sdl_audio_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kit {

namespace {

constexpr int kMixChannels = 16;    // sounds that may sound at once
constexpr int kChunkFrames = 1024;  // about 23 ms of latency at 44.1 kHz

// ALSA prints its own errors on standard error, several lines of them when it looks for a sound
// card that is not there; SDL reports every failure that matters to us, so they go unprinted. The
// library is opened here and kept, so that the handler holds whether SDL links ALSA or loads it
// later (it is then the same library); without ALSA there is nothing to silence.
extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaErrors() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&ignoreAlsaError);
}

bool openMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kChunkFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kMixChannels);
    return true;
}

// A decoded chunk on whichever mixer channel it was last started on.
class SdlSound : public AudioSound {
  public:
    explicit SdlSound(Mix_Chunk* chunk) : chunk_(chunk) {}
    ~SdlSound() override {
        // Freeing the chunk halts every channel still playing it.
        Mix_FreeChunk(chunk_);
    }

    bool play() override {
        if (isPlaying()) return true;
        channel_ = Mix_PlayChannel(-1, chunk_, 0);
        return channel_ >= 0;
    }

    void stop() override {
        if (isPlaying()) Mix_HaltChannel(channel_);
    }

    bool isPlaying() const override {
        // A finished channel may since carry another sound: it is ours only while it holds our
        // chunk. Channels are only started on the main thread, so this can't change under us.
        return channel_ >= 0 && Mix_Playing(channel_) != 0 && Mix_GetChunk(channel_) == chunk_;
    }

  private:
    Mix_Chunk* chunk_;
    int channel_ = -1;
};

}  // namespace

std::shared_ptr<SdlAudioBackend> SdlAudioBackend::shared() {
    static auto* instance = new std::shared_ptr<SdlAudioBackend>(new SdlAudioBackend());
    return *instance;
}

bool SdlAudioBackend::ensureDevice() {
    std::call_once(once_, [this] {
        // The app has its own handling of SIGINT and SIGTERM; SDL must not take them over.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        silenceAlsaErrors();
        open_ = openMixer();
        if (!open_) {
            // No usable device: play into SDL's silent driver so that sounds still run their
            // course. The environment variable is what SDL reads when it picks a driver.
            const std::string why = SDL_GetError();
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            open_ = openMixer();
            // One line, as kit's console log writes them (this module has none of kit's code).
            std::fprintf(stderr, "No sound device (%s): sound is off\n",
                         why.empty() ? "none found" : why.c_str());
        }
    });
    return open_;
}

std::string SdlAudioBackend::driverName() {
    if (!ensureDevice()) return {};
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::unique_ptr<AudioSound> SdlAudioBackend::open(const std::string& path) {
    if (!ensureDevice()) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) return nullptr;
    if (chunk->alen == 0) {  // a file that decodes to no sound at all
        Mix_FreeChunk(chunk);
        return nullptr;
    }
    return std::make_unique<SdlSound>(chunk);
}

}  // namespace kit
