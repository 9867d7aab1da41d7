#pragma once
// What a play resets before its first tick: the song's playback state and the voices and
// channels it plays through. startPlayback (sound_output.h) calls it; tests that step the
// sequencer tick by tick call resetSongPlayback alone. Controlling thread, before the mixing
// thread starts.
#include "music/song.h"

// The song's part of the reset that starts playback: the sequencer's songTick as its tick
// function where it has none, its playback state from the defaults, the tick length, every
// voice silenced, the song's channels zeroed and linked to their voices.
void resetSongPlayback(Song* song);

// Every voice silent, at rest and facing forwards.
void silenceVoices();
