#pragma once
// The platform's audio device for the player (music/audio_device.h). Main thread.
namespace platform {

// Installs the platform's device as the player's audio device.
void installAudioDevice();

// The rate the platform's device plays at where it has one of its own (the page's audio
// context, made while the viewer answered "Music?"); 0 where it opens at any rate asked.
int deviceRate();

} // namespace platform
