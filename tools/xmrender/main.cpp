// xmrender IN.xm OUT.wav [--seconds S] [--rate R]
//
// Turns an XM module into a 16-bit stereo WAV file through the code path the show plays it
// with, and prints a one-line summary of the module. Without --seconds it renders until the
// song has played through and starts again, at most 20 minutes. The WAV file is written under
// a temporary name and renamed when complete, so a failure leaves no partial output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tools/xmrender/render_module.h"

namespace {

constexpr int32_t DEFAULT_RATE = 44100;
constexpr double LONGEST_DEFAULT_SECONDS = 20 * 60;
constexpr double LONGEST_SECONDS = 3 * 60 * 60; // keeps the WAV below 4 GiB at 96 kHz

int usage() {
    std::cerr << "usage: xmrender IN.xm OUT.wav [--seconds S] [--rate R]\n"
                 "  --seconds S  length to render (default: until the song restarts, at most "
                 "20 minutes)\n"
                 "  --rate R     output rate, 8000 to 96000 frames a second (default 44100)\n";
    return 2;
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size();
}

struct Options {
    std::string input, output;
    double seconds = -1; // -1: until the song restarts
    int32_t rate = DEFAULT_RATE;
};

bool parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" || arg == "--rate") {
            if (i + 1 >= argc) return false;
            double value = 0;
            if (!parseNumber(argv[++i], value)) return false;
            if (arg == "--seconds") {
                if (!(value > 0 && value <= LONGEST_SECONDS)) return false;
                options.seconds = value;
            } else {
                if (!(value >= MIN_OUTPUT_RATE && value <= MAX_OUTPUT_RATE) ||
                    value != double(int32_t(value))) {
                    return false;
                }
                options.rate = int32_t(value);
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return false;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return false;
    options.input = files[0];
    options.output = files[1];
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        why = "is a directory";
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = errno != 0 ? std::strerror(errno) : "cannot open";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        why = "cannot tell its size";
        return false;
    }
    if (size > INT32_MAX) {
        why = "too large for a module";
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(size_t(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        why = errno != 0 ? std::strerror(errno) : "read error";
        return false;
    }
    return true;
}

// The module name: 20 bytes after the signature, blanks and zeros at the end dropped.
std::string moduleName(const std::vector<uint8_t>& bytes) {
    std::string name;
    for (size_t i = 17; i < 37 && i < bytes.size(); ++i) {
        const char c = char(bytes[i]);
        name += (bytes[i] >= 32 && bytes[i] < 127) ? c : (bytes[i] == 0 ? '\0' : '?');
    }
    const size_t end = name.find('\0');
    if (end != std::string::npos) name.resize(end);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

void putLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

std::string wavHeader(int32_t rate, uint32_t dataBytes) {
    std::string h = "RIFF";
    putLittle(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    putLittle(h, 16, 4);
    putLittle(h, 1, 2); // PCM
    putLittle(h, 2, 2); // stereo
    putLittle(h, uint32_t(rate), 4);
    putLittle(h, uint32_t(rate) * 4, 4);
    putLittle(h, 4, 2);  // bytes per frame
    putLittle(h, 16, 2); // bits per value
    h += "data";
    putLittle(h, dataBytes, 4);
    return h;
}

bool isLittleEndian() {
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Writes the WAV file: under a temporary name renamed at the end for a new or regular file,
// straight into anything else that already exists there (a pipe, a device), which must not be
// replaced. The song renders twice, the first time only to count its frames, so the header is
// right from the start and the output needs no seeking.
int writeWav(const std::vector<uint8_t>& bytes, const Options& options) {
    const bool untilRestart = options.seconds < 0;
    const double seconds = untilRestart ? LONGEST_DEFAULT_SECONDS : options.seconds;
    const int64_t maxFrames = int64_t(seconds * options.rate);

    int64_t frames = maxFrames;
    if (untilRestart) {
        Song* song = xmrender::loadModule(bytes, nullptr);
        frames =
            xmrender::render(song, options.rate, maxFrames, true, [](const int16_t*, int32_t) {});
        freeSong(song);
    }
    // A fresh copy: playing may change the song (effect E5y sets a sample's finetune).
    Song* song = frames >= 0 ? xmrender::loadModule(bytes, nullptr) : nullptr;
    if (song == nullptr) {
        std::cerr << "xmrender: cannot write " << options.output << ": playback did not start\n";
        return 1;
    }

    std::error_code error;
    const auto status = std::filesystem::status(options.output, error);
    const bool direct =
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    const std::string target = direct ? options.output : options.output + ".partial";
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "xmrender: cannot write " << options.output << ": " << std::strerror(errno)
                  << "\n";
        freeSong(song);
        return 1;
    }
    out << wavHeader(options.rate, uint32_t(frames * 4));

    const bool little = isLittleEndian();
    std::vector<char> buffer;
    const int64_t written =
        xmrender::render(song, options.rate, frames, false, [&](const int16_t* pcm, int32_t count) {
            const size_t n = size_t(count) * 4;
            buffer.resize(n);
            if (little) {
                std::memcpy(buffer.data(), pcm, n);
            } else {
                for (size_t i = 0; i < size_t(count) * 2; ++i) {
                    buffer[2 * i] = char(uint16_t(pcm[i]) & 0xFF);
                    buffer[2 * i + 1] = char(uint16_t(pcm[i]) >> 8);
                }
            }
            out.write(buffer.data(), std::streamsize(n));
        });
    freeSong(song);
    out.close();

    std::string reason;
    if (written != frames)
        reason = "playback did not start";
    else if (!out)
        reason = std::strerror(errno);
    if (reason.empty() && !direct && std::rename(target.c_str(), options.output.c_str()) != 0) {
        // Where renaming does not replace an existing file, make room first.
        std::remove(options.output.c_str());
        if (std::rename(target.c_str(), options.output.c_str()) != 0) reason = std::strerror(errno);
    }
    if (!reason.empty()) {
        if (!direct) std::remove(target.c_str());
        std::cerr << "xmrender: cannot write " << options.output << ": " << reason << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) return usage();

    std::vector<uint8_t> bytes;
    std::string why;
    if (!readFile(options.input, bytes, why)) {
        std::cerr << "xmrender: cannot read " << options.input << ": " << why << "\n";
        return 1;
    }
    Song* song = xmrender::loadModule(bytes, &why);
    if (song == nullptr) {
        std::cerr << "xmrender: " << options.input
                  << " is not a playable XM module: " << (why.empty() ? "refused" : why) << "\n";
        return 1;
    }
    const std::string name = moduleName(bytes);
    std::cout << (name.empty() ? "(untitled)" : "\"" + name + "\"") << ": " << song->channelCount
              << " channels, " << song->patternCount << " patterns, " << song->instrumentCount
              << " instruments, song length " << song->songLength << ", "
              << ((song->flags & 1) ? "linear" : "Amiga") << " frequency table, speed "
              << song->defaultSpeed << ", " << song->defaultBpm << " BPM" << std::endl;
    freeSong(song);
    return writeWav(bytes, options);
}
