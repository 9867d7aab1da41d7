#include "app/show_music.h"

#include <cstddef>
#include <cstdint>

#include "music/module_source.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/resources.h"

Song* loadedSong = nullptr;

namespace {
int32_t musicRate = SHOW_RATE;
} // namespace

void setMusicRate(int32_t rate) {
    musicRate = rate;
}

void installShowModule() {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!platform::findResource(MODULE_RESOURCE_ID, &data, &size)) {
        data = nullptr;
        size = 0;
    }
    // An asset larger than the 32-bit cursor can address is offered up to what it can reach.
    if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
    setMemoryBlock(data, static_cast<int32_t>(size));
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
}

void loadMusic(const char* name) {
    installShowModule();
    initOutput(musicRate);
    loadedSong = loadSong(name, nullptr);
}

bool freeSong(Song* song) {
    if (!song) return false;
    while (soundOutput.busy.load()) {
        // The mixing thread is inside a block; it leaves it within one block's time.
    }
    stopSong(song);
    releaseSong(song);
    return true;
}
