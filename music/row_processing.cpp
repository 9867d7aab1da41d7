// Row processing: the tick-0 work of every row. Reads the row's cells, latches notes and
// instruments, runs the volume column and the tick-0 part of every effect, and records where
// play goes next for jumps, breaks and loops. The row effects live here; their per-tick parts
// live beside the sequencer tick.
#include <cstdint>

#include "music/sequencer.h"
#include "music/voice.h"

RowPosition rowInPlay;

namespace {

// Effect numbers as the file writes them: 0-9, then A-Z from 10.
enum Effect : std::uint8_t {
    EFFECT_TONE_PORTAMENTO = 3,
    EFFECT_TONE_PORTAMENTO_SLIDE = 5,
    EFFECT_TREMOLO = 7,
    EFFECT_SET_VOLUME = 0x0C,
    EFFECT_EXTENDED = 0x0E,
    EFFECT_KEY_OFF = 20, // K
    EFFECT_TREMOR = 29,  // T
};

// What processRow keeps for the effects of one channel.
struct RowContext {
    Song* song;
    const Cell& cell;
    const Instrument& instrument;
    Sample& sample;
    std::int32_t savedPeriod; // the channel's state before the row, for EDy
    std::int32_t savedVolume;
    std::int32_t savedPan;
    bool hasNote; // the cell names a note (not a key-off)
    bool& jumped; // a position jump (Bxx) has been seen in this row
};

void rememberNonZero(std::uint8_t& memory, std::uint8_t value) {
    if (value != 0) memory = value;
}

void extendedEffect(Channel& c, const RowContext& row) {
    const std::uint8_t x = row.cell.param >> 4;
    const std::uint8_t y = row.cell.param & 0x0F;
    Song* song = row.song;
    switch (x) {
    case 0x1: // fine portamento up
        rememberNonZero(c.finePortaUpSpeed, y);
        c.period = limitPeriod(std::int64_t(c.period) - c.finePortaUpSpeed * 4);
        break;
    case 0x2: // fine portamento down
        rememberNonZero(c.finePortaDownSpeed, y);
        c.period = limitPeriod(std::int64_t(c.period) + c.finePortaDownSpeed * 4);
        break;
    case 0x4: // vibrato waveform
        c.waveforms = static_cast<std::uint8_t>((c.waveforms & 0xF0) | y);
        break;
    // 0x5, set finetune: applies to the note of this row only (processRow), the sample keeps
    // its own finetune for later notes.
    case 0x6: // pattern loop
        if (y == 0) {
            c.loopRow = song->row;
        } else {
            if (c.loopCount == 0) {
                c.loopCount = y;
            } else {
                c.loopCount -= 1;
            }
            // The row step that follows this row goes to loopRow.
            if (c.loopCount != 0) song->row = c.loopRow - 1;
        }
        break;
    case 0x7: // tremolo waveform
        c.waveforms = static_cast<std::uint8_t>((c.waveforms & 0x0F) | (y << 4));
        break;
    case 0x8: // set panning
        c.pan = y * 16;
        c.changes |= CHANGE_PAN;
        break;
    case 0xA: // fine volume slide up
        rememberNonZero(c.fineVolumeSlide, y);
        c.volume += c.fineVolumeSlide;
        if (c.volume > 64) c.volume = 64;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0xB: // fine volume slide down, sharing the memory of EAy
        rememberNonZero(c.fineVolumeSlide, y);
        c.volume -= c.fineVolumeSlide;
        if (c.volume < 0) c.volume = 0;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0xD: // note delay: the note starts on tick y; until then the previous one sounds on.
              // ED0 plays the note now, as a cell without delay does.
        if (y == 0) break;
        c.changes &= ~(CHANGE_FREQUENCY | CHANGE_VOLUME | CHANGE_PAN | CHANGE_TRIGGER);
        c.period = row.savedPeriod;
        c.volume = row.savedVolume;
        c.pan = row.savedPan;
        break;
    case 0xE: // pattern delay
        song->patternDelay = y * song->speed;
        break;
    default: // E0y, E3y, E9y, ECy, EFy: nothing on tick 0
        break;
    }
}

void rowEffect(Channel& c, const RowContext& row) {
    const std::uint8_t param = row.cell.param;
    const std::uint8_t x = param >> 4;
    const std::uint8_t y = param & 0x0F;
    Song* song = row.song;
    switch (row.cell.effect) {
    case 0x01: // portamento up
        rememberNonZero(c.portaUpSpeed, param);
        break;
    case 0x02: // portamento down
        rememberNonZero(c.portaDownSpeed, param);
        break;
    case 0x03: // tone portamento: slide to the new note instead of starting it
        rememberNonZero(c.tonePortaSpeed, param);
        c.tonePortaTarget = c.targetPeriod;
        c.changes &= ~(CHANGE_FREQUENCY | CHANGE_TRIGGER);
        break;
    case 0x04: // vibrato
        rememberNonZero(c.vibratoSpeed, x);
        rememberNonZero(c.vibratoDepth, y);
        vibrato(c);
        break;
    case 0x05: // tone portamento and volume slide
        c.tonePortaTarget = c.targetPeriod;
        rememberNonZero(c.volumeSlide, param);
        c.changes &= ~(CHANGE_FREQUENCY | CHANGE_TRIGGER);
        break;
    case 0x06: // vibrato and volume slide
        rememberNonZero(c.volumeSlide, param);
        vibrato(c);
        break;
    case 0x07: // tremolo
        rememberNonZero(c.tremoloSpeed, x);
        rememberNonZero(c.tremoloDepth, y);
        break;
    case 0x08: // set panning
        c.pan = param;
        c.changes |= CHANGE_PAN;
        break;
    case 0x09: { // sample offset: an offset past the sample's end stops the voice
        if (param != 0) c.sampleOffset = param;
        const std::uint64_t offset = std::uint64_t(c.sampleOffset) * 256;
        const std::uint64_t end = std::uint64_t(row.sample.loopStart) + row.sample.loopLength;
        if (offset >= end) {
            c.changes &= ~CHANGE_TRIGGER;
            c.changes |= CHANGE_STOP;
        } else {
            c.voice->startOffset = static_cast<std::uint32_t>(offset);
        }
        break;
    }
    case 0x0A: // volume slide
        rememberNonZero(c.volumeSlide, param);
        break;
    case 0x0B: // position jump
        song->nextRow = 0;
        song->nextOrder = param >= song->songLength ? 0 : param;
        row.jumped = true;
        break;
    case 0x0C: // set volume, with no upper limit: above 64 plays louder than full volume
        c.volume = param;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0x0D: // pattern break: the row number is written as two decimal digits
        song->nextRow = 10 * x + y;
        if (song->nextRow > 63) song->nextRow = 0;
        if (!row.jumped) song->nextOrder = song->order + 1;
        if (song->nextOrder >= song->songLength) song->nextOrder = 0;
        break;
    case 0x0E:
        extendedEffect(c, row);
        break;
    case 0x0F: // speed below 32 (0 included), else tempo
        if (param < 32) {
            song->speed = param;
        } else {
            setBpm(song, param);
        }
        break;
    case 0x10: // G: global volume
        song->globalVolume = param > 64 ? 64 : param;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0x11: // H: global volume slide
        rememberNonZero(song->globalVolumeSlide, param);
        break;
    case 0x15: // L: envelope position; the panning envelope is not moved
        if (row.instrument.volumeType & ENVELOPE_ON) setEnvelopePosition(c, row.instrument, param);
        break;
    case 0x19: // P: panning slide
        if (param != 0) {
            c.panSlide = param;
            c.changes |= CHANGE_PAN;
        }
        break;
    case 0x1B: // R: multi retrigger; the count runs on across rows, a note restarts it
        if (param != 0) {
            c.retrigVolume = x;
            c.retrigInterval = y;
        }
        if (row.hasNote) {
            c.retrigCount = 0;
        } else {
            multiRetrigger(c);
        }
        break;
    case 0x1D: // T: tremor; a zero parameter keeps the previous lengths. The cycle moves on
               // the later ticks only: tick 0 holds the state the last tick left.
        if (param != 0) {
            c.tremorOn = x + 1;
            c.tremorOff = y + 1;
        }
        if (c.tremorSilent) c.volumeDelta = -c.volume;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0x21: // X: extra fine portamento
        if (x == 1) {
            rememberNonZero(c.extraFineUpSpeed, y);
            c.period = limitPeriod(std::int64_t(c.period) - c.extraFineUpSpeed);
        } else if (x == 2) {
            rememberNonZero(c.extraFineDownSpeed, y);
            c.period = limitPeriod(std::int64_t(c.period) + c.extraFineDownSpeed);
        }
        break;
    default: // arpeggio, key off (already released) and the rest: nothing on tick 0
        break;
    }
}

} // namespace

std::int32_t channelsInPlay(const Song* song) {
    std::int32_t count = song->channelCount;
    if (count < 0) count = 0;
    if (count > MAX_CHANNELS) count = MAX_CHANNELS;
    return count;
}

const Pattern* patternAt(const Song* song, std::int32_t order) {
    if (order < 0 || order >= MAX_ORDERS || song->patterns == nullptr) return nullptr;
    const std::int32_t index = song->orderTable[order];
    if (index >= song->patternCount) return nullptr;
    return &song->patterns[index];
}

const Cell* rowCells(const Song* song, std::int32_t order, std::int32_t row) {
    const Pattern* pattern = patternAt(song, order);
    if (pattern == nullptr || pattern->data == nullptr || row < 0 || row >= pattern->rows) {
        return nullptr;
    }
    return pattern->data + std::int64_t(row) * song->channelCount;
}

Selection selectInstrument(const Song* song, const Channel& channel) {
    if (channel.instrument >= song->instrumentCount || song->instruments == nullptr) {
        return {&dummyInstrument, &dummySample};
    }
    const Instrument* instrument = &song->instruments[channel.instrument];
    if (channel.note >= SAMPLE_MAP_NOTES) return {instrument, &dummySample};
    const std::uint8_t slot = instrument->sampleMap[channel.note];
    if (slot >= INSTRUMENT_SAMPLES || instrument->samples[slot] == nullptr) {
        return {instrument, &dummySample};
    }
    return {instrument, instrument->samples[slot]};
}

void applyVolumeColumn(Channel& c, std::uint8_t value) {
    const std::uint8_t y = value & 0x0F;
    if (value >= 0x10 && value <= 0x50) {
        c.volume = value - 0x10;
        c.changes |= CHANGE_VOLUME;
        return;
    }
    switch (value >> 4) {
    case 0x6: // slide down: on this tick and every later one of the row
    case 0x8: // fine slide down: on this tick only
        c.volume -= y;
        if (c.volume < 0) c.volume = 0;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0x7: // slide up
    case 0x9: // fine slide up
        c.volume += y;
        if (c.volume > 64) c.volume = 64;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0xA:
        c.vibratoSpeed = y;
        break;
    case 0xB:
        c.vibratoDepth = y;
        break;
    case 0xC:
        c.pan = y * 16;
        c.changes |= CHANGE_PAN;
        break;
    case 0xD: // pan slides are not clamped here; updateVoice clamps the final pan
        c.pan = limitPanSlide(std::int64_t(c.pan) - y);
        c.changes |= CHANGE_PAN;
        break;
    case 0xE:
        c.pan = limitPanSlide(std::int64_t(c.pan) + y);
        c.changes |= CHANGE_PAN;
        break;
    case 0xF: // tone portamento: sets speed and target and suppresses the restart only
        if (y != 0) c.tonePortaSpeed = y * 16;
        c.tonePortaTarget = c.targetPeriod;
        c.changes &= ~CHANGE_TRIGGER;
        break;
    default: // 0x01..0x0F, 0x51..0x5F
        break;
    }
}

void processRow(Song* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    bool jumped = false;

    // The later ticks of the row read these cells, even after a pattern loop moves row.
    rowInPlay = {song->order, song->row};
    // A row that does not exist (a pattern of 0 rows) plays as empty cells.
    const Cell* cells = rowCells(song, song->order, song->row);
    const std::int32_t count = channelsInPlay(song);

    for (std::int32_t i = 0; i < count; ++i) {
        Channel& c = channels[i];
        const Cell cell = cells ? cells[i] : Cell{};
        const bool portamento =
            cell.effect == EFFECT_TONE_PORTAMENTO || cell.effect == EFFECT_TONE_PORTAMENTO_SLIDE;
        const bool hasNote = cell.note != 0 && cell.note != KEY_OFF;

        if (cell.instrument != 0 && !portamento) c.instrument = cell.instrument - 1;
        if (hasNote && !portamento) c.note = cell.note - 1;

        const Selection selection = selectInstrument(song, c);
        const Instrument& instrument = *selection.instrument;
        Sample& sample = *selection.sample;

        const RowContext row{song,     cell,  instrument, sample, c.period,
                             c.volume, c.pan, hasNote,    jumped};

        // The last tremolo offset stays in the volume when the tremolo ends.
        if (c.lastEffect == EFFECT_TREMOLO && cell.effect != EFFECT_TREMOLO) {
            c.volume += c.volumeDelta;
        }
        c.volumeDelta = 0;
        c.changes = 0;
        c.lastEffect = cell.effect;

        if (hasNote) {
            // E5y sets the finetune of this row's note; the next note without it uses the
            // sample's own again. E58 is neutral, E50 -128, E5F +112.
            std::int8_t finetune = sample.finetune;
            if (cell.effect == EFFECT_EXTENDED && (cell.param >> 4) == 0x5) {
                finetune = static_cast<std::int8_t>(((cell.param & 0x0F) - 8) * 16);
            }
            c.realNote = static_cast<std::uint8_t>(cell.note + sample.relativeNote - 1);
            c.targetPeriod = notePeriod(song, c.realNote, finetune);
            if (!portamento) c.period = c.targetPeriod;
            c.changes = CHANGE_TRIGGER;
        }
        c.periodDelta = 0;
        c.changes |= CHANGE_FREQUENCY | CHANGE_VOLUME;

        // Also in a portamento cell, where the sample is still that of the previous note.
        if (cell.instrument != 0) resetChannel(c, sample);
        const std::int32_t volumeBefore = c.volume;
        if (cell.volumeColumn != 0) applyVolumeColumn(c, cell.volumeColumn);
        // Volume-column vibrato changes the depth of the running vibrato and keeps its offset.
        if ((cell.volumeColumn >> 4) == 0xB) vibrato(c);
        // Kxx releases the key on tick xx of the row: K00 at once, the rest later.
        if (cell.note == KEY_OFF || (cell.effect == EFFECT_KEY_OFF && cell.param == 0)) {
            c.keyReleased = 1;
        }

        if (instrument.volumeType & ENVELOPE_ON) {
            if (!c.volEnvDone) stepEnvelope(c, instrument, VOLUME_ENVELOPE);
        } else if (c.keyReleased) {
            // A key-off silences an instrument without volume envelope at once.
            c.volEnvValue = 0;
        }
        if ((instrument.panType & ENVELOPE_ON) && !c.panEnvDone) {
            stepEnvelope(c, instrument, PAN_ENVELOPE);
        }
        if (c.keyReleased) {
            c.fadeoutVolume -= instrument.fadeout;
            if (c.fadeoutVolume < 0) c.fadeoutVolume = 0;
            c.changes |= CHANGE_VOLUME;
        }

        rowEffect(c, row);
        if (hasNote && (c.changes & CHANGE_TRIGGER)) rememberSoundedNote(c);
        // A note ends a silence that tremor left behind (also a portamento or legato one);
        // a delayed note ends it on its own tick.
        const bool delayed =
            cell.effect == EFFECT_EXTENDED && (cell.param >> 4) == 0xD && (cell.param & 0x0F) != 0;
        const bool volumeSet = (hasNote && !delayed) || cell.instrument != 0 ||
                               (cell.volumeColumn >= 0x10 && cell.volumeColumn <= 0x50) ||
                               cell.effect == EFFECT_SET_VOLUME || c.volume != volumeBefore;
        holdTremorSilence(c, cell.effect == EFFECT_TREMOR, volumeSet);
        autoVibrato(c, instrument);
        updateVoice(c, &sample, song);
    }
}
