// Renders 120 seconds of each module through the show's playback path (songTick, mixVoices,
// clipToPcm16 block after block) on one thread and prints seconds of audio per second of CPU.
// Goals: 1,900x real time for pekka-kana-2__hiscore.xm, 1,500x for
// heroes-sound-tracks__endscroll.xm. Prints, never fails.
//
//   bench_music [MODULE.xm ...]   (default: every module of the shared modules folder)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "music/offline_render.h"
#include "music/song.h"
#include "music/xm_loader.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int64_t SECONDS = 120;
constexpr int ROUNDS = 5; // the fastest round counts: the others saw interference

double goalFor(const std::string& file) {
    if (file == "pekka-kana-2__hiscore.xm") return 1900;
    if (file == "heroes-sound-tracks__endscroll.xm") return 1500;
    return 0;
}

void bench(const std::filesystem::path& path) {
    const std::string file = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::printf("%-36s cannot read\n", file.c_str());
        return;
    }
    double best = 0;
    uint64_t checksum = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        std::string why;
        Song* song = loadSongBytes(bytes, &why);
        if (song == nullptr) {
            std::printf("%-36s not playable: %s\n", file.c_str(), why.c_str());
            return;
        }
        uint64_t sum = 0;
        const double start = timing::seconds(CLOCK_PROCESS_CPUTIME_ID);
        const int64_t frames =
            renderSong(song, RATE, SECONDS * RATE, false, [&](const int16_t* pcm, int32_t n) {
                sum += uint16_t(pcm[0]) + uint16_t(pcm[2 * n - 1]);
            });
        const double cpu = timing::seconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        releaseSong(song);
        checksum = sum;
        if (frames <= 0 || cpu <= 0) continue;
        best = std::max(best, double(frames) / RATE / cpu);
    }
    const double goal = goalFor(file);
    std::printf("%-36s %4lld s of audio: %7.0fx real time", file.c_str(),
                static_cast<long long>(SECONDS), best);
    if (goal > 0) std::printf("  (goal %.0fx: %s)", goal, best >= goal ? "met" : "MISSED");
    std::printf("  [%llx]\n", static_cast<unsigned long long>(checksum & 0xFFFF));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> modules;
    for (int i = 1; i < argc; ++i)
        modules.emplace_back(argv[i]);
    if (modules.empty()) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(INVITE_MODULES_DIR, error))
            if (entry.path().extension() == ".xm") modules.push_back(entry.path());
        std::sort(modules.begin(), modules.end());
    }
    if (modules.empty()) std::printf("no modules in %s\n", INVITE_MODULES_DIR);
    std::printf("mixing speed, %d Hz, one thread, best of %d rounds\n", RATE, ROUNDS);
    for (const auto& path : modules)
        bench(path);
    return 0;
}
