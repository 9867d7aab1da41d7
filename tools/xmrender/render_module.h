#pragma once
// Offline rendering through exactly the path the show's device plays: playSong's reset and
// pre-fill (startPlayback), then the ring's blocks in playing order, each refilled by mixBlock
// (renderBlock), so songTick, mixVoices and clipToPcm16 run as they do on the mixing thread.
// Shared by xmrender, the benchmark and the tests. Not for use while a device plays.
#include <cstdint>
#include <string>
#include <vector>

#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

namespace xmrender {

// Loads a module from bytes the caller keeps alive during the call. Null when it is refused;
// `why` then holds the loader's reason.
inline Song* loadModule(const std::vector<uint8_t>& bytes, std::string* why) {
    Song* song = loadSongFromMemory(bytes.data(), int32_t(bytes.size()));
    if (song == nullptr && why != nullptr) *why = lastLoadError();
    return song;
}

// Watches the ticks for the moment the song leaves its last order position, that is, has been
// played through and starts again (at the restart position, or wherever a jump or break at the
// end sends it). Frames are counted from the first tick: each tick spans samplesPerTick.
struct RestartWatch {
    TickFunction tick = nullptr; // the song's own tick function, which does the work
    int64_t framesSoFar = 0;     // frames before the tick now due
    int64_t restartFrame = -1;   // first frame of the restarted song; -1 until then
};
inline RestartWatch restartWatch;

inline void watchedTick(Song* song) {
    RestartWatch& w = restartWatch;
    if (w.restartFrame < 0 && song->tick == 0 && song->nextOrder >= 0 &&
        song->order == song->songLength - 1) {
        w.restartFrame = w.framesSoFar;
    }
    w.tick(song);
    w.framesSoFar += song->samplesPerTick;
}

// Renders up to `maxFrames` frames of `song` from its start at `rate` frames a second, handing
// each piece (left, right int16 pairs) to sink(frames, count). With untilRestart it stops at the
// first frame of the restarted song. Returns the frames rendered, or -1 when playback cannot
// start (rate out of range, no memory).
template <class Sink>
int64_t render(Song* song, int32_t rate, int64_t maxFrames, bool untilRestart, Sink&& sink) {
    if (song == nullptr || song->tickFunction == nullptr || !setOutputRate(rate)) return -1;
    restartWatch = RestartWatch{};
    restartWatch.tick = song->tickFunction;
    song->tickFunction = watchedTick;
    int64_t written = -1;
    if (startPlayback(song)) {
        std::vector<int16_t> block(size_t(soundOutput.blockFrames) * 2);
        written = 0;
        int64_t limit = maxFrames;
        for (;;) {
            if (untilRestart && restartWatch.restartFrame >= 0 && restartWatch.restartFrame < limit)
                limit = restartWatch.restartFrame;
            if (written >= limit) break;
            const int32_t frames = renderBlock(block.data());
            if (frames <= 0) break;
            const int64_t take = frames < limit - written ? frames : limit - written;
            sink(block.data(), int32_t(take));
            written += take;
        }
        stopSong(song);
    }
    song->tickFunction = restartWatch.tick;
    return written;
}

} // namespace xmrender
