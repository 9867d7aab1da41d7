#pragma once
// The show's instruments, synthesised here from oscillators and seeded noise; nothing is
// sampled from anywhere. Every tonal sample is tuned so that the pattern note sounds at its
// written pitch (a one-cycle loop of 32 samples plays C-4 at 261 Hz; longer cycles carry a
// relative note of +12 per doubling), and every drum plays at its own rate on C-4.
#include <vector>

#include "xm_writer.h"

// Instrument numbers as the patterns name them (1-based, in file order).
enum InstrumentNumber : uint8_t {
    KICK = 1,   // sine with a falling pitch, 16-bit; higher notes make toms
    SNARE,      // noise and a short tone, 8-bit
    CLOSED_HAT, // short metallic noise, 8-bit
    OPEN_HAT,   // the same, looping, with a decaying volume envelope
    BASS,       // band-limited saw, 16-bit, decay to sustain, fade-out
    PAD,        // three detuned saws, ping-pong, swell envelope, panning envelope
    LEAD,       // 25% pulse, 8-bit, two samples split by range, auto-vibrato
    PLUCK,      // soft one-cycle tone with a short envelope, for the arpeggios
    BELL,       // two sines in a 4:11 ratio with a struck attack, ping-pong
    FLUTE,      // nearly pure tone with a breathing attack, for the counter-melody
    RISER,      // band-passed noise loop, for sweeps
    CRASH,      // bright looping noise with a long decay
    INSTRUMENT_COUNT = CRASH
};

// All instruments, in number order.
std::vector<xm::Instrument> makeInstruments();
