// Voice update and pitch: the linear and Amiga frequency tables, the 100 Hz frequency floor,
// the pan law, and updateVoice, the one path from a channel's state to its voice.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "music/voice.h"
#include "music/voice_update.h"

Channel channels[MAX_CHANNELS];

namespace {

// Frequency of a period at the centre of the linear table (C-4, period 4608).
constexpr double LINEAR_BASE_FREQUENCY = 8363.0;
constexpr std::int32_t LINEAR_BASE_PERIOD = 4608;
// 1/768 (one octave of linear periods) as the single-precision constant the table is built on.
constexpr float LINEAR_OCTAVE_RECIPROCAL = 0.0013020834f;
// Amiga periods: frequency = AMIGA_CLOCK / period.
constexpr std::int64_t AMIGA_CLOCK = 14317056;
// 1/12 as the single-precision constant of the Amiga period table.
constexpr float TWELFTH = 0.083333336f;
// Slower notes than this still step the sample at this frequency.
constexpr std::int64_t MINIMUM_FREQUENCY = 100;

// Notes past this one all have Amiga period 0; amigaPeriod keeps note + 1 within it.
constexpr std::int32_t AMIGA_TABLE_NOTES = 1026;

// Amiga period of a 0-based note without finetune: 13.375 x 2^((132 - m) / 12), truncated.
// Kept in a table, filled by that expression on first use: arpeggios ask for it every tick.
std::int32_t amigaBasePeriod(std::int32_t m) {
    static const struct Table {
        std::int32_t periods[AMIGA_TABLE_NOTES];
        Table() {
            for (std::int32_t n = 0; n < AMIGA_TABLE_NOTES; ++n) {
                periods[n] =
                    static_cast<std::int32_t>(13.375 * std::pow(2.0, (132 - n) * double(TWELFTH)));
            }
        }
    } table;
    return table.periods[m];
}

// The frequency the voice update takes, from the exact one: wrapped notes and runaway slides
// reach pitches no integer holds; they play at the limit.
std::int32_t wholeFrequency(double frequency) {
    if (!(frequency > 0.0)) return 0;
    if (frequency >= 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(frequency);
}

double linearFrequency(std::int64_t distance) {
    return LINEAR_BASE_FREQUENCY *
           std::pow(2.0, double(distance) * double(LINEAR_OCTAVE_RECIPROCAL));
}

// Linear-table frequencies of the distances from the centre period that notes and their
// effects reach, each worked out by linearFrequency when first asked for (every channel asks
// on every tick). 0 marks one not worked out yet: none of them is 0.
constexpr std::int64_t LINEAR_TABLE_LOW = -8192;
constexpr std::int64_t LINEAR_TABLE_SIZE = 16384;
std::int32_t linearFrequencies[LINEAR_TABLE_SIZE];

// Stereo gains of a voice from its volume and final pan, by the square-root law: each side's
// power follows the pan, so a voice keeps its loudness wherever it is panned. The left side
// takes (256 - pan) / 256 of it, the right side pan / 256: pan 255 leaves the left side 1/16 of
// the amplitude, pan 0 none on the right. Scaled by 1/sqrt(2), so that a centred voice keeps
// half its volume on each side; one panned fully to a side has 1/sqrt(2) of it there. The gain
// is kept in 1/256 steps, so that the quietest notes are heard at their own level: a note at
// volume 1 in the centre has a gain just under 1.
std::int32_t sideGain(double volume, std::int32_t share) {
    if (share < 0) share = 0; // (the voice's pan is kept in 0..255)
    return static_cast<std::int32_t>(volume * 256.0 * std::sqrt(share / 512.0));
}

void setGains(Voice& voice) {
    voice.leftVolume = sideGain(voice.volume, 256 - voice.pan);
    voice.rightVolume = sideGain(voice.volume, voice.pan);
}

} // namespace

std::int32_t amigaPeriod(std::int32_t note, std::int32_t finetune) {
    // Far past the top of the table every period is 0; the limit keeps note + 1 in range.
    if (note < 0) note = 0;
    if (note > 1024) note = 1024;
    const std::int32_t here = amigaBasePeriod(note);
    if (finetune >= 0 || note == 0) {
        // The period difference to the next note is never negative, so the division floors.
        return here - (here - amigaBasePeriod(note + 1)) * finetune / 128;
    }
    return here + (amigaBasePeriod(note - 1) - here) * -finetune / 128;
}

// The note of the table nearest a period, under the song's table and the note's finetune; a
// period half way between two notes counts as the lower one.
std::int32_t noteNearest(const Song* song, std::int32_t period, std::int32_t finetune) {
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        const std::int32_t distance = 7680 - finetune / 2 - period + 31; // 64 a semitone
        return distance >= 0 ? distance / 64 : -((63 - distance) / 64);
    }
    // Amiga periods fall as notes rise: the first note whose period lies below the period,
    // or the one before it where that is nearer (or as near).
    std::int32_t low = 0, high = TOP_NOTE + 1;
    while (low < high) {
        const std::int32_t mid = (low + high) / 2;
        if (amigaPeriod(mid, finetune) < period) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    if (low == 0) return 0;
    const std::int32_t above = amigaPeriod(low - 1, finetune); // >= period
    if (low > TOP_NOTE) return low - 1;
    return above - period <= period - amigaPeriod(low, finetune) ? low - 1 : low;
}

std::int32_t nearestNoteOffset(const Song* song, std::int32_t period, std::int32_t finetune) {
    const std::int32_t note = noteNearest(song, period, finetune);
    if (song->flags & SONG_LINEAR_FREQUENCIES) return period - (7680 - 64 * note - finetune / 2);
    return amigaPeriod(note, finetune) - period;
}

std::int32_t notePeriod(const Song* song, std::uint8_t realNote, std::int8_t finetune) {
    if (song->flags & SONG_LINEAR_FREQUENCIES) return 7680 - 64 * realNote - finetune / 2;
    return amigaPeriod(realNote, finetune);
}

std::int32_t playbackFrequency(const Song* song, std::int32_t period, std::int32_t periodDelta) {
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        const std::int64_t distance = std::int64_t(LINEAR_BASE_PERIOD) - period + periodDelta;
        const std::int64_t index = distance - LINEAR_TABLE_LOW;
        if (index < 0 || index >= LINEAR_TABLE_SIZE) {
            return wholeFrequency(linearFrequency(distance));
        }
        std::int32_t& known = linearFrequencies[index];
        if (known == 0) known = wholeFrequency(linearFrequency(distance));
        return known;
    }
    const std::int64_t sum = std::int64_t(period) + periodDelta;
    if (sum == 0) return 0;
    return wholeFrequency(double(AMIGA_CLOCK / sum));
}

void resetChannel(Channel& channel, const Instrument& instrument, const Sample& sample) {
    channel.fadeoutSpeed = instrument.fadeout;
    channel.volume = sample.volume;
    channel.pan = sample.panning;

    channel.volEnvValue = 64;
    channel.volEnvPoint = 0;
    channel.volEnvTick = 0;
    channel.volEnvStep = 0;
    channel.volEnvDone = 0;
    channel.panEnvValue = 32;
    channel.panEnvPoint = 0;
    channel.panEnvTick = 0;
    channel.panEnvStep = 0;
    channel.panEnvDone = 0;
    channel.panEnvHeld = 0;

    channel.keyReleased = 0;
    channel.fadeoutVolume = 65536;
    channel.autoVibratoPos = 0;
    channel.autoVibratoSweep = 0;
    channel.tremorCount = 0;
    channel.tremorPhaseOn = 0; // the first tremor step turns it on
    channel.tremorSilent = 0;
    channel.retrigCount = 0; // an instrument number restarts Rxy's count

    // A waveform control of 4 or more keeps the position across notes.
    if ((channel.waveforms & 0x0F) < 4) channel.vibratoPos = 0;
    if ((channel.waveforms >> 4) < 4) channel.tremoloPos = 0;

    channel.changes |= CHANGE_VOLUME | CHANGE_PAN | CHANGE_JUMP;
}

void updateVoice(Channel& channel, const Sample* sample, const Song* song) {
    Voice& voice = *channel.voice;

    // A period of 0 has no frequency: the voice keeps its previous step (none before the
    // channel's first note). In the linear table a positive delta raises the pitch, so the
    // period played is period - periodDelta there, period + periodDelta in the Amiga table.
    const std::int64_t played = (song->flags & SONG_LINEAR_FREQUENCIES)
                                    ? std::int64_t(channel.period) - channel.periodDelta
                                    : std::int64_t(channel.period) + channel.periodDelta;
    if (played == 0) {
        channel.changes &= ~CHANGE_FREQUENCY;
    }
    const std::uint8_t changes = channel.changes;

    if (changes & CHANGE_TRIGGER) {
        voice.sample = sample;
        const std::uint64_t end = std::uint64_t(sample->loopStart) + sample->loopLength;
        if (voice.startOffset >= end) voice.startOffset = 0;
        voice.direction = DIRECTION_FORWARD;
        voice.position = static_cast<std::int32_t>(voice.startOffset);
        voice.positionFraction = 0;
        voice.startOffset = 0;
        // The mixer ramps the new note in from silence.
        voice.rampLeft = 0;
        voice.rampRight = 0;
        voice.rampCount = 0;
    }

    // Gains that are set (a new note, a volume command, a key-off that silences, the tremor)
    // come in at once; the others, panning commands among them, glide over the tick.
    if (changes & CHANGE_TRIGGER) {
        voice.rampOverTick = 0;
    } else if (changes & (CHANGE_VOLUME | CHANGE_PAN)) {
        voice.rampOverTick = (changes & CHANGE_JUMP) ? 0 : 1;
    }

    if (changes & CHANGE_VOLUME) {
        // volume x envelope x fade-out x global volume x 255 / 2^35: at full scale
        // (64, 64, 65536, 64) the voice volume is 127.5. The product is exact in 64 bits and
        // in a double (it stays below 2^53), and so is its division by a power of two.
        const std::int64_t product = std::int64_t(channel.volume + channel.volumeDelta) *
                                     channel.volEnvValue * channel.fadeoutVolume *
                                     song->globalVolume * 255;
        voice.volume = double(product) / double(std::int64_t(1) << 35);
        setGains(voice);
    }

    if (changes & CHANGE_PAN) {
        // The panning envelope swings the pan by up to 4 x 32 at the centre and not at all
        // near the edges; the factor is truncated before it scales the envelope.
        const std::int64_t pan = channel.pan;
        const std::int64_t reach = (128 - std::llabs(pan - 128)) / 32;
        std::int64_t finalPan = pan + reach * (channel.panEnvValue - 32);
        if (finalPan < 0) finalPan = 0;
        if (finalPan > 255) finalPan = 255;
        voice.pan = static_cast<std::int32_t>(finalPan);
        setGains(voice);
    }

    if (changes & CHANGE_FREQUENCY) {
        const std::int64_t rate = song->mixFormat.sampleRate;
        if (rate > 0) {
            std::int64_t frequency = playbackFrequency(song, channel.period, channel.periodDelta);
            if (frequency < MINIMUM_FREQUENCY) frequency = MINIMUM_FREQUENCY;
            // 32.32 step per output frame.
            voice.speedInteger = static_cast<std::uint32_t>(frequency / rate);
            voice.speedFraction =
                static_cast<std::uint32_t>((std::uint64_t(frequency % rate) << 32) / rate);
        }
    }

    if (changes & CHANGE_STOP) {
        voice.positionFraction = 0;
        voice.position = 0;
        voice.sample = nullptr;
        voice.startOffset = 0;
    }
}
