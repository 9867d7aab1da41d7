// The song's tick function: tick 0 of a row moves to the row that is due, runs the row and
// plans the row step; the other ticks run the row's tick effects.
#include "music/sequencer.h"

void songTick(Song* song) {
    if (song->tick == 0 && !song->rowRepeat) {
        enterDueRow(song);
        processRow(song);
        // Read after processRow: the jumps, breaks and loops of the row decide the next one.
        planNextRow(song);
    } else {
        // The repeats of a delayed row play no new notes; their tick 0 is one more tick of
        // the row's effects, and the tick count starts again in each.
        processTick(song);
    }
    endTick(song);
}
