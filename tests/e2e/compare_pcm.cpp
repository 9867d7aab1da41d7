// Compares what the audio device played (raw 16-bit stereo from SDL's disk driver) with the
// offline render of the same module (a WAV from xmrender), block by block from the first
// sample. Prints the counts; exit code 0 when at least MIN_PERCENT of the blocks are equal.
//
// Usage: compare_pcm PLAYED.raw RENDER.wav BLOCK_FRAMES MIN_PERCENT
#include "music/wav_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

// The bytes of the WAV's data chunk.
bool wavData(const std::vector<unsigned char>& wav, std::size_t* offset, std::size_t* size) {
    return findWavData(wav.data(), wav.size(), offset, size);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: compare_pcm PLAYED.raw RENDER.wav BLOCK_FRAMES MIN_PERCENT\n");
        return 2;
    }
    std::vector<unsigned char> played = readAll(argv[1]);
    std::vector<unsigned char> wav = readAll(argv[2]);
    std::size_t blockBytes = std::strtoul(argv[3], nullptr, 10) * 4;
    double minPercent = std::strtod(argv[4], nullptr);
    std::size_t offset = 0, size = 0;
    if (blockBytes == 0 || !wavData(wav, &offset, &size)) {
        std::fprintf(stderr, "compare_pcm: %s is not a WAV file\n", argv[2]);
        return 2;
    }
    std::size_t blocks = std::min(played.size(), size) / blockBytes;
    std::size_t equal = 0, silentPlayed = 0;
    std::string firstDifferent;
    for (std::size_t b = 0; b < blocks; ++b) {
        const unsigned char* p = &played[b * blockBytes];
        const unsigned char* r = &wav[offset + b * blockBytes];
        if (std::memcmp(p, r, blockBytes) == 0) {
            ++equal;
            continue;
        }
        bool silent = true;
        for (std::size_t i = 0; i < blockBytes && silent; ++i)
            silent = p[i] == 0;
        silentPlayed += silent;
        if (firstDifferent.empty()) firstDifferent = std::to_string(b);
    }
    double percent = blocks ? 100.0 * equal / blocks : 0.0;
    std::printf(
        "blocks compared %zu, equal %zu (%.1f %%), different %zu (of them silent %zu)%s%s\n",
        blocks, equal, percent, blocks - equal, silentPlayed,
        firstDifferent.empty() ? "" : ", first different block ", firstDifferent.c_str());
    return blocks > 0 && percent >= minPercent ? 0 : 1;
}
