#include "tools/capture/capture_options.h"

#include "app/timeline_state.h"
#include "tools/common/arguments.h"

#include <algorithm>
#include <cmath>

const char* const CAPTURE_USAGE =
    "usage: invite-capture --out DIR (--at T1,T2,... | --all) [--fps N] [--wav FILE]\n"
    "                      [--listing]\n"
    "  --out DIR     folder of the PNG frames; made when it does not exist\n"
    "  --at T,...    times in seconds, 0 to 144; writes DIR/frame_MMMMMM.png (milliseconds)\n"
    "  --all         writes every frame as DIR/frame_NNNNN.png\n"
    "  --fps N       frames a simulated second, 1 to 1000 (default 60)\n"
    "  --wav FILE    also writes the music of the captured span, from the timeline's zero\n"
    "  --listing     lets the show print its vertex listing on standard output\n"
    "  -h, --help    this text\n";

namespace {

bool parseTimes(const std::string& list, std::vector<long>* out) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double seconds = 0;
        if (!tools::parseNumber(item, &seconds) || !(seconds >= 0.0) || seconds > SHOW_END)
            return false;
        out->push_back(std::lround(seconds * 1000.0));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out->empty();
}

} // namespace

std::string parseCaptureOptions(int argc, char** argv, CaptureOptions* options) {
    tools::Arguments args(argc, argv);
    bool haveTimes = false;
    while (!args.done()) {
        const std::string arg = args.take();
        std::string v;
        if (tools::isHelp(arg)) {
            options->help = true;
            return "";
        }
        if (arg == "--all" || arg == "--listing") {
            if (args.hasAttachedValue()) return arg + " takes no value";
            (arg == "--all" ? options->all : options->listing) = true;
        } else if (arg == "--out" || arg == "--at" || arg == "--wav" || arg == "--fps") {
            if (!args.value(&v)) return arg + " needs a value";
            if (arg == "--out") {
                if (v.empty()) return "--out needs a folder";
                options->outDir = v;
            } else if (arg == "--wav") {
                if (v.empty()) return "--wav needs a file name";
                options->wavPath = v;
            } else if (arg == "--at") {
                if (!parseTimes(v, &options->targetsMs))
                    return "--at " + v +
                           ": give times in seconds from 0 to 144, separated by commas";
                haveTimes = true;
            } else {
                long fps = 0;
                if (!tools::parseWhole(v, &fps) || fps < 1 || fps > 1000)
                    return "--fps " + v + ": give a whole number of frames from 1 to 1000";
                options->fps = fps;
            }
        } else if (tools::isOption(arg)) {
            return "unknown option " + arg;
        } else {
            return "unexpected argument " + arg;
        }
    }
    if (!haveTimes && !options->all) return "give --at or --all";
    if (options->outDir.empty()) return "--out is missing";
    std::vector<long>& t = options->targetsMs;
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    return "";
}
