#pragma once
// The sequencer: the song's tick function. songTick is installed as Song.tickFunction when a
// play starts (resetSongPlayback) and called by mixBlock once per tick; on tick 0 of a row it moves
// the song position on and runs processRow, on the other ticks processTick. Each channel's
// processing ends with autoVibrato and updateVoice, so every tick leaves every voice up to date.
//
// It is made of these parts, each calling only those listed after it:
//   row_processing.h  the row's tick 0: notes, instruments, volume column, tick-0 effects
//   tick_effects.h    the later ticks of a row (a delayed note reuses the row's note steps)
//   song_position.h   order and row, the row step, jumps, breaks, loops, the restart, tempo
//   modulation.h      the steps the first and the later ticks share: vibrato, tremolo, ...
//   envelopes.h       envelopes and auto-vibrato
//   voice_update.h    pitch and updateVoice
// This header brings them together for the sequencer's users outside (loader, output, tests).
//
// Everything here runs on the thread that calls mixBlock (the mixing thread, or the caller of
// playSong during the pre-fill). It never allocates, locks, throws or logs. Integer arithmetic
// truncates toward zero; envelopes are 16.16 fixed point; voice steps are 32.32.
#include "music/channel.h"
#include "music/effect_numbers.h"
#include "music/envelopes.h"
#include "music/modulation.h"
#include "music/row_processing.h"
#include "music/song.h"
#include "music/song_position.h"
#include "music/tick_effects.h"
#include "music/voice_update.h"

// One sequencer tick: the Song's tickFunction.
void songTick(Song* song);
