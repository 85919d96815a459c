// The sound module's entry: the process's SDL2_mixer backend.
#include "kit/media/audio_player.h"
#include "kit/media/sdl_audio_backend.h"

extern "C" __attribute__((visibility("default"))) kit::AudioBackend* partygame_sound_backend() {
    return kit::SdlAudioBackend::shared().get();
}
