// The show's music played live through SDL's disk audio driver, as the show plays it: the
// mixing thread's CPU time as a share of one core, and the blocks that came late (what the
// device played differs from the offline render of the same block).
//
//   bench_music_live [SECONDS] [--load]
//
// SECONDS defaults to 144, the show's length. --load keeps every core busy with other
// processes meanwhile. Needs no display.
#include "app/show_music.h"
#include "bench/common/timing.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/audio.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using timing::seconds;

// Forks one spinning process per core, or two when the core count is unknown (reported as 0). The
// children never leave their loop, so whoever calls this must pass the list to stopLoad.
std::vector<pid_t> startLoad() {
    std::vector<pid_t> children;
    unsigned cores = std::thread::hardware_concurrency();
    for (unsigned i = 0; i < (cores ? cores : 2); ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // volatile keeps the compiler from dropping the loop's work.
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0) children.push_back(pid);
    }
    return children;
}

// Signals all the children before waiting for the first, so they stop together; waitpid then reaps
// each one.
void stopLoad(const std::vector<pid_t>& children) {
    for (pid_t pid : children)
        kill(pid, SIGKILL);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
}

// The offline render of the song's first `frames` frames, through the same block path.
std::vector<unsigned char> offlineRender(std::size_t frames) {
    std::vector<unsigned char> out;
    installShowModule();
    setOutputRate(SHOW_RATE);
    Song* song = loadSong(MODULE_RESOURCE_NAME, nullptr);
    if (!song || !startPlayback(song)) return out;
    std::vector<int16_t> block(static_cast<std::size_t>(soundOutput.blockFrames) * 2);
    // Four bytes a frame: two channels of 16 bits. Whole blocks are appended, so the result can
    // run past `frames`, or fall short when renderBlock has no more to give.
    while (out.size() < frames * 4) {
        int32_t got = renderBlock(block.data());
        if (got <= 0) break;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block.data());
        out.insert(out.end(), bytes, bytes + got * 4);
    }
    freeSong(song);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    double playSeconds = 144.0;
    bool load = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0)
            load = true;
        else
            playSeconds = std::atof(argv[i]);
    }
    // atof gives 0 for text that is not a number, so such an argument falls back to the full
    // length.
    if (playSeconds <= 0) playSeconds = 144.0;
    char path[] = "/tmp/invite-music-live-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    // Only the unique name is wanted here; SDL's disk driver opens the file itself by its path.
    close(fd);
    // Both variables have to be set before SDL opens its audio, which is when it reads them.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);

    platform::installAudioDevice();
    loadMusic(MODULE_RESOURCE_NAME);
    if (!loadedSong) {
        std::fprintf(stderr, "bench_music_live: the show's module did not load: %s\n",
                     lastLoadError());
        return 1;
    }
    std::vector<pid_t> children;
    // The load starts before playback, so the measured stretch is under load from its beginning.
    if (load) children = startLoad();
    if (!playSong(loadedSong)) {
        stopLoad(children);
        std::fprintf(stderr, "bench_music_live: no audio device\n");
        return 1;
    }
    clockid_t threadClock;
    // This clock counts the mixing thread's CPU time alone, leaving out the main thread. It can be
    // read only while that thread exists, so the last reading comes before freeSong and
    // closeOutput.
    pthread_getcpuclockid(soundOutput.thread.native_handle(), &threadClock);
    double wallStart = seconds(CLOCK_MONOTONIC);
    double cpuStart = seconds(threadClock);
    usleep(static_cast<useconds_t>(playSeconds * 1.0e6));
    double cpu = seconds(threadClock) - cpuStart;
    double wall = seconds(CLOCK_MONOTONIC) - wallStart;
    freeSong(loadedSong);
    loadedSong = nullptr;
    closeOutput();
    stopLoad(children);

    // Read only after closeOutput, when the device has finished writing the file.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> played((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    std::remove(path);
    std::size_t blockBytes = static_cast<std::size_t>(soundOutput.blockFrames) * 4;
    std::vector<unsigned char> render = offlineRender(played.size() / 4);
    // Compares just the whole blocks that both sides have; a partial block at the end is left out.
    std::size_t blocks = std::min(played.size(), render.size()) / blockBytes;
    std::size_t late = 0;
    // Blocks are matched by position, and a single differing byte makes one count as late.
    for (std::size_t b = 0; b < blocks; ++b)
        if (std::memcmp(&played[b * blockBytes], &render[b * blockBytes], blockBytes) != 0) ++late;
    // The share is CPU time over wall time: 1.44 s of CPU in 144 s is 1.00 %. With no blocks to
    // compare, the late share prints as 0 instead of dividing by zero.
    std::printf("%s: %.1f s played, mixing thread %.3f s of CPU = %.2f %% of one core (goal "
                "under 2 %%); late blocks %zu of %zu = %.2f %%\n",
                load ? "all cores busy" : "idle machine", wall, cpu, 100.0 * cpu / wall, late,
                blocks, blocks ? 100.0 * late / blocks : 0.0);
    return 0;
}
