#pragma once
// The sounding voices: what the sequencer's voice update asks the mixer to play, and the play
// position and gain ramp that the mixer carries from one call to the next.
//
// Written by the voice update and the sample-offset effect (the sequencer) and by mixVoices
// (mixer.h), all on the thread that runs mixBlock: the mixing thread, or the controlling thread
// during playSong's pre-fill. Nothing here is shared with another thread while a song plays.
#include <cstdint>

struct Sample;

constexpr int VOICE_COUNT = 256;      // records in voices
constexpr int MIXED_VOICE_COUNT = 32; // voices 0..31 are mixed; the rest are never heard

// Values of Voice::direction.
constexpr int32_t DIRECTION_FORWARD = 1;
constexpr int32_t DIRECTION_BACKWARD = 2; // only inside a ping-pong loop

// The play position P = position x 2^32 + positionFraction and the step per output frame
// speedInteger x 2^32 + speedFraction are 32.32 fixed point in samples; P is taken modulo 2^64.
struct Voice {
    double volume;             // voice volume 0..255, unrounded (127.5 at full scale)
    int32_t pan;               // final panning 0..255
    uint32_t startOffset;      // sample at which the next triggered note starts (9xx)
    const Sample* sample;      // the sample being played; null = silent
    int32_t leftVolume;        // gain of the left output channel, x 256 (gain 255 is 65280)
    int32_t rightVolume;       // gain of the right output channel, x 256
    int32_t position;          // integer part of P, in samples from data[0]; may be -1 briefly
    uint32_t positionFraction; // fraction of P, in 2^-32 samples
    uint32_t speedFraction;    // fraction of the step, in 2^-32 samples per output frame
    uint32_t speedInteger;     // integer part of the step, in samples per output frame
    int32_t direction;         // DIRECTION_FORWARD or DIRECTION_BACKWARD
    int32_t rampTargetLeft;    // leftVolume when the ramp under way was planned
    int32_t rampTargetRight;   // rightVolume at that time
    int32_t rampLeft;          // left gain actually applied, x 256
    int32_t rampRight;         // right gain actually applied, x 256
    float rampDeltaLeft;       // change of the left gain per frame, 1.0 = gain 255
    float rampDeltaRight;      // same for the right gain
    int32_t rampCount;         // frames left in the ramp under way; 0 = none
    uint8_t rampOverTick;      // 1: new gains glide in over the frames up to the next tick;
                               // 0: they ramp in over the short ramp of a new note
};

// initOutput zeroes every voice and sets it forwards; playSong links channel i to voice i.
extern Voice voices[VOICE_COUNT];
