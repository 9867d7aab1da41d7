#pragma once
// Drawing the show ahead of time, so that no cut waits for the driver. A driver compiles its
// programs for each new combination of drawing state when that combination is first drawn;
// on a software renderer this holds up the first frame of a scene for tens of milliseconds.
// Drivers keep what they compile in a cache on disk that every later context reads, in any
// process. A copy of the program, made before the display is opened, draws every scene of the
// show in a window that is never shown, the scenes' first frames first, at the lowest
// priority, while the questions wait for their answers and the show begins. The show's own
// context draws nothing more than before, so its frames are what they were.

// Starts the copy where the platform can make one; nothing happens elsewhere. Main thread,
// before the display is opened.
void startShaderWarmUp();

// Ends the copy if it still runs.
void endShaderWarmUp();
