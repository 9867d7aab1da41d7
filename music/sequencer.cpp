// The song's tick function: tick 0 of a row moves to the row that is due, runs the row and
// plans the row step; the other ticks run the row's tick effects.
#include "music/sequencer.h"

void songTick(Song* song) {
    if (song->tick == 0) {
        enterDueRow(song);
        processRow(song);
        // Read after processRow: a pattern loop that moves row takes effect at the next row.
        planNextRow(song);
    } else {
        processTick(song);
    }
    endTick(song);
}
