#pragma once
// The platform's audio device for the player (music/audio_device.h). Main thread.
namespace platform {

// Installs the platform's device as the player's audio device.
void installAudioDevice();

} // namespace platform
