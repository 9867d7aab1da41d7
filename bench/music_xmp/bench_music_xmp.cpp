// Wall time of rendering 120 seconds of a module to a 16-bit stereo WAV file at 44,100 Hz,
// beside the time the xmp command-line player takes for the same module in the same run:
//
//   xmp --norc --nocmd -q -f 44100 -b 16 -i linear -t 120 -o OUT IN
//
// Ours is the whole job from the file's bytes: one module load, the show's playback path
// (offline_render.h: songTick, mixVoices, clipToPcm16 block after block), the PCM gathered into
// writes of 1 MiB to a new file. Each side runs several times, the fastest counts. Goal: at
// most 0.4 x xmp's time on every module. Prints, never fails; without xmp on the PATH its
// column stays empty. Pin it to one core for steady figures: taskset -c N bench_music_xmp.
//
//   bench_music_xmp [MODULE.xm ...]   (default: the shared modules and a 32-channel module
//                                      written here, since none of the shared ones has 32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "music/offline_render.h"
#include "music/song.h"
#include "music/wav_file.h"
#include "music/xm_loader.h"
#include "tools/make_module/xm_writer.h"

extern char** environ;

namespace {

constexpr int32_t RATE = 44100;
constexpr int SECONDS = 120;
constexpr int ROUNDS = 7;
constexpr size_t WRITE_SIZE = size_t(1) << 20;

double secondsSince(double start) {
    return timing::seconds() - start;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// One render of the module's file into a new WAV file; the wall time, or -1 on failure.
double renderOnce(const std::string& module, const std::string& out) {
    const double start = timing::seconds();
    const std::vector<uint8_t> bytes = readFile(module);
    std::string why;
    Song* song = loadSongBytes(bytes, &why);
    if (song == nullptr) return -1;
    const int64_t frames = int64_t(SECONDS) * RATE;
    std::vector<uint8_t> buffer;
    buffer.reserve(WRITE_SIZE);
    const std::string header = wavHeader(RATE, uint32_t(frames * 4));
    buffer.assign(header.begin(), header.end());

    ::unlink(out.c_str());
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    const int64_t rendered =
        renderSong(song, RATE, frames, false, [&](const int16_t* pcm, int32_t count) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(pcm);
            size_t left = size_t(count) * 4;
            while (left > 0) {
                const size_t take = std::min(left, WRITE_SIZE - buffer.size());
                buffer.insert(buffer.end(), p, p + take);
                p += take;
                left -= take;
                if (buffer.size() == WRITE_SIZE) {
                    ok = ok && writeAll(fd, buffer.data(), buffer.size());
                    buffer.clear();
                }
            }
        });
    ok = ok && writeAll(fd, buffer.data(), buffer.size());
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    releaseSong(song);
    const double wall = secondsSince(start);
    return ok && rendered == frames ? wall : -1;
}

bool xmpInstalled() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, to - from) + "/xmp";
        if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// One run of xmp on the module; its wall time, or -1 when it failed.
double xmpOnce(const std::string& module, const std::string& out) {
    ::unlink(out.c_str());
    std::vector<std::string> args = {"xmp", "--norc", "--nocmd", "-q",
                                     "-f",  "44100",  "-b",      "16",
                                     "-i",  "linear", "-t",      std::to_string(SECONDS),
                                     "-o",  out,      module};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = timing::seconds();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xmp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    const double wall = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
}

double best(double a, double b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// 32 channels of plucked and held notes over 17 patterns (more than two minutes at speed 6,
// 125 BPM): a sine and a saw with a volume envelope, a ping-pong pad, panned across the field,
// with volume slides, key-offs and rests, so that ramps, loops and silent voices all occur.
std::vector<uint8_t> thirtyTwoChannelModule() {
    xm::Module m;
    m.name = "thirty-two channels";
    m.tracker = "bench";
    m.channels = 32;
    const double twoPi = 6.283185307179586;
    xm::Instrument sine, saw, pad;
    xm::Sample s;
    for (int i = 0; i < 2048; ++i)
        s.data.push_back(int16_t(std::lround(std::sin(twoPi * i / 64) * 12000)));
    s.loop = xm::Loop::FORWARD;
    s.loopStart = 1024;
    s.loopLength = 1024;
    sine.samples = {s};
    s.data.clear();
    for (int i = 0; i < 4096; ++i)
        s.data.push_back(int16_t((i % 128) * 200 - 12800));
    s.loopStart = 0;
    s.loopLength = 4096;
    saw.samples = {s};
    saw.volume.points = {{0, 64}, {8, 40}, {40, 0}};
    saw.volume.type = xm::ENVELOPE_ON;
    s.data.clear();
    for (int i = 0; i < 3000; ++i)
        s.data.push_back(
            int16_t(std::lround(std::sin(twoPi * i / 300) * std::sin(twoPi * i / 47) * 9000)));
    s.loop = xm::Loop::PINGPONG;
    s.loopStart = 500;
    s.loopLength = 2500;
    pad.samples = {s};
    m.instruments = {sine, saw, pad};
    const char* scale[] = {"C", "D", "E", "G", "A"};
    for (int p = 0; p < 4; ++p) {
        xm::Pattern pattern;
        pattern.cells.resize(64 * 32);
        for (int c = 0; c < 32; ++c) {
            const int every = 2 + (c + p) % 4;
            for (int r = (c % 3); r < 64; r += every) {
                xm::Cell& cell = pattern.cells[size_t(r * 32 + c)];
                if ((r / every + c + p) % 5 == 4) {
                    cell.note = xm::NOTE_KEY_OFF;
                    continue;
                }
                const int degree = (r * 3 + c * 7 + p * 5) % 5;
                const int octave = 2 + (c % 4) + (r % 16 == 0 ? 1 : 0);
                cell.note =
                    uint8_t(1 + octave * 12 +
                            int(std::strchr("C.D.EF.G.A.B", scale[degree][0]) - "C.D.EF.G.A.B"));
                cell.instrument = uint8_t(1 + (c + r / 16) % 3);
                cell.volume = uint8_t(0x10 + 16 + (c * 5 + r) % 48);
                cell.effect = 8; // panning
                cell.param = uint8_t(c * 8);
                if (r + 1 < 64 && (c + r) % 3 == 0) {
                    xm::Cell& next = pattern.cells[size_t((r + 1) * 32 + c)];
                    next.effect = 10; // volume slide down
                    next.param = 0x02;
                }
            }
        }
        m.patterns.push_back(pattern);
    }
    for (int o = 0; o < 17; ++o)
        m.orders.push_back(uint8_t(o % 4));
    return xm::encode(m);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i)
        modules.emplace_back(argv[i]);
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("bench_music_xmp." + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    if (modules.empty()) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(INVITE_MODULES_DIR, error))
            if (entry.path().extension() == ".xm") modules.push_back(entry.path().string());
        std::sort(modules.begin(), modules.end());
        const std::string generated = (scratch / "thirty-two-channels.xm").string();
        const std::vector<uint8_t> bytes = thirtyTwoChannelModule();
        std::ofstream(generated, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        modules.push_back(generated);
    }
    const bool haveXmp = xmpInstalled();
    std::printf("%d s at %d Hz into a new WAV file, wall time, best of %d rounds%s\n", SECONDS,
                RATE, ROUNDS, haveXmp ? "" : " (xmp not installed)");
    std::printf("%-36s %9s %9s %7s\n", "module", "ours", "xmp", "ratio");
    const std::string ours = (scratch / "ours.wav").string();
    const std::string theirs = (scratch / "xmp.wav").string();
    for (const std::string& module : modules) {
        double oursBest = -1, xmpBest = -1;
        for (int round = 0; round < ROUNDS; ++round) {
            oursBest = best(oursBest, renderOnce(module, ours));
            if (haveXmp) xmpBest = best(xmpBest, xmpOnce(module, theirs));
        }
        const std::string name = std::filesystem::path(module).filename().string();
        if (oursBest < 0) {
            std::printf("%-36s not playable\n", name.c_str());
            continue;
        }
        std::printf("%-36s %8.1fms", name.c_str(), oursBest * 1000);
        if (xmpBest > 0) {
            const double ratio = oursBest / xmpBest;
            std::printf(" %8.1fms %7.3f  (goal 0.4: %s)", xmpBest * 1000, ratio,
                        ratio <= 0.4 ? "met" : "MISSED");
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
