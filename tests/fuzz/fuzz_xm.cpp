// Fuzz target: the input is taken as an XM file. It is loaded through the memory file
// operations; a module the loader accepts must keep every promise of song.h, and then plays
// for two seconds through the offline sound output before it is freed. The input's length
// also picks the output rate and whether a sample-load callback supplies the sample data, so
// both reading paths and the extremes of the rate range are reached.
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t RATES[3] = {44100, 8000, 96000};
constexpr int32_t PLAY_SECONDS = 2;

int32_t fillSample(uint8_t* buffer, int32_t byteCount, int32_t bits, int32_t instrument,
                   int32_t sample) {
    for (int32_t i = 0; i < byteCount; ++i)
        buffer[i] = static_cast<uint8_t>(i * 37 + bits + instrument * 5 + sample);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    const int32_t rate = RATES[(size / 2) % 3];
    if (!setOutputRate(rate)) std::abort();
    Song* song =
        loadSongFromMemory(data, static_cast<int32_t>(size), size % 2 ? fillSample : nullptr);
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
        while (frames < int64_t(PLAY_SECONDS) * rate) {
            int32_t n = renderBlock(block.data());
            if (n <= 0) break;
            frames += n;
        }
    }
    stopSong(song);
    releaseSong(song);
    return 0;
}
