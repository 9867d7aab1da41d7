// Fuzz target: the input is taken as an XM file. It is loaded through the memory file
// operations; a module the loader accepts must keep every promise of song.h, and then plays
// for two seconds through the offline sound output before it is freed.
#include "music/module_source.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t PLAY_SECONDS = 2;

bool prepare() {
    setFileCallbacks(memoryBlockOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    return setOutputRate(RATE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = prepare();
    if (!ready || size > 0x7FFFFFFF) return 0;
    setMemoryBlock(data, static_cast<int32_t>(size));
    Song* song = loadSong("fuzz", nullptr);
    if (!song) return 0;
    const std::string faults = xmb::songFaults(song);
    if (!faults.empty()) {
        std::fprintf(stderr, "loaded song breaks a promise: %s\n", faults.c_str());
        std::abort();
    }
    if (startPlayback(song)) {
        static std::vector<int16_t> block;
        block.resize(static_cast<size_t>(soundOutput.blockFrames) * 2);
        int64_t frames = 0;
        while (frames < int64_t(PLAY_SECONDS) * RATE) {
            int32_t n = renderBlock(block.data());
            if (n <= 0) break;
            frames += n;
        }
    }
    freeSong(song);
    return 0;
}
