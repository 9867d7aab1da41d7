// The sequencer tick: songTick moves through the order table row by row, running processRow on
// tick 0 of each row and processTick on the others. The per-tick parts of the effects live
// here, beside it; their tick-0 parts live with row processing.
#include <cstdint>

#include "music/sequencer.h"

namespace {

constexpr std::uint8_t EFFECT_KEY_OFF = 20; // K
constexpr std::uint8_t EFFECT_TREMOR = 29;  // T

std::int32_t patternRows(const Song* song, std::int32_t order) {
    const Pattern* pattern = patternAt(song, order);
    return pattern ? pattern->rows : 0;
}

// Volume slide of A, 5 and 6 from the remembered parameter: up by x, else down by y.
void volumeSlide(Channel& c) {
    const std::int32_t x = c.volumeSlide >> 4;
    const std::int32_t y = c.volumeSlide & 0x0F;
    if (x != 0) {
        c.volume += x;
        if (c.volume > 64) c.volume = 64;
    } else {
        c.volume -= y;
        if (c.volume < 0) c.volume = 0;
    }
    c.changes |= CHANGE_VOLUME;
}

void advanceVibrato(Channel& c) {
    c.vibratoPos = static_cast<std::int8_t>(c.vibratoPos + c.vibratoSpeed);
    if (c.vibratoPos > 31) c.vibratoPos = static_cast<std::int8_t>(c.vibratoPos - 64);
}

// Rxy: the volume change of a retrigger, by x.
std::int32_t retrigVolume(std::int32_t volume, std::uint8_t kind) {
    switch (kind) {
    case 1:
        return volume - 1;
    case 2:
        return volume - 2;
    case 3:
        return volume - 4;
    case 4:
        return volume - 8;
    case 5:
        return volume - 16;
    case 6:
        return volume * 2 / 3;
    case 7:
        return volume >> 1;
    case 9:
        return volume + 1;
    case 10:
        return volume + 2;
    case 11:
        return volume + 4;
    case 12:
        return volume + 8;
    case 13:
        return volume + 16;
    case 14:
        return volume * 3 / 2;
    case 15:
        return volume * 2;
    default:
        return volume; // 8: unchanged
    }
}

// Offset of an arpeggio note n semitones above the channel's note, for this tick's sample.
std::int32_t arpeggioOffset(const Song* song, const Channel& c, const Sample& sample,
                            std::int32_t semitones) {
    if (song->flags & SONG_LINEAR_FREQUENCIES) return semitones * 64;
    return amigaPeriod(c.realNote + semitones, sample.finetune) -
           amigaPeriod(c.realNote, sample.finetune);
}

void volumeColumnTick(Channel& c, std::uint8_t value) {
    const std::uint8_t y = value & 0x0F;
    switch (value >> 4) {
    case 0x6:
        c.volume -= y;
        if (c.volume < 0) c.volume = 0;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0x7:
        c.volume += y;
        if (c.volume > 64) c.volume = 64;
        c.changes |= CHANGE_VOLUME;
        break;
    case 0xB:
        c.vibratoDepth = y;
        vibrato(c);
        advanceVibrato(c);
        break;
    case 0xD: // not clamped here; updateVoice clamps the final pan
        c.pan = limitPanSlide(std::int64_t(c.pan) - y);
        c.changes |= CHANGE_PAN;
        break;
    case 0xE:
        c.pan = limitPanSlide(std::int64_t(c.pan) + y);
        c.changes |= CHANGE_PAN;
        break;
    case 0xF:
        tonePortamento(c);
        break;
    default:
        break;
    }
}

// What one tick's effect step may change beyond the channel: the instrument and sample (EDy
// without a note replays the last note that sounded, which may use others than the latched).
struct TickContext {
    Song* song;
    const Cell& cell;
    Selection selection;
};

void extendedEffectTick(Channel& c, TickContext& t) {
    const Cell& cell = t.cell;
    const Song* song = t.song;
    const std::int32_t y = cell.param & 0x0F;
    switch (cell.param >> 4) {
    case 0x9: // retrigger every y ticks of the row
        if (y != 0 && song->tick % y == 0) {
            c.changes |= CHANGE_TRIGGER | CHANGE_FREQUENCY | CHANGE_VOLUME;
        }
        break;
    case 0xC: // note cut
        if (song->tick == y) {
            c.volume = 0;
            c.changes |= CHANGE_VOLUME;
        }
        break;
    case 0xD: // note delay: the row's note starts now; before, the previous one sounds on.
              // ED0 has played its note on tick 0 already.
        if (y == 0) break;
        if (song->tick == y) {
            if (cell.note == 0 || cell.note == KEY_OFF) {
                // No note of its own: replay the last note that actually sounded.
                c.note = c.soundedNote;
                if (cell.instrument == 0) c.instrument = c.soundedInstrument;
                c.realNote = c.soundedRealNote;
                c.targetPeriod = c.soundedPeriod;
                t.selection = selectInstrument(song, c);
            }
            resetChannel(c, *t.selection.sample);
            c.period = c.targetPeriod;
            c.changes |= CHANGE_FREQUENCY;
            if (cell.volumeColumn != 0) applyVolumeColumn(c, cell.volumeColumn);
            c.changes |= CHANGE_TRIGGER;
            rememberSoundedNote(c);
        } else {
            c.changes &= ~(CHANGE_FREQUENCY | CHANGE_VOLUME | CHANGE_PAN | CHANGE_TRIGGER);
        }
        break;
    default:
        break;
    }
}

void effectTick(Channel& c, TickContext& t) {
    const Cell& cell = t.cell;
    Song* song = t.song;
    switch (cell.effect) {
    case 0x00: // arpeggio: base note, +x, +y semitones by turns, counted down from the speed:
               // at speed 6, ticks 1 and 4 play +y, ticks 2 and 5 +x, ticks 0 and 3 the base
        if (cell.param != 0) {
            std::int32_t semitones = 0;
            switch (((song->speed - song->tick) % 3 + 3) % 3) {
            case 1:
                semitones = cell.param >> 4;
                break;
            case 2:
                semitones = cell.param & 0x0F;
                break;
            default:
                break;
            }
            c.periodDelta = arpeggioOffset(song, c, *t.selection.sample, semitones);
            c.changes |= CHANGE_FREQUENCY;
        }
        break;
    case 0x01: // portamento up, not past period 56
        c.period -= c.portaUpSpeed * 4;
        if (c.period < 56) c.period = 56;
        c.periodDelta = 0;
        c.changes |= CHANGE_FREQUENCY;
        break;
    case 0x02: // portamento down: no upper limit; the frequency floor catches it
        c.period = limitPeriod(std::int64_t(c.period) + c.portaDownSpeed * 4);
        c.periodDelta = 0;
        c.changes |= CHANGE_FREQUENCY;
        break;
    case 0x03:
        c.periodDelta = 0;
        tonePortamento(c);
        break;
    case 0x04:
        vibrato(c);
        advanceVibrato(c);
        break;
    case 0x05:
        c.periodDelta = 0;
        tonePortamento(c);
        volumeSlide(c);
        break;
    case 0x06:
        vibrato(c);
        advanceVibrato(c);
        volumeSlide(c);
        break;
    case 0x07:
        tremolo(c);
        break;
    case 0x0A:
        volumeSlide(c);
        break;
    case 0x0E:
        extendedEffectTick(c, t);
        break;
    case 0x11: { // H: global volume slide; no change flag, voices hear it at their next
                 // volume update
        const std::int32_t x = song->globalVolumeSlide >> 4;
        const std::int32_t y = song->globalVolumeSlide & 0x0F;
        if (x != 0) {
            song->globalVolume += x;
            if (song->globalVolume > 64) song->globalVolume = 64;
        } else if (y != 0) {
            song->globalVolume -= y;
            if (song->globalVolume < 0) song->globalVolume = 0;
        }
        break;
    }
    case 0x19: { // P: panning slide
        const std::int32_t x = c.panSlide >> 4;
        const std::int32_t y = c.panSlide & 0x0F;
        if (x != 0) {
            c.pan += x;
            if (c.pan > 255) c.pan = 255;
        } else if (y != 0) {
            c.pan -= y;
            if (c.pan < 0) c.pan = 0;
        }
        c.changes |= CHANGE_PAN;
        break;
    }
    case 0x1B: // R: multi retrigger; the count runs on across rows
        multiRetrigger(c);
        break;
    case 0x1D: // T: tremor
        tremor(c);
        break;
    default:
        break;
    }
}

} // namespace

void multiRetrigger(Channel& c) {
    if (c.retrigInterval == 0) return;
    c.retrigCount += 1;
    if (c.retrigCount < c.retrigInterval) return;
    c.retrigCount = 0;
    if (c.retrigVolume != 0) {
        std::int32_t volume = retrigVolume(c.volume, c.retrigVolume);
        if (volume < 0) volume = 0;
        if (volume > 64) volume = 64;
        c.volume = volume;
        c.changes |= CHANGE_VOLUME;
    }
    c.changes |= CHANGE_TRIGGER;
}

void rememberSoundedNote(Channel& c) {
    c.soundedNote = c.note;
    c.soundedInstrument = c.instrument;
    c.soundedRealNote = c.realNote;
    c.soundedPeriod = c.targetPeriod;
}

void holdTremorSilence(Channel& c, bool tremorRow, bool volumeSet) {
    // On a tremor row the tremor step itself decides.
    if (!c.tremorSilent || tremorRow) return;
    if (volumeSet) {
        c.tremorSilent = 0;
        return;
    }
    c.volumeDelta = -c.volume;
}

void tremolo(Channel& c) {
    static const Waveform byControl[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SINE};
    const std::int32_t value = waveformValue(byControl[(c.waveforms >> 4) & 3], c.tremoloPos);
    c.volumeDelta = (value * c.tremoloDepth) >> 6;
    if (c.tremoloPos >= 0) {
        if (c.volume + c.volumeDelta > 64) c.volumeDelta = 64 - c.volume;
    } else {
        if (c.volume - c.volumeDelta < 0) c.volumeDelta = c.volume;
        c.volumeDelta = -c.volumeDelta;
    }
    c.tremoloPos = static_cast<std::int8_t>(c.tremoloPos + c.tremoloSpeed);
    if (c.tremoloPos > 31) c.tremoloPos = static_cast<std::int8_t>(c.tremoloPos - 64);
    c.changes |= CHANGE_VOLUME;
}

void tonePortamento(Channel& c) {
    const std::int32_t speed = c.tonePortaSpeed * 4;
    if (c.period < c.tonePortaTarget) {
        c.period = c.tonePortaTarget - c.period > speed ? c.period + speed : c.tonePortaTarget;
    } else if (c.period > c.tonePortaTarget) {
        c.period = c.period - c.tonePortaTarget > speed ? c.period - speed : c.tonePortaTarget;
    }
    c.changes |= CHANGE_FREQUENCY;
}

void processTick(Song* song) {
    const Cell* cells = rowCells(song, rowInPlay.order, rowInPlay.row);
    const std::int32_t count = channelsInPlay(song);

    for (std::int32_t i = 0; i < count; ++i) {
        Channel& c = channels[i];
        const Cell cell = cells ? cells[i] : Cell{};
        const Selection selection = selectInstrument(song, c);
        const Instrument& instrument = *selection.instrument;

        c.volumeDelta = 0;
        c.periodDelta = 0;
        c.changes = 0;

        // Kxx releases the key on tick xx; one at or past the speed never comes.
        if (cell.effect == EFFECT_KEY_OFF && cell.param == song->tick && cell.param < song->speed) {
            c.keyReleased = 1;
            // An instrument without volume envelope falls silent at once.
            if (!(instrument.volumeType & ENVELOPE_ON)) c.volEnvValue = 0;
            c.changes |= CHANGE_VOLUME;
        }

        if ((instrument.volumeType & ENVELOPE_ON) && !c.volEnvDone) {
            stepEnvelope(c, instrument, VOLUME_ENVELOPE);
        }
        if ((instrument.panType & ENVELOPE_ON) && !c.panEnvDone) {
            stepEnvelope(c, instrument, PAN_ENVELOPE);
        }
        if (c.keyReleased) {
            c.fadeoutVolume -= instrument.fadeout;
            if (c.fadeoutVolume < 0) c.fadeoutVolume = 0;
            c.changes |= CHANGE_VOLUME;
        }

        const std::int32_t volumeBefore = c.volume;
        volumeColumnTick(c, cell.volumeColumn);
        TickContext t{song, cell, selection};
        effectTick(c, t);
        const bool volumeSet = (c.changes & CHANGE_TRIGGER) || c.volume != volumeBefore;
        holdTremorSilence(c, cell.effect == EFFECT_TREMOR, volumeSet);
        autoVibrato(c, *t.selection.instrument);
        updateVoice(c, t.selection.sample, song);
    }
}

void setBpm(Song* song, std::int32_t bpm) {
    if (song == nullptr) return;
    song->bpm = bpm;
    // 0 BPM would make a tick last for ever: the slowest real tempo stands in for it.
    const std::int32_t beats = bpm < 1 ? 1 : bpm;
    const double frames = double(1000.0f) / (double(beats) * double(0.4f)) *
                          double(song->mixFormat.sampleRate) * double(0.001f);
    const std::int32_t perTick = std::int32_t(frames);
    song->samplesPerTick = perTick < 1 ? 1 : perTick;
}

void songTick(Song* song) {
    if (song->tick == 0) {
        if (song->nextOrder >= 0) song->order = song->nextOrder;
        if (song->nextRow >= 0) song->row = song->nextRow;
        // A break or a loop may name a row that this pattern lacks (breaks reach row 63 in
        // patterns of any length, a loop row may come from a longer pattern): play row 0.
        if (song->row < 0 || song->row >= patternRows(song, song->order)) song->row = 0;

        processRow(song);

        if (song->nextRow == -1) {
            // No jump or break in this row: the next row, or the next order position.
            song->nextRow = song->row + 1;
            if (song->nextRow >= patternRows(song, song->order)) {
                song->nextOrder = song->order + 1;
                if (song->nextOrder >= song->songLength) song->nextOrder = song->restartPosition;
                // A restart position past the song's end restarts the song from the top.
                if (song->nextOrder < 0 || song->nextOrder >= song->songLength) {
                    song->nextOrder = 0;
                }
                song->nextRow = 0;
            }
        }
    } else {
        processTick(song);
    }

    // Speed 0 makes every tick a row tick while no pattern delay is pending.
    song->tick += 1;
    if (song->tick >= song->speed + song->patternDelay) {
        song->tick = 0;
        song->patternDelay = 0;
    }
}
