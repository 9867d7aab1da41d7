#pragma once
// The two ways to the speakers on Windows, each a complete audio device for the player
// (music/audio_device.h): a shared-mode stream of the Core Audio interfaces, whose clock says
// what is being heard, and wave-out, which every Windows has. installAudioDevice (win_audio.cpp)
// opens the first where it can and the second otherwise, and raises the mixing thread's
// priority for both (neither way has an operation of its own for it).
#include "music/audio_device.h"
#include "platform/win32/win_native.h"

#include <cstdint>
#include <mmreg.h>

namespace platform {

// What the player's ring holds, as both ways are asked to play it: 16-bit stereo PCM at `rate`.
WAVEFORMATEX playerFormat(std::int32_t rate);

// A shared-mode stream on the default render endpoint, fed from the player's ring by a thread
// of its own; its heard position is the stream's clock (IAudioClock). Its open returns null
// where the interfaces, the endpoint or the format are not there.
const AudioDevice& sharedStreamDevice();

// The wave-out device of WAVE_MAPPER, looping over the ring by itself.
const AudioDevice& waveOutDevice();

} // namespace platform
