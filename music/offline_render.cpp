// Offline rendering: a song played block after block through the device path, without a
// device or a thread.
#include "music/offline_render.h"

#include <cstddef>

#include "music/sound_output.h"
#include "music/xm_loader.h"

Song* loadSongBytes(const std::vector<uint8_t>& bytes, std::string* why) {
    Song* song = loadSongFromMemory(bytes.data(), int32_t(bytes.size()));
    if (song == nullptr && why != nullptr) *why = lastLoadError();
    return song;
}

int64_t renderSong(Song* song, int32_t rate, int64_t maxFrames, bool untilRestart, RenderSink sink,
                   void* context) {
    if (song == nullptr || !setOutputRate(rate)) return -1;
    if (!startPlayback(song)) return -1;
    int64_t written = 0;
    int64_t limit = maxFrames;
    for (;;) {
        // The pre-fill runs ahead of the blocks handed out, so the restart is known in time.
        if (untilRestart && song->restartFrame >= 0 && song->restartFrame < limit)
            limit = song->restartFrame;
        if (written >= limit) break;
        // The block is handed out in the ring, before its successor is mixed in its place.
        const int16_t* block = blockToPlay();
        const int32_t frames = soundOutput.blockFrames;
        if (block == nullptr || frames <= 0) break;
        const int64_t take = frames < limit - written ? frames : limit - written;
        sink(context, block, int32_t(take));
        nextBlock();
        written += take;
    }
    stopSong(song);
    return written;
}
