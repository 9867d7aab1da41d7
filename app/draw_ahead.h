#pragma once
// Every row's first frames, drawn once before the music starts. The first frame that meets a
// row's state takes far longer than the others: the driver builds what it meets for the first
// time (50-95 ms for the first row under llvmpipe, 50-80 ms at each cut with the page's
// software renderers). Drawn in the show, such a frame comes late to the beat it stands on.
// Drawn ahead, into the back buffer, in the show's order (so that each row's first frame
// meets the state the row before it left, as in the show), it costs its time before the music
// begins instead. Afterwards everything is as it was: every OpenGL state, the three matrix
// stacks, the scenes' angles, and the back buffer, cleared; so the show's frames are the
// same, pixel for pixel. Main thread, the show's context current, after its assets exist.
#include "app/music_clock.h"

// Draws the frames ahead. `costs` receives, for each cut, the rows a frame just after it runs
// and how long such a frame took once its state was built (what the music clock expects of
// those frames until the show has drawn some): up to FRAME_KINDS of them, their number
// returned.
int drawRowsAhead(FrameCost* costs);
