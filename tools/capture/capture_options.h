#pragma once
// invite-capture's command line: what to capture, at what rate, into which files.
#include <string>
#include <vector>

struct CaptureOptions {
    std::string outDir;          // --out: the folder of the PNG frames
    std::vector<long> targetsMs; // --at, in milliseconds, as given
    bool all = false;            // --all: every frame as a PNG file
    long fps = 60;               // --fps: frames a simulated second
    std::string wavPath;         // --wav: the music of the captured span
    bool listing = false;        // --listing: the show's vertex listing on standard output
    std::string videoPath;       // --video: the show as one video file with its music
    long fromMs = 0;             // --from, --to: the span of the video
    long toMs = 144000;
    int width = 640; // --size: the size the frames are drawn at
    int height = 480;
    int crf = -1;         // --crf: the video's quality; -1: the container's default
    bool help = false;    // -h, --help
    bool version = false; // --version
};

extern const char* const CAPTURE_USAGE;

// Fills `options` from the command line. "" when it is right, else what was wrong with it,
// naming the argument.
std::string parseCaptureOptions(int argc, char** argv, CaptureOptions* options);
