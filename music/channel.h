#pragma once
// The sequencer's per-channel state: one record for each channel of the module, in the table
// `channels`. Row processing, the tick effects and the envelope steps change a channel's
// musical state and mark what changed in `changes`; updateVoice (sequencer.h) turns the marks
// into the fields of the channel's voice, and is the only path from a channel to its voice.
//
// playSong zero-fills the first channelCount records and links channel i to voice i. During
// play only the mixing thread touches them (also the thread that runs playSong's pre-fill).
#include "music/song.h"

#include <cstdint>

struct Voice;

// One record for every channel a module can have.
constexpr int MAX_CHANNELS = MAX_SONG_CHANNELS;

// Pending changes for updateVoice. Cleared at the start of each channel's row and tick
// processing, set by the steps that change something, read by updateVoice.
constexpr std::uint8_t CHANGE_FREQUENCY = 1;
constexpr std::uint8_t CHANGE_VOLUME = 2;
constexpr std::uint8_t CHANGE_PAN = 4;
constexpr std::uint8_t CHANGE_TRIGGER = 8;
// The volume was set, not moved: the voice takes its new gains at once (within the short ramp
// a new note has). Without it, a change of this tick (a slide, the tremolo, an envelope, the
// fade-out, a panning command) glides to its new gains over the whole tick, as the tracker
// plays it.
constexpr std::uint8_t CHANGE_JUMP = 16;
constexpr std::uint8_t CHANGE_STOP = 32;

struct Channel {
    std::uint8_t note;        // latched note, 0-based (cell note minus 1); indexes the sample map
    std::uint8_t changes;     // CHANGE_* flags pending for updateVoice
    Voice* voice;             // the voice this channel drives
    std::int32_t voiceIndex;  // its number in `voices`
    std::int32_t period;      // linear or Amiga units, by Song.flags
    std::int32_t volume;      // 0..64; effect Cxx alone can set up to 255
    std::int32_t pan;         // 0 left, 128 centre, 255 right
    std::int32_t volumeDelta; // volume offset for this tick only (tremolo, tremor)
    std::int32_t periodDelta; // period offset for this tick only (vibrato, arpeggio, auto-vibrato)

    std::int32_t volEnvTick;  // volume envelope position, in ticks
    std::int32_t volEnvPoint; // index of the next point to reach
    std::int32_t volEnvFixed; // 16.16 envelope value
    std::int32_t volEnvValue; // 0..64, integer part of volEnvFixed
    std::int32_t volEnvStep;  // 16.16 change of volEnvFixed per tick on the current segment
    std::uint8_t volEnvDone;  // 1 once the last point has been reached
    std::int32_t panEnvTick;
    std::int32_t panEnvPoint;
    std::int32_t panEnvFixed; // 16.16 envelope value
    std::int32_t panEnvValue; // 0..64, 32 = centre
    std::int32_t panEnvStep;  // 16.16 change per tick
    std::uint8_t panEnvDone;
    std::uint8_t panEnvHeld; // 1 once the panning envelope has stood a tick on its sustain point

    std::int32_t fadeoutSpeed;     // fadeout of the instrument that last reset the channel
    std::int32_t fadeoutVolume;    // 65536 at a note start, then falls by fadeout after key-off
    std::int32_t autoVibratoPos;   // 0..255
    std::int32_t autoVibratoSweep; // ticks of auto-vibrato so far, capped at the instrument's sweep
    std::uint8_t keyReleased;      // 1 after key-off
    std::uint8_t instrument;       // instrument of the note playing, 0-based
    std::uint8_t nextInstrument;   // the last instrument number a cell named (minus 1): the
                                   // next note plays it; a cell without a note only names it
    std::uint8_t realNote;         // cell note + relativeNote - 1, in 8 bits
    std::int32_t targetPeriod;     // period of the most recent note
    std::int8_t finetune;          // finetune of the most recent note (its sample's, or E5y's)
    std::uint8_t lastEffect;       // effect number of the previous row

    // Remembered effect parameters: a zero parameter repeats the last one.
    std::int32_t sampleOffset; // 9xx
    // Portamento speeds in period units: 1xx, 2xx and 3xx move by 4 x speed on each tick after
    // a row's first, E1y and E2y by 4 x speed once a row, X1y and X2y by speed once a row.
    std::uint8_t portaDownSpeed;     // 2xx
    std::uint8_t portaUpSpeed;       // 1xx
    std::uint8_t extraFineDownSpeed; // X2y
    std::uint8_t extraFineUpSpeed;   // X1y
    std::uint8_t volumeSlide;        // Axy, 5xy and 6xy share it
    std::uint8_t panSlide;           // Pxy
    std::uint8_t retrigVolume;       // x of the last non-zero Rxy
    std::uint8_t retrigInterval;     // y of the last non-zero Rxy
    std::uint8_t retrigCount;        // Rxy ticks counted since a trigger or instrument number

    std::int32_t tonePortaTarget;  // period that tone portamento slides to
    std::uint8_t tonePortaReached; // 1 once it got there, until a note gives a new target
    std::uint8_t glissando;        // E3y: 1 while tone portamento plays whole semitones
    std::uint8_t tonePortaSpeed;   // 3xx; see the portamento speeds above
    std::int8_t vibratoPos;        // -32..31, 64 positions per cycle
    std::uint8_t vibratoSpeed;     // positions per tick
    std::uint8_t vibratoDepth;     // 0..15: peak period offset about 8 x depth units
    std::int8_t tremoloPos;        // -32..31, 64 positions per cycle
    std::uint8_t tremoloSpeed;     // positions per tick
    std::uint8_t tremoloDepth;     // 0..15: peak volume offset about 4 x depth
    std::uint8_t tremorCount;      // ticks left in the current tremor phase after this one
    std::uint8_t tremorPhaseOn;    // 1 in the on phase; a note starts in the off phase
    std::uint8_t tremorOn;         // ticks on (parameter nibble plus 1)
    std::uint8_t tremorOff;        // ticks off (parameter nibble plus 1)
    std::uint8_t tremorSilent;     // 1 while tremor has the channel off; outlasts the tremor
                                   // until a note or a volume command sets the volume again
    std::int32_t loopRow;          // row remembered by E60
    std::int32_t loopCount;        // repeats of the pattern loop still to play
    std::uint8_t waveforms;        // low nibble: vibrato waveform (E4y); high nibble: tremolo (E7y)
    std::uint8_t fineVolumeUpSlide;   // EAy
    std::uint8_t fineVolumeDownSlide; // EBy: a memory of its own, apart from EAy's
    std::uint8_t finePortaUpSpeed;    // E1y
    std::uint8_t finePortaDownSpeed;  // E2y

    // The last note that actually started on the channel, for EDy on a cell without a note:
    // a delayed note whose tick never came does not count.
    std::uint8_t soundedNote;
    std::uint8_t soundedInstrument;
    std::uint8_t soundedRealNote;
    std::int32_t soundedPeriod;
};

extern Channel channels[MAX_CHANNELS];
