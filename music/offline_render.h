#pragma once
// Offline rendering through exactly the path the show's device plays: playSong's reset and
// pre-fill (startPlayback), then the ring's blocks in playing order, each handed out where it
// lies and then refilled by mixBlock (blockToPlay, nextBlock), so songTick, mixVoices and
// clipToPcm16 run as they do on the mixing thread.
// Shared by the module renderer, the captures, the benchmarks and the tests. Not for use while
// a device plays.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "music/song.h"

// Loads a module from bytes the caller keeps alive during the call. Null when it is refused;
// `why` then holds the loader's reason.
Song* loadSongBytes(const std::vector<uint8_t>& bytes, std::string* why);

// Receives each rendered piece: `count` frames of left, right int16 pairs, valid during the
// call.
using RenderSink = void (*)(void* context, const int16_t* frames, int32_t count);

// Renders up to `maxFrames` frames of `song` from its start at `rate` frames a second, handing
// each piece to sink(context, frames, count). With untilRestart it stops at the first frame of
// the song played again (Song::restartFrame, which the sequencer records). Returns the frames
// rendered, or -1 when playback cannot start (rate out of range, no memory).
int64_t renderSong(Song* song, int32_t rate, int64_t maxFrames, bool untilRestart, RenderSink sink,
                   void* context);

// The same with any callable sink(frames, count).
template <class Sink>
int64_t renderSong(Song* song, int32_t rate, int64_t maxFrames, bool untilRestart, Sink&& sink) {
    using Callable = std::remove_reference_t<Sink>;
    return renderSong(
        song, rate, maxFrames, untilRestart,
        [](void* context, const int16_t* frames, int32_t count) {
            (*static_cast<Callable*>(context))(frames, count);
        },
        const_cast<void*>(static_cast<const void*>(&sink)));
}
