// The tick effects: processTick runs the per-tick part of every row's volume column and effect
// on ticks 1 and above. Their tick-0 parts live with row processing.
#include "music/tick_effects.h"

#include <cstdint>

#include "music/effect_numbers.h"
#include "music/envelopes.h"
#include "music/modulation.h"
#include "music/row_processing.h"
#include "music/song_position.h"
#include "music/voice_update.h"

namespace {

// periodDelta of an arpeggio note n semitones above the note nearest the channel's period
// (after a slide the arpeggio plays notes of the table, not the slid period moved by n). No
// arpeggio note lies above TOP_NOTE, which plays without finetune, also when the channel's own
// note lies higher.
std::int32_t arpeggioOffset(const Song* song, const Channel& c, std::int32_t semitones) {
    std::int32_t note = noteNearest(song, c.period, c.finetune) + semitones;
    if (note < 0) note = 0;
    if (note > TOP_NOTE + 1) note = TOP_NOTE + 1;
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        const std::int32_t top = 7680 - 64 * TOP_NOTE;
        const std::int32_t period = 7680 - 64 * note - c.finetune / 2;
        return c.period - (period < top ? top : period);
    }
    const std::int32_t top = amigaPeriod(TOP_NOTE, 0);
    const std::int32_t period = amigaPeriod(note, c.finetune);
    return (period < top ? top : period) - c.period;
}

// Which part of an arpeggio a tick plays: 0 the note, 1 +x, 2 +y, counted down from the
// speed (at speed 6, ticks 1 and 4 play +y, ticks 2 and 5 +x, ticks 0 and 3 the note). The
// tracker reads the count in a table of 16 entries: 16 ticks or more before the row's end
// it reads past the table, which plays the note at 16 and +y above.
std::int32_t arpeggioPart(std::int32_t ticksToRowEnd) {
    if (ticksToRowEnd >= 16) return ticksToRowEnd == 16 ? 0 : 2;
    return (ticksToRowEnd % 3 + 3) % 3;
}

// One tone-portamento step; with glissando on, the voice plays the note nearest the slid
// period while the period itself slides on.
void slideToNote(Channel& c, const Song* song) {
    tonePortamento(c);
    if (c.glissando) c.periodDelta = nearestNoteOffset(song, c.period, c.finetune);
}

void volumeColumnTick(Channel& c, const Song* song, std::uint8_t value) {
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
    case 0xB: // vibrato; a depth of 0 vibrates with the remembered one
        if (y != 0) c.vibratoDepth = y;
        vibrato(c);
        advanceVibrato(c);
        break;
    case 0xD: // not clamped here; updateVoice clamps the final pan
        if (y == 0) {
            // A slide left by 0 pans the channel fully left, as the tracker plays it.
            c.pan = 0;
            c.changes |= CHANGE_PAN;
        } else {
            slidePan(c, -y);
        }
        break;
    case 0xE:
        slidePan(c, y);
        break;
    case 0xF:
        slideToNote(c, song);
        break;
    default:
        break;
    }
}

// The volume-column commands that set the volume (0x10..0x50) or the panning (0xCy).
bool setsVolumeOrPan(std::uint8_t value) {
    return (value >= 0x10 && value <= 0x50) || (value >> 4) == 0xC;
}

// A delayed note restarts the envelopes and the fade-out; only an instrument number also
// resets the volume and panning to the sample's. The envelopes then take their first step on
// this tick, as a note's envelopes do on the tick the note starts.
void restartDelayedNote(Channel& c, const Instrument& instrument, const Sample& sample,
                        bool withInstrument) {
    const std::int32_t volume = c.volume;
    const std::int32_t pan = c.pan;
    resetChannel(c, instrument, sample);
    if (!withInstrument) {
        c.volume = volume;
        c.pan = pan;
    }
    stepEnvelopesAndFadeOut(c, instrument);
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
    case EXTENDED_RETRIGGER: // every y ticks of the row
        if (y != 0 && song->tick % y == 0) {
            c.changes |= CHANGE_TRIGGER | CHANGE_FREQUENCY | CHANGE_VOLUME;
        }
        break;
    case EXTENDED_NOTE_CUT:
        if (song->tick == y) {
            c.volume = 0;
            c.changes |= CHANGE_VOLUME | CHANGE_JUMP;
        }
        break;
    case EXTENDED_NOTE_DELAY: // the row's note starts now; before, the previous one sounds on.
                              // ED0 has played its note on tick 0 already.
        if (y == 0) break;
        if (song->tick == y && cell.note == KEY_OFF) {
            // A delayed key-off: the note sounds on until now. The key-off silences an
            // instrument without volume envelope, then the delay's restart of the envelopes
            // and the fade-out follows, as for a delayed note: nothing fades afterwards.
            releaseKey(c, *t.selection.instrument);
            restartDelayedNote(c, *t.selection.instrument, *t.selection.sample,
                               cell.instrument != 0);
            if (cell.volumeColumn != 0) applyVolumeColumn(c, volumeColumnOf(cell, true));
        } else if (song->tick == y) {
            if (cell.note == 0) {
                // No note of its own: replay the last note that actually sounded.
                c.note = c.soundedNote;
                c.instrument = cell.instrument != 0 ? c.nextInstrument : c.soundedInstrument;
                c.realNote = c.soundedRealNote;
                c.targetPeriod = c.soundedPeriod;
                t.selection = selectInstrument(song, c);
                // With an instrument number the note is played by the new sample, at its
                // relative note and finetune.
                const std::int32_t sampleNote = c.note + t.selection.sample->relativeNote;
                if (cell.instrument != 0 && sampleNote >= 0 && sampleNote <= HIGHEST_NOTE) {
                    c.realNote = static_cast<std::uint8_t>(sampleNote);
                    c.finetune = t.selection.sample->finetune;
                    c.targetPeriod = notePeriod(song, c.realNote, c.finetune);
                }
            }
            restartDelayedNote(c, *t.selection.instrument, *t.selection.sample,
                               cell.instrument != 0);
            c.period = c.targetPeriod;
            c.changes |= CHANGE_FREQUENCY;
            // The volume column's volume and panning apply to the delayed note; its slides
            // have acted on the ticks before.
            if (setsVolumeOrPan(cell.volumeColumn)) applyVolumeColumn(c, cell.volumeColumn);
            c.changes |= CHANGE_TRIGGER;
            rememberSoundedNote(c);
        } else {
            c.changes &= ~(CHANGE_FREQUENCY | CHANGE_PAN | CHANGE_TRIGGER);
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
    case EFFECT_ARPEGGIO: // the note, +x, +y semitones by turns
        if (cell.param != 0) {
            switch (arpeggioPart(song->speed - song->tick)) {
            case 1:
                c.periodDelta = arpeggioOffset(song, c, cell.param >> 4);
                break;
            case 2:
                c.periodDelta = arpeggioOffset(song, c, cell.param & 0x0F);
                break;
            default:
                c.periodDelta = 0;
                break;
            }
            c.changes |= CHANGE_FREQUENCY;
        }
        break;
    case EFFECT_PORTA_UP: // not past period 56
        c.period -= c.portaUpSpeed * 4;
        if (c.period < 56) c.period = 56;
        c.periodDelta = 0;
        c.changes |= CHANGE_FREQUENCY;
        break;
    case EFFECT_PORTA_DOWN: // no upper limit; the frequency floor catches it
        c.period = limitPeriod(std::int64_t(c.period) + c.portaDownSpeed * 4);
        c.periodDelta = 0;
        c.changes |= CHANGE_FREQUENCY;
        break;
    case EFFECT_TONE_PORTAMENTO:
        c.periodDelta = 0;
        slideToNote(c, song);
        break;
    case EFFECT_VIBRATO:
        // The row's own speed and depth hold on every tick, also after a volume-column
        // vibrato (Bx) of the same tick has set another depth: both vibrate.
        if ((cell.param >> 4) != 0) c.vibratoSpeed = cell.param >> 4;
        if ((cell.param & 0x0F) != 0) c.vibratoDepth = cell.param & 0x0F;
        vibrato(c);
        advanceVibrato(c);
        break;
    case EFFECT_TONE_PORTAMENTO_SLIDE:
        c.periodDelta = 0;
        slideToNote(c, song);
        volumeSlide(c);
        break;
    case EFFECT_VIBRATO_SLIDE:
        vibrato(c);
        advanceVibrato(c);
        volumeSlide(c);
        break;
    case EFFECT_TREMOLO:
        tremolo(c);
        break;
    case EFFECT_VOLUME_SLIDE:
        volumeSlide(c);
        break;
    case EFFECT_EXTENDED:
        extendedEffectTick(c, t);
        break;
    case EFFECT_GLOBAL_VOLUME_SLIDE: { // no change flag, voices hear it at their next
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
    case EFFECT_PANNING_SLIDE: {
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
    case EFFECT_MULTI_RETRIGGER: // the count runs on across rows
        multiRetrigger(c);
        break;
    case EFFECT_TREMOR:
        tremor(c);
        break;
    default:
        break;
    }
}

} // namespace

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
            releaseKey(c, instrument);
        }

        stepEnvelopesAndFadeOut(c, instrument);

        const std::int32_t volumeBefore = c.volume;
        volumeColumnTick(c, song, cell.volumeColumn);
        TickContext t{song, cell, selection};
        effectTick(c, t);
        const bool volumeSet = (c.changes & CHANGE_TRIGGER) || c.volume != volumeBefore;
        holdTremorSilence(c, cell.effect == EFFECT_TREMOR, volumeSet);
        autoVibrato(c, *t.selection.instrument);
        updateVoice(c, t.selection.sample, song);
    }
}
