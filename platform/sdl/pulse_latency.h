#pragma once
// The latency PulseAudio reports for the program's own playback stream (the one SDL's
// PulseAudio driver plays the music through): the time from a frame being handed to the
// server to its being played, the stream's buffer and its sink's latency together, as
// `pactl list sink-inputs` shows them. SDL itself says nothing of it.
//
// A thread of PulseAudio's own asks the server every 100 ms (every 10 ms at first); start and stop
// on the controlling thread, heardNow from any thread.
#include <cstdint>

namespace platform {

// Begins watching the server that PULSE_SERVER (or the default) names; `handedBytes` is called
// beside each question and answer: the bytes handed to the stream so far. False when no server
// answers.
bool startLatencyWatch(std::uint64_t (*handedBytes)());

// Ends the watch and its thread; harmless when none runs.
void stopLatencyWatch();

// Whether a watch runs (its answers may still be on their way).
bool latencyWatched();

// Where the stream is heard at this moment, in milliseconds of the stream from its first
// frame, from the last answers. False before the first answer.
bool heardNow(double* milliseconds);

} // namespace platform
