// xmrender IN.xm OUT.wav [--seconds S] [--rate R]
//
// Turns an XM module into a 16-bit stereo WAV file through the code path the show plays it
// with, and prints a one-line summary of the module (on standard error when the WAV goes to
// standard output, so that the two never mix). Without --seconds it renders until the song
// has played through: up to the first row it comes to a second time (a pattern loop's repeats
// are part of the song), at most 20 minutes. OUT is written as tools/common/
// output_file.h says: never half-replaced, pipes and devices written into, "-" standard output.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "music/offline_render.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/wav_file.h"
#include "music/xm_loader.h"
#include "platform/process.h"
#include "text/numbers.h"
#include "tools/common/arguments.h"
#include "tools/common/output_file.h"
#include "tools/common/version.h"

namespace {

constexpr int32_t DEFAULT_RATE = 44100;
constexpr double LONGEST_DEFAULT_SECONDS = 20 * 60;
constexpr double LONGEST_SECONDS = 3 * 60 * 60; // keeps the WAV below 4 GiB at 96 kHz

const char* const USAGE =
    "usage: xmrender IN.xm OUT.wav [--seconds S] [--rate R]\n"
    "  OUT.wav      the file to write; - for standard output\n"
    "  --seconds S  length to render, more than one frame and at most 10,800 (default: until\n"
    "               the song restarts, at most 20 minutes)\n"
    "  --rate R     output rate, 8,000 to 96,000 frames a second (default 44,100)\n"
    "  --version    the program's version\n"
    "  -h, --help   this text\n";

// A wrong command line: what was wrong, then the usage, on standard error; exit code 2.
int usage(const std::string& why) {
    std::cerr << "xmrender: " << why << "\n" << USAGE;
    return 2;
}

struct Options {
    std::string input, output;
    double seconds = -1; // -1: until the song restarts
    int32_t rate = DEFAULT_RATE;
    bool help = false;
    bool version = false;
};

// Thousands separated by commas, as the messages give their figures.
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// Fills `options`; "" when the command line is right, else what was wrong with it.
std::string parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    tools::Arguments args(argc, argv);
    std::string secondsText;
    while (!args.done()) {
        const std::string arg = args.take();
        if (args.isName()) {
            files.push_back(arg);
            continue;
        }
        if (tools::isHelp(arg)) {
            options.help = true;
            return "";
        }
        if (tools::isVersion(arg)) {
            options.version = true;
            return "";
        }
        if (arg == "--seconds" || arg == "--rate") {
            std::string text;
            if (!args.value(&text)) return arg + " needs a value";
            double value = 0;
            if (arg == "--seconds") {
                if (!parseNumber(text, &value) || !(value > 0 && value <= LONGEST_SECONDS))
                    return "--seconds " + text +
                           ": give a length in seconds, more than 0 and at "
                           "most 10,800";
                options.seconds = value;
                secondsText = text;
            } else {
                if (!parseNumber(text, &value) ||
                    !(value >= MIN_OUTPUT_RATE && value <= MAX_OUTPUT_RATE) ||
                    value != double(int32_t(value))) {
                    return "--rate " + text +
                           ": give a whole number of frames a second from 8,000 to 96,000";
                }
                options.rate = int32_t(value);
            }
        } else {
            return "unknown option " + arg;
        }
    }
    if (files.size() < 2)
        return files.empty() ? "IN.xm and OUT.wav are missing" : "OUT.wav is missing";
    if (files.size() > 2) return "one file too many: " + files[2];
    if (options.seconds > 0 && int64_t(options.seconds * options.rate) < 1)
        return "--seconds " + secondsText + ": less than one frame at " + grouped(options.rate) +
               " frames a second";
    options.input = files[0];
    options.output = files[1];
    return "";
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

bool isLittleEndian() {
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Thrown by the sink at the first write error: the render stops there.
struct WriteFailed {};

// Writes the WAV file. The song renders twice when it plays until it restarts, the first time
// only to count its frames, so the header is right from the start and the output needs no
// seeking (a pipe takes it as well as a file).
int writeWav(Song* song, const Options& options, tools::OutputFile& out) {
    const bool untilRestart = options.seconds < 0;
    const double seconds = untilRestart ? LONGEST_DEFAULT_SECONDS : options.seconds;
    const int64_t maxFrames = int64_t(seconds * options.rate);

    // Playing changes nothing of the song but its playback state, which each render starts
    // afresh, so the one loaded song serves both renders.
    int64_t frames = maxFrames;
    if (untilRestart)
        frames = renderSong(song, options.rate, maxFrames, true, [](const int16_t*, int32_t) {});
    if (frames < 0) {
        std::cerr << "xmrender: cannot write " << options.output << ": playback did not start\n";
        return 1;
    }

    const std::string header = wavHeader(options.rate, uint32_t(frames * 4));
    bool ok = out.write(header.data(), header.size());
    const bool little = isLittleEndian();
    std::vector<char> piece;
    int64_t written = -1;
    try {
        if (ok)
            written = renderSong(song, options.rate, frames, false,
                                 [&](const int16_t* pcm, int32_t count) {
                                     const size_t n = size_t(count) * 4;
                                     if (little) {
                                         if (!out.write(pcm, n)) throw WriteFailed{};
                                         return;
                                     }
                                     piece.resize(n);
                                     for (size_t i = 0; i < size_t(count) * 2; ++i) {
                                         piece[2 * i] = char(uint16_t(pcm[i]) & 0xFF);
                                         piece[2 * i + 1] = char(uint16_t(pcm[i]) >> 8);
                                     }
                                     if (!out.write(piece.data(), n)) throw WriteFailed{};
                                 });
    } catch (const WriteFailed&) {
        ok = false;
    }
    if (ok && written != frames) {
        out.discard();
        std::cerr << "xmrender: cannot write " << options.output << ": playback did not start\n";
        return 1;
    }
    if (!ok || !out.commit()) {
        std::cerr << "xmrender: " << out.error() << "\n";
        out.discard();
        return 1;
    }
    return 0;
}

// "VALUE (clamped from STORED)" where the loader had to change the header's value.
std::string shown(int value, int stored) {
    return value == stored
               ? std::to_string(value)
               : std::to_string(value) + " (clamped from " + std::to_string(stored) + ")";
}

std::string summary(const std::vector<uint8_t>& bytes, const Song& song, const LoadReport& r) {
    const std::string name = moduleName(bytes);
    std::ostringstream s;
    s << (name.empty() ? "(untitled)" : "\"" + name + "\"") << ": " << song.channelCount
      << " channels, " << song.patternCount << " patterns, "
      << shown(song.instrumentCount, r.instrumentCount) << " instruments, song length "
      << shown(song.songLength, r.songLength) << ", "
      << ((song.flags & SONG_LINEAR_FREQUENCIES) ? "linear" : "Amiga") << " frequency table, speed "
      << shown(song.defaultSpeed, r.defaultSpeed) << ", " << shown(song.defaultBpm, r.defaultBpm)
      << " BPM";
    if (r.fadeoutsClamped > 0)
        s << ", fade-out " << grouped(MAX_FILE_FADEOUT) << " (clamped from "
          << (r.fadeoutsClamped > 1 ? "up to " : "") << grouped(r.mostFadeout) << ")"
          << (r.fadeoutsClamped > 1 ? " in " + std::to_string(r.fadeoutsClamped) + " instruments"
                                    : "");
    return s.str();
}

// The size field that a damaged module gets wrong, in one line for standard error ending in
// `outcome`.
std::string damageNote(const std::string& input, const LoadReport& r, const std::string& outcome) {
    const std::string instrument = "instrument " + std::to_string(r.damagedInstrument);
    std::string says;
    switch (r.damagedField) {
    case DamagedField::PATTERN_HEADER_LENGTH:
        says = "pattern " + std::to_string(r.damagedPattern) + " says its header has " +
               grouped(r.damagedValue) + " bytes";
        break;
    case DamagedField::PATTERN_PACKED_SIZE:
        says = "pattern " + std::to_string(r.damagedPattern) + " says its packed cells take " +
               grouped(r.damagedValue) + " bytes (its rows take at most " +
               grouped(r.damagedNeeds) + ")";
        break;
    case DamagedField::INSTRUMENT_HEADER_SIZE:
        says = instrument + " says its header has " + grouped(r.damagedValue) + " bytes";
        break;
    case DamagedField::SAMPLE_COUNT:
        says = instrument + " says it has " + grouped(r.damagedValue) +
               " samples, whose headers alone take " + grouped(r.damagedNeeds) + " bytes";
        break;
    case DamagedField::SAMPLE_LENGTH:
        says = "sample " + std::to_string(r.damagedSample) + " of " + instrument + " says it has " +
               grouped(r.damagedValue) + " bytes";
        break;
    case DamagedField::INSTRUMENT_COUNT:
        says = "the header says the module has " + grouped(r.damagedValue) +
               " instruments, which take at least " + grouped(r.damagedNeeds) + " bytes";
        break;
    case DamagedField::NONE:
        break;
    }
    return "xmrender: " + input + " is damaged: " + says +
           ", more than the rest of the file holds" + outcome;
}

// What a cut-off module lacks, in one line for standard error ending in `outcome`.
std::string truncationNote(const std::string& input, const LoadReport& r,
                           const std::string& outcome) {
    std::string parts;
    auto add = [&](int32_t count, const std::string& what) {
        if (count <= 0) return;
        if (!parts.empty()) parts += ", ";
        parts += what;
    };
    add(r.patternsShort,
        std::to_string(r.patternsShort) + " of " + std::to_string(r.storedPatterns) + " patterns");
    add(r.instrumentsShort, std::to_string(r.instrumentsShort) + " of " +
                                std::to_string(std::min<int>(r.instrumentCount, MAX_INSTRUMENTS)) +
                                " instruments");
    add(r.samplesShort,
        std::to_string(r.samplesShort) + (r.samplesShort == 1 ? " sample" : " samples"));
    return "xmrender: " + input + " is cut short: at least " +
           (r.bytesMissing == 1 ? std::string("1 byte is")
                                : grouped(r.bytesMissing) + " bytes are") +
           " missing" + (parts.empty() ? "" : " (" + parts + " incomplete or missing)") + outcome;
}

// What the loader left out of a module beyond the tracker's limits, one line each.
std::vector<std::string> limitNotes(const std::string& input, const LoadReport& r) {
    std::vector<std::string> notes;
    if (r.patternsOverRows > 0)
        notes.push_back("xmrender: " + input + ": " + std::to_string(r.patternsOverRows) +
                        (r.patternsOverRows == 1 ? " pattern has" : " patterns have") +
                        " more than " + std::to_string(MAX_PATTERN_ROWS) + " rows (up to " +
                        grouped(r.mostRows) + "): the first " + std::to_string(MAX_PATTERN_ROWS) +
                        " of each play, as in the tracker");
    if (r.instrumentsOverSamples > 0)
        notes.push_back("xmrender: " + input + ": " + std::to_string(r.instrumentsOverSamples) +
                        (r.instrumentsOverSamples == 1 ? " instrument has" : " instruments have") +
                        " more than " + std::to_string(INSTRUMENT_SAMPLES) + " samples (up to " +
                        grouped(r.mostSamples) + "): the first " +
                        std::to_string(INSTRUMENT_SAMPLES) + " of each play, as in the tracker; " +
                        grouped(r.samplesSkipped) +
                        (r.samplesSkipped == 1 ? " sample is" : " samples are") + " left silent");
    return notes;
}

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    platform::installStopSignals();
    platform::setProgramName("xmrender");
    tools::endOnStopSignal();

    Options options;
    const std::string wrong = parseArguments(argc, argv, options);
    if (options.help) {
        std::cout << USAGE << tools::manualText("xmrender", 1);
        return 0;
    }
    if (options.version) {
        std::cout << tools::versionText("xmrender");
        return 0;
    }
    if (!wrong.empty()) return usage(wrong);

    // The module would be replaced by its own render.
    if (tools::sameFile(options.output, options.input)) {
        std::cerr << "xmrender: cannot write "
                  << (options.output == "-" ? "standard output" : options.output)
                  << ": it is the input file " << options.input << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readFile(options.input, bytes, why)) {
        std::cerr << "xmrender: cannot read " << options.input << ": " << why << "\n";
        return 1;
    }
    Song* song = loadSongBytes(bytes, &why);
    if (song == nullptr) {
        std::cerr << "xmrender: " << options.input
                  << " is not a playable XM module: " << (why.empty() ? "refused" : why) << "\n";
        return 1;
    }
    const LoadReport report = lastLoadReport();
    const std::string lacks = report.samplesWithData == 0 && report.notes == 0
                                  ? "no sample data, no notes"
                              : report.samplesWithData == 0 ? "no sample data"
                                                            : "no notes";
    // A module cut or damaged before anything that can sound would render as nothing but
    // silence, for as long as its empty orders last: it is refused, and nothing is written.
    if ((report.truncated() || report.damaged()) && !report.canSound()) {
        releaseSong(song);
        const std::string outcome =
            ", and nothing before it can sound (" + lacks + "): no WAV is written";
        std::cerr << (report.damaged() ? damageNote(options.input, report, outcome)
                                       : truncationNote(options.input, report, outcome))
                  << "\n";
        return 1;
    }
    // Checked before anything is rendered; a WAV on standard output leaves the summary to
    // standard error.
    tools::OutputFile out;
    const bool toStandardOutput = tools::isStandardOutput(options.output);
    if (!out.open(options.output)) {
        releaseSong(song);
        std::cerr << "xmrender: " << out.error() << "\n";
        return 1;
    }
    (toStandardOutput ? std::cerr : std::cout) << summary(bytes, *song, report) << std::endl;
    if (report.damaged())
        std::cerr << damageNote(options.input, report, "; playing what comes before it") << "\n";
    if (report.truncated())
        std::cerr << truncationNote(options.input, report, "; playing what is there") << "\n";
    for (const std::string& note : limitNotes(options.input, report))
        std::cerr << note << "\n";
    if (song->channelCount == 0)
        std::cerr << "xmrender: " << options.input << " has no channels: the render is silence\n";
    else if (!report.canSound())
        std::cerr << "xmrender: " << options.input << " holds nothing that can sound (" << lacks
                  << "): the render is silence\n";
    const int result = writeWav(song, options, out);
    releaseSong(song);
    return result;
}
