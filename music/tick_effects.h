#pragma once
// The later ticks of a row: processTick runs, on ticks 1 and above, the per-tick part of the
// volume column and of each channel's effect, then the envelopes' and the auto-vibrato's steps
// and updateVoice. Mixing thread only.
#include "music/song.h"

// The work of ticks 1 and above of a row.
void processTick(Song* song);
