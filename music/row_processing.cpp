// Row processing: the tick-0 work of every row. Reads the row's cells, latches notes and
// instruments, runs the volume column and the tick-0 part of every effect, and hands jumps,
// breaks, loops and delays to the song position. The row effects live here; their per-tick
// parts live with the tick effects.
#include "music/row_processing.h"

#include <cstdint>

#include "music/effect_numbers.h"
#include "music/envelopes.h"
#include "music/modulation.h"
#include "music/song_position.h"
#include "music/voice.h"
#include "music/voice_update.h"

namespace {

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
    case EXTENDED_FINE_PORTA_UP:
        rememberNonZero(c.finePortaUpSpeed, y);
        c.period = limitPeriod(std::int64_t(c.period) - c.finePortaUpSpeed * 4);
        break;
    case EXTENDED_FINE_PORTA_DOWN:
        rememberNonZero(c.finePortaDownSpeed, y);
        c.period = limitPeriod(std::int64_t(c.period) + c.finePortaDownSpeed * 4);
        break;
    case EXTENDED_GLISSANDO:
        c.glissando = y != 0 ? 1 : 0;
        break;
    case EXTENDED_VIBRATO_WAVEFORM:
        c.waveforms = static_cast<std::uint8_t>((c.waveforms & 0xF0) | y);
        break;
    // 0x5, set finetune: applies to the note of this row only (processRow), the sample keeps
    // its own finetune for later notes.
    case EXTENDED_PATTERN_LOOP:
        patternLoop(song, c, y);
        break;
    case EXTENDED_TREMOLO_WAVEFORM:
        c.waveforms = static_cast<std::uint8_t>((c.waveforms & 0x0F) | (y << 4));
        break;
    case EXTENDED_SET_PANNING:
        c.pan = y * 16;
        c.changes |= CHANGE_PAN;
        break;
    case EXTENDED_FINE_VOLUME_UP:
        rememberNonZero(c.fineVolumeUpSlide, y);
        c.volume += c.fineVolumeUpSlide;
        if (c.volume > 64) c.volume = 64;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case EXTENDED_FINE_VOLUME_DOWN: // EB0 repeats the last EBy, never an EAy
        rememberNonZero(c.fineVolumeDownSlide, y);
        c.volume -= c.fineVolumeDownSlide;
        if (c.volume < 0) c.volume = 0;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case EXTENDED_NOTE_DELAY: // the note starts on tick y; until then the previous one sounds on.
                              // ED0 plays the note now, as a cell without delay does.
        if (y == 0) break;
        // The previous note's volume goes on changing and being heard (the volume column's
        // slides act on it); only its pitch, panning and the restart wait for the delay.
        c.changes &= ~(CHANGE_FREQUENCY | CHANGE_PAN | CHANGE_TRIGGER);
        c.period = row.savedPeriod;
        c.volume = row.savedVolume;
        c.pan = row.savedPan;
        break;
    case EXTENDED_PATTERN_DELAY:
        delayPattern(song, y);
        break;
    case EXTENDED_RETRIGGER: // E90 restarts the sample on tick 0 (E9y with y > 0 acts later)
        if (y == 0) c.changes |= CHANGE_TRIGGER;
        break;
    case EXTENDED_NOTE_CUT: // EC0 cuts at once, over the volume column's volume (ECy later)
        if (y == 0) {
            c.volume = 0;
            c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        }
        break;
    default: // E0y, EFy: nothing on tick 0
        break;
    }
}

// With glissando on, a tone-portamento row's first tick also plays the note nearest the slid
// period, as its later ticks do.
void glissandoOnTickZero(Channel& c, const Song* song) {
    if (!c.glissando) return;
    c.periodDelta = nearestNoteOffset(song, c.period, c.finetune);
    c.changes |= CHANGE_FREQUENCY;
}

void rowEffect(Channel& c, const RowContext& row) {
    const std::uint8_t param = row.cell.param;
    const std::uint8_t x = param >> 4;
    const std::uint8_t y = param & 0x0F;
    Song* song = row.song;
    switch (row.cell.effect) {
    case EFFECT_PORTA_UP:
        rememberNonZero(c.portaUpSpeed, param);
        break;
    case EFFECT_PORTA_DOWN:
        rememberNonZero(c.portaDownSpeed, param);
        break;
    case EFFECT_TONE_PORTAMENTO: // slide to the new note instead of starting it
        rememberNonZero(c.tonePortaSpeed, param);
        // Beside a volume-column Mx with a speed of its own, that speed holds for both.
        if ((row.cell.volumeColumn >> 4) == 0xF && (row.cell.volumeColumn & 0x0F) != 0) {
            c.tonePortaSpeed = (row.cell.volumeColumn & 0x0F) * 16;
        }
        c.changes &= ~(CHANGE_FREQUENCY | CHANGE_TRIGGER);
        glissandoOnTickZero(c, row.song);
        break;
    case EFFECT_VIBRATO:
        rememberNonZero(c.vibratoSpeed, x);
        rememberNonZero(c.vibratoDepth, y);
        vibrato(c);
        break;
    case EFFECT_TONE_PORTAMENTO_SLIDE:
        rememberNonZero(c.volumeSlide, param);
        c.changes &= ~(CHANGE_FREQUENCY | CHANGE_TRIGGER);
        glissandoOnTickZero(c, row.song);
        break;
    case EFFECT_VIBRATO_SLIDE:
        rememberNonZero(c.volumeSlide, param);
        vibrato(c);
        break;
    case EFFECT_TREMOLO:
        rememberNonZero(c.tremoloSpeed, x);
        rememberNonZero(c.tremoloDepth, y);
        break;
    case EFFECT_SET_PANNING:
        c.pan = param;
        c.changes |= CHANGE_PAN;
        break;
    case EFFECT_SAMPLE_OFFSET: { // an offset past the sample's end stops the voice
        // It belongs to the note that starts on its row: without one (no note, a tone
        // portamento's note) neither the offset nor its memory changes.
        if (!(c.changes & CHANGE_TRIGGER)) break;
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
    case EFFECT_VOLUME_SLIDE:
        rememberNonZero(c.volumeSlide, param);
        break;
    case EFFECT_POSITION_JUMP:
        positionJump(song, param);
        row.jumped = true;
        break;
    case EFFECT_SET_VOLUME: // with no upper limit: above 64 plays louder than full volume
        c.volume = param;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case EFFECT_PATTERN_BREAK:
        patternBreak(song, param, row.jumped);
        break;
    case EFFECT_EXTENDED:
        extendedEffect(c, row);
        break;
    case EFFECT_SPEED_TEMPO: // speed below 32 (0 included), else tempo
        if (param < 32) {
            song->speed = param;
        } else {
            setBpm(song, param);
        }
        break;
    case EFFECT_GLOBAL_VOLUME:
        song->globalVolume = param > 64 ? 64 : param;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case EFFECT_GLOBAL_VOLUME_SLIDE:
        rememberNonZero(song->globalVolumeSlide, param);
        break;
    case EFFECT_ENVELOPE_POSITION: // the panning envelope moves with the volume envelope
        if (row.instrument.volumeType & ENVELOPE_ON) {
            setEnvelopePosition(c, row.instrument, VOLUME_ENVELOPE, param);
            setEnvelopePosition(c, row.instrument, PAN_ENVELOPE, param);
        }
        break;
    case EFFECT_PANNING_SLIDE:
        if (param != 0) {
            c.panSlide = param;
            c.changes |= CHANGE_PAN;
        }
        break;
    case EFFECT_MULTI_RETRIGGER: // the count runs on across rows and notes (an instrument
                                 // number restarts it). Tick 0 counts, except beside a
                                 // volume-column set-volume above 0.
        if (param != 0) {
            c.retrigVolume = x;
            c.retrigInterval = y;
        }
        if (row.cell.volumeColumn < 0x11 || row.cell.volumeColumn > 0x50) multiRetrigger(c);
        break;
    case EFFECT_TREMOR: // a zero parameter keeps the previous lengths. The cycle moves on
                        // the later ticks only: tick 0 holds the state the last tick left.
        if (param != 0) {
            c.tremorOn = x + 1;
            c.tremorOff = y + 1;
        }
        if (c.tremorSilent) c.volumeDelta = -c.volume;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case EFFECT_EXTRA_FINE_PORTA:
        if (x == 1) {
            rememberNonZero(c.extraFineUpSpeed, y);
            c.period = limitPeriod(std::int64_t(c.period) - c.extraFineUpSpeed);
        } else if (x == 2) {
            rememberNonZero(c.extraFineDownSpeed, y);
            c.period = limitPeriod(std::int64_t(c.period) + c.extraFineDownSpeed);
        } else if (x == 6) {
            addRowTicks(row.song, y);
        }
        break;
    default: // arpeggio, key off (already released) and the rest: nothing on tick 0
        break;
    }
}

} // namespace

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

void rememberSoundedNote(Channel& c) {
    c.soundedNote = c.note;
    c.soundedInstrument = c.instrument;
    c.soundedRealNote = c.realNote;
    c.soundedPeriod = c.targetPeriod;
}

void releaseKey(Channel& c, const Instrument& instrument) {
    c.keyReleased = 1;
    // Without a volume envelope the key-off silences the channel's volume: a later volume
    // command, or an instrument number, makes it heard again while the fade-out runs on.
    if (!(instrument.volumeType & ENVELOPE_ON)) {
        c.volume = 0;
        c.changes |= CHANGE_JUMP;
    }
    c.changes |= CHANGE_VOLUME;
}

void playKeyOff(Channel& c, const Instrument& instrument, const Sample& sample,
                bool withInstrument) {
    releaseKey(c, instrument);
    // The instrument number gives back the playing sample's volume and panning; the key stays
    // released and the fade-out goes on.
    if (withInstrument) {
        c.volume = sample.volume;
        c.pan = sample.panning;
        c.changes |= CHANGE_VOLUME | CHANGE_PAN | CHANGE_JUMP;
    }
}

std::uint8_t volumeColumnOf(const Cell& cell, bool keyOff) {
    // A key-off ignores the volume column's set-panning command.
    if (keyOff && (cell.volumeColumn >> 4) == 0xC) return 0;
    return cell.volumeColumn;
}

void applyVolumeColumn(Channel& c, std::uint8_t value) {
    const std::uint8_t y = value & 0x0F;
    if (value >= 0x10 && value <= 0x50) {
        c.volume = value - 0x10;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        return;
    }
    switch (value >> 4) {
    case 0x6: // the slides (volume down, up, pan left, right) act on the row's later ticks only
    case 0x7:
    case 0xD:
    case 0xE:
        break;
    case 0x8: // fine slide down: on this tick only
        c.volume -= y;
        if (c.volume < 0) c.volume = 0;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case 0x9: // fine slide up
        c.volume += y;
        if (c.volume > 64) c.volume = 64;
        c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        break;
    case 0xA:
        c.vibratoSpeed = y;
        break;
    case 0xB: // vibrato depth; 0 keeps the remembered one
        if (y != 0) c.vibratoDepth = y;
        break;
    case 0xC:
        c.pan = y * 16;
        c.changes |= CHANGE_PAN;
        break;
    case 0xF: // tone portamento: sets the speed and suppresses the restart
        if (y != 0) c.tonePortaSpeed = y * 16;
        c.changes &= ~CHANGE_TRIGGER;
        break;
    default: // 0x01..0x0F, 0x51..0x5F
        break;
    }
}

void processRow(Song* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    song->extraRowTicks = 0;
    bool jumped = false;

    // The later ticks of the row read these cells, even after a pattern loop moves row.
    rowInPlay = {song->order, song->row};
    // A row that does not exist (a pattern of 0 rows) plays as empty cells.
    const Cell* cells = rowCells(song, song->order, song->row);
    const std::int32_t count = channelsInPlay(song);

    for (std::int32_t i = 0; i < count; ++i) {
        Channel& c = channels[i];
        const Cell cell = cells ? cells[i] : Cell{};
        const bool delayEffect =
            cell.effect == EFFECT_EXTENDED && (cell.param >> 4) == EXTENDED_NOTE_DELAY;
        const bool delayed = delayEffect && (cell.param & 0x0F) != 0;
        // Tone portamento in the effect, or in the volume column (Mx) unless the note is
        // delayed, slides to the cell's note instead of playing it.
        const bool portamento = cell.effect == EFFECT_TONE_PORTAMENTO ||
                                cell.effect == EFFECT_TONE_PORTAMENTO_SLIDE ||
                                ((cell.volumeColumn >> 4) == 0xF && !delayEffect);
        // A key-off in the note's place (=== or K00): a note beside K00 is not played, and an
        // instrument number does not change the instrument.
        const bool keyOff =
            cell.note == KEY_OFF || (cell.effect == EFFECT_KEY_OFF && cell.param == 0);
        const bool hasNote = cell.note != 0 && !keyOff;

        if (cell.instrument != 0 && !portamento) c.nextInstrument = cell.instrument - 1;
        if (hasNote && !portamento) {
            c.note = cell.note - 1;
            c.instrument = c.nextInstrument;
        }

        const Selection selection = selectInstrument(song, c);
        const Instrument& instrument = *selection.instrument;
        Sample& sample = *selection.sample;

        const RowContext row{song,     cell,  instrument, sample, c.period,
                             c.volume, c.pan, hasNote,    jumped};

        // The last tremolo offset stays in the volume when the tremolo ends; while it goes
        // on, tick 0 holds the offset the row before ended with.
        const std::int32_t tremoloHeld = c.lastEffect == EFFECT_TREMOLO ? c.volumeDelta : 0;
        if (c.lastEffect == EFFECT_TREMOLO && cell.effect != EFFECT_TREMOLO) {
            c.volume += c.volumeDelta;
        }
        c.volumeDelta = 0;
        c.changes = 0;
        c.lastEffect = cell.effect;

        // A note that its sample's relative note takes below C-0 restarts the sample at the
        // pitch the channel had (none before its first note); one above A#9 is not played.
        const std::int32_t sampleNote = cell.note + sample.relativeNote - 1;
        // (A cell note past B-7, which only a malformed file holds, plays the silent sample.)
        const bool outOfRange =
            hasNote && cell.note <= 96 && (sampleNote < 0 || sampleNote > HIGHEST_NOTE);
        if (outOfRange && sampleNote < 0) c.changes = CHANGE_TRIGGER;
        if (hasNote && !outOfRange) {
            // E5y sets the finetune of this row's note; the next note without it uses the
            // sample's own again. E58 is neutral, E50 -128, E5F +112. A tone portamento's
            // note keeps the finetune of the note that sounds, whose sample it does not take.
            std::int8_t finetune = portamento ? c.finetune : sample.finetune;
            if (cell.effect == EFFECT_EXTENDED && (cell.param >> 4) == EXTENDED_FINETUNE) {
                finetune = static_cast<std::int8_t>(((cell.param & 0x0F) - 8) * 16);
            }
            c.realNote = static_cast<std::uint8_t>(cell.note + sample.relativeNote - 1);
            c.targetPeriod = notePeriod(song, c.realNote, finetune);
            c.finetune = finetune;
            c.tonePortaReached = 0;
            // Only a tone portamento's own note gives it a target: after a note played
            // plainly, a tone portamento without a note slides on to the target it had.
            if (portamento) c.tonePortaTarget = c.targetPeriod;
            if (!portamento) c.period = c.targetPeriod;
            c.changes = CHANGE_TRIGGER;
        }
        c.periodDelta = 0;
        c.changes |= CHANGE_FREQUENCY | CHANGE_VOLUME;

        if (keyOff) {
            // Kxx releases the key on tick xx of the row: K00 at once, the rest later; a
            // delayed key-off on the delay's tick.
            if (!delayed) playKeyOff(c, instrument, sample, cell.instrument != 0);
        } else if (cell.instrument != 0 && !delayed) {
            // Also in a portamento cell, where the sample is still that of the previous note.
            // A delayed note's instrument resets the channel on the delay's tick.
            resetChannel(c, instrument, sample);
        }
        const std::int32_t volumeBefore = c.volume;
        // Beside a delayed note the volume column's tone portamento keeps the speed it had:
        // its ticks slide on at that speed toward the old target, and the note, when it
        // comes, is played as it is.
        const bool keepsPortaSpeed = delayed && (cell.volumeColumn >> 4) == 0xF;
        if (cell.volumeColumn != 0 && !keepsPortaSpeed) {
            applyVolumeColumn(c, volumeColumnOf(cell, keyOff));
        }
        // Volume-column vibrato changes the depth of the running vibrato and keeps its offset.
        if ((cell.volumeColumn >> 4) == 0xB) vibrato(c);

        stepEnvelopesAndFadeOut(c, instrument);

        rowEffect(c, row);
        if (hasNote && (c.changes & CHANGE_TRIGGER)) rememberSoundedNote(c);
        // A note ends a silence that tremor left behind (also a portamento or legato one);
        // a delayed note ends it on its own tick.
        const bool volumeSet = (hasNote && !delayed) || cell.instrument != 0 ||
                               (cell.volumeColumn >= 0x10 && cell.volumeColumn <= 0x50) ||
                               cell.effect == EFFECT_SET_VOLUME || c.volume != volumeBefore;
        holdTremorSilence(c, cell.effect == EFFECT_TREMOR, volumeSet);
        if (cell.effect == EFFECT_TREMOLO && !volumeSet) c.volumeDelta = tremoloHeld;
        autoVibrato(c, instrument);
        updateVoice(c, &sample, song);
    }
}
