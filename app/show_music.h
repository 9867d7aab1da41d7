#pragma once
// The show's music from start to end: the embedded module handed to the player's data source,
// the output opened at the show's rate, the song loaded into loadedSong, and at the end the
// mixing thread stopped before the song is released.
//
// Main thread only. loadMusic runs during start-up, before the mixing thread exists; freeSong
// at teardown, before closeOutput.
#include "resources/resource_ids.h"

#include <cstdint>

struct Song;

// The module's name in the show's resource script. The module is found by its id; the name
// only travels through loadMusic and loadSong, which pass it on unread.
constexpr const char* MODULE_RESOURCE_NAME = "IDR_DATA4";
constexpr int32_t SHOW_RATE = 44100; // the show's output rate, frames per second

// The program's song, set by loadMusic: null when there is none or loading failed.
extern Song* loadedSong;

// Hands the embedded module MODULE_RESOURCE_ID to the data source as its memory block and
// installs the memory file operations over it. A missing resource gives a block of 0 bytes,
// which the loader refuses.
void installShowModule();

// The rate loadMusic opens the output at: SHOW_RATE unless set here first (the web page sets
// the rate its browser runs audio at when that is not SHOW_RATE).
void setMusicRate(int32_t rate);

// installShowModule, then opens the output at the music's rate (its result is not looked at)
// and loads the song `name` into loadedSong. The name reaches the data source, which ignores
// it.
void loadMusic(const char* name);

// Waits until the mixing thread is outside a block, stops playback (stopSong) and releases the
// song with everything it owns. False for a null song.
bool freeSong(Song* song);
