/*
 * Turns the command line into a CaptureOptions in two stages: a loop checks and stores each
 * option's value by itself, then the combination is tested once everything has been read, since
 * the options may come in any order. The first problem found ends the parse and comes back as a
 * message. Limits that depend on the video's file type are left to the caller.
 */
#include "tools/capture/capture_options.h"

#include "app/show_capture.h"
#include "app/timeline.h"
#include "text/numbers.h"
#include "tools/common/arguments.h"
#include "tools/common/version.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The ranges and defaults here are plain text, so a change to the parser's limits or to the
// initial values in CaptureOptions has to be repeated by hand.
const char* const CAPTURE_USAGE =
    "usage: invite-capture --video FILE [--from S] [--to S] [--size WxH] [--fps N] [--crf Q]\n"
    "       invite-capture --out DIR (--at T1,T2,... | --all) [--size WxH] [--fps N]\n"
    "                      [--wav FILE] [--listing]\n"
    "  --video FILE  the show with its music as one video: .mp4 or .mkv (H.264, AAC),\n"
    "                .webm (VP9, Opus)\n"
    "  --from S, --to S  the span of the video in seconds, 0 to 144 (default: the whole show)\n"
    "  --size WxH    draws the frames at that size, even numbers in 4:3 such as 1440x1080\n"
    "                (default 640x480)\n"
    "  --crf Q       the video's quality, lower is better: 0 to 51 for H.264 (default 18),\n"
    "                0 to 63 for VP9 (default 31)\n"
    "  --out DIR     folder of the PNG frames; made when it does not exist\n"
    "  --at T,...    times in seconds, 0 to 144; writes DIR/frame_MMMMMM.png (milliseconds)\n"
    "  --all         writes every frame as DIR/frame_NNNNN.png\n"
    "  --fps N       frames a simulated second, 1 to 1000 (default 60)\n"
    "  --wav FILE    also writes the music of the captured span, from the timeline's zero\n"
    "  --listing     lets the show print its vertex listing on standard output\n"
    "  --version     the program's version\n"
    "  -h, --help    this text\n";

namespace {

// WIDTHxHEIGHT: even, so that the video's colour planes have whole halves; 4:3 like the show's
// own picture, which its projection assumes.
bool parseSize(const std::string& text, int* width, int* height) {
    // The split is at the first x; a second one stays in the height's text, so 640x480x2 fails
    // there as not a whole number.
    const std::size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parseWhole(text.substr(0, x), &w) ||
        !parseWhole(text.substr(x + 1), &h))
        return false;
    // 1440x1080 passes, as 1440 * 3 and 1080 * 4 are both 4320; 4x3 has the right shape but an odd
    // height, so it is refused.
    if (w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0 || w * 3 != h * 4 || w > 65536) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Milliseconds as short decimal seconds for the messages: 1500 gives "1" and ".500", cut to "1.5";
// 2000 gives "2". The trimming stops before the point because the remainder is not zero.
std::string seconds(long ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char part[8];
        std::snprintf(part, sizeof part, ".%03ld", ms % 1000);
        text += part;
        while (text.back() == '0')
            text.pop_back();
    }
    return text;
}

} // namespace

std::string parseCaptureOptions(int argc, char** argv, CaptureOptions* options) {
    tools::Arguments args(argc, argv);
    bool haveTimes = false, haveFrom = false, haveTo = false;
    while (!args.done()) {
        const std::string arg = args.take();
        std::string v;
        if (args.isName()) return "unexpected argument " + arg;
        if (tools::isHelp(arg)) {
            // Help and version end the parse at once, so later arguments go unchecked; a mistake
            // before them has already returned its own message.
            options->help = true;
            return "";
        }
        if (tools::isVersion(arg)) {
            options->version = true;
            return "";
        }
        if (arg == "--all" || arg == "--listing") {
            if (args.hasAttachedValue()) return arg + " takes no value";
            (arg == "--all" ? options->all : options->listing) = true;
        } else if (arg == "--out" || arg == "--at" || arg == "--wav" || arg == "--fps" ||
                   arg == "--video" || arg == "--from" || arg == "--to" || arg == "--size" ||
                   arg == "--crf") {
            if (!args.value(&v)) return arg + " needs a value";
            if (arg == "--out") {
                // An empty value has to be refused here, because the checks after the loop take an
                // empty path to mean that the option was not given.
                if (v.empty()) return "--out needs a folder";
                options->outDir = v;
            } else if (arg == "--wav") {
                if (v.empty()) return "--wav needs a file name";
                options->wavPath = v;
            } else if (arg == "--video") {
                if (v.empty()) return "--video needs a file name";
                options->videoPath = v;
            } else if (arg == "--from" || arg == "--to") {
                double seconds = 0;
                // The range is tested on the seconds as typed, before rounding to whole
                // milliseconds: 2.5 is stored as 2500.
                if (!parseNumber(v, &seconds) || !(seconds >= 0.0) || seconds > SHOW_END)
                    return arg + " " + v + ": give a time in seconds from 0 to 144";
                (arg == "--from" ? options->fromMs : options->toMs) = std::lround(seconds * 1000.0);
                (arg == "--from" ? haveFrom : haveTo) = true;
            } else if (arg == "--size") {
                if (!parseSize(v, &options->width, &options->height))
                    return "--size " + v +
                           ": give WIDTHxHEIGHT in 4:3, both even and more than "
                           "0, such as 640x480 or 1440x1080";
            } else if (arg == "--crf") {
                long crf = 0;
                // The codec may not be known yet, as --video can come later, so the wider VP9
                // limit applies here; main compares the value with the chosen format's own limit.
                if (!parseWhole(v, &crf) || crf < 0 || crf > 63)
                    return "--crf " + v +
                           ": give a whole number from 0 to 51 for H.264, 0 to 63 "
                           "for VP9";
                options->crf = static_cast<int>(crf);
            } else if (arg == "--at") {
                if (!parseCaptureTimes(v, &options->targetsMs))
                    return "--at " + v + ": " + CAPTURE_TIMES_RULE;
                haveTimes = true;
            } else {
                long fps = 0;
                if (!parseWhole(v, &fps) || fps < 1 || fps > 1000)
                    return "--fps " + v + ": give a whole number of frames from 1 to 1000";
                options->fps = fps;
            }
        } else {
            return "unknown option " + arg;
        }
    }
    const bool frames = haveTimes || options->all;
    // crf starts at -1, so 0 or more means it was given. With several of these options present,
    // the message names just one, --from first.
    if ((haveFrom || haveTo || options->crf >= 0) && options->videoPath.empty())
        return std::string(haveFrom ? "--from" : haveTo ? "--to" : "--crf") + " needs --video";
    if (!frames && options->videoPath.empty()) return "give --video, --at or --all";
    if (frames && options->outDir.empty()) return "--out is missing";
    if (!frames && !options->outDir.empty()) return "--out needs --at or --all";
    // Runs without --video too, where the defaults 0 and 144000 pass. An end left out counts with
    // its default, so --from 144 alone is refused.
    if (options->fromMs >= options->toMs)
        return "--from " + seconds(options->fromMs) + " is not before --to " +
               seconds(options->toMs);
    // A span so short that no frame starts in it would make a video of nothing.
    const double msPerFrame = 1000.0 / static_cast<double>(options->fps);
    // At 1 frame a second, 0.2 to 0.8 s lies between the frames at 0 and 1 s: both ends lead to
    // the same first frame, leaving none to encode.
    if (!options->videoPath.empty() &&
        firstFrameAt(options->toMs, msPerFrame) <= firstFrameAt(options->fromMs, msPerFrame))
        return "--from " + seconds(options->fromMs) + " --to " + seconds(options->toMs) +
               ": no frame starts in that span at " + std::to_string(options->fps) +
               (options->fps == 1 ? " frame" : " frames") + " a second; give a longer span";
    return "";
}
