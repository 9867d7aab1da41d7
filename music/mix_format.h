#pragma once
// The output format that the sequencer and the voice mixer work in: the rate that turns
// pitches into steps and tempos into frames per tick, and the length of a gain ramp. The
// driver sets it when it opens the output (sound_output.h) and hands it to the song it starts
// (Song::mixFormat) and to every mixVoices call, so neither reads the driver's state.
#include <cstdint>

struct MixFormat {
    int32_t sampleRate;   // output frames per second
    int32_t rampLength;   // frames of a gain ramp (128 at 44,100 Hz)
    float rampReciprocal; // 1 / rampLength, single precision
};
