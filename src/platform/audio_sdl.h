#pragma once
// The sound card, through SDL2_mixer.
//
// The window session calls InstallSdlAudio(engine) once at start-up, after it made the engine:
//
//   if (!vn::InstallSdlAudio(*engine)) { /* no sound card: the game runs silent, already logged */ }
//
// From then on every AudioSource of the game is heard as its state says (platform/audio_output.h),
// each frame after LateUpdate. Every clip of the library is decoded from its file (data/audio/*.ogg)
// here, at start-up (about 0.4 s for the shipped ones, some 40 MB of samples), and kept; a clip
// loaded into the library later is decoded when it first plays. A missing or broken file logs one
// error and that clip stays silent.
//
// Pitch: each clip is resampled once per pitch it is played at (kept with the clip), so a
// source's pitch changes both speed and height as the source's clock assumes; pitch 0 holds the
// voice. Starting mid-clip (a device opened late, SetTime, a pitch change) plays the rest of the
// clip, and for a looping clip the clip turned round at that point, so the loop stays whole.
//
// Without a usable device (none present, no audio server, SDL_AUDIODRIVER pointing nowhere) it logs
// one warning per process and returns false; nothing else changes and the game never fails for
// it. The device stays open as long as the engine and closes with it. The headless game never calls
// this, so it opens no device and does not start SDL's audio. SDL_AUDIODRIVER=dummy gives a
// device without hardware (the tests use it).
#include <memory>

#include "platform/audio_output.h"

namespace vn {

class Engine;

// Opens SDL's audio and the mixer on the default output. Null when no device opens (logged once).
std::unique_ptr<AudioDevice> OpenSdlAudioDevice();

// Opens the device and plays `engine`'s sound sources on it. True when a device opened (or was
// already installed on this engine).
bool InstallSdlAudio(Engine& engine);

// The output InstallSdlAudio put on the current engine, or null.
AudioOutput* InstalledAudioOutput();

}  // namespace vn
