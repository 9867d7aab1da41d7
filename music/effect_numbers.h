#pragma once
// The effect numbers of a cell as the file writes them: 0-9 are the digits, 10-35 the letters
// A-Z (so K is 20, L 21, P 25, R 27, T 29, X 33). The extended effect Exy carries its own
// command in x, numbered below.
#include <cstdint>

enum Effect : std::uint8_t {
    EFFECT_ARPEGGIO = 0x00,
    EFFECT_PORTA_UP = 0x01,
    EFFECT_PORTA_DOWN = 0x02,
    EFFECT_TONE_PORTAMENTO = 0x03,
    EFFECT_VIBRATO = 0x04,
    EFFECT_TONE_PORTAMENTO_SLIDE = 0x05, // tone portamento and volume slide
    EFFECT_VIBRATO_SLIDE = 0x06,         // vibrato and volume slide
    EFFECT_TREMOLO = 0x07,
    EFFECT_SET_PANNING = 0x08,
    EFFECT_SAMPLE_OFFSET = 0x09,
    EFFECT_VOLUME_SLIDE = 0x0A,
    EFFECT_POSITION_JUMP = 0x0B,
    EFFECT_SET_VOLUME = 0x0C,
    EFFECT_PATTERN_BREAK = 0x0D,
    EFFECT_EXTENDED = 0x0E,
    EFFECT_SPEED_TEMPO = 0x0F,
    EFFECT_GLOBAL_VOLUME = 0x10,       // G
    EFFECT_GLOBAL_VOLUME_SLIDE = 0x11, // H
    EFFECT_KEY_OFF = 0x14,             // K
    EFFECT_ENVELOPE_POSITION = 0x15,   // L
    EFFECT_PANNING_SLIDE = 0x19,       // P
    EFFECT_MULTI_RETRIGGER = 0x1B,     // R
    EFFECT_TREMOR = 0x1D,              // T
    EFFECT_EXTRA_FINE_PORTA = 0x21,    // X
};

// The commands x of the extended effect Exy.
enum ExtendedEffect : std::uint8_t {
    EXTENDED_FINE_PORTA_UP = 0x1,
    EXTENDED_FINE_PORTA_DOWN = 0x2,
    EXTENDED_GLISSANDO = 0x3,
    EXTENDED_VIBRATO_WAVEFORM = 0x4,
    EXTENDED_FINETUNE = 0x5,
    EXTENDED_PATTERN_LOOP = 0x6,
    EXTENDED_TREMOLO_WAVEFORM = 0x7,
    EXTENDED_SET_PANNING = 0x8,
    EXTENDED_RETRIGGER = 0x9,
    EXTENDED_FINE_VOLUME_UP = 0xA,
    EXTENDED_FINE_VOLUME_DOWN = 0xB,
    EXTENDED_NOTE_CUT = 0xC,
    EXTENDED_NOTE_DELAY = 0xD,
    EXTENDED_PATTERN_DELAY = 0xE,
};
