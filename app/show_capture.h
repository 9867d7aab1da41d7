#pragma once
// The show on a simulated clock, the engine of every capture: invite-capture (PNG frames, WAV,
// video) and the web page's #capture= are front ends over it.
//
// Every frame of the real timeline runs from 0, the millisecond timer advancing 1000/fps ms a
// frame (the whole milliseconds of a frame counter), with no questions, no message box, keys
// ignored, windowed and silent. A schedule says which frames are wanted: the first frame at or
// after each of the times asked for, every frame, or the frames of a span; the capture stops
// after the last of them. The music of a captured span is the player's own render through the
// device's block path, 16-bit stereo at SHOW_RATE, sample 0 at the timeline's zero, so that
// frames and sound line up. Main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The times of a capture, "T1,T2,..." in seconds from 0 to the end of the show, each taken to
// the nearest millisecond: false when any item is not such a time (an empty one among them).
bool parseCaptureTimes(const std::string& list, std::vector<long>* ms);
// What to give instead, for the message that names the wrong list.
extern const char* const CAPTURE_TIMES_RULE;

// Which frames a capture wants.
struct CaptureSchedule {
    long fps = 60;             // frames a simulated second
    std::vector<long> atMs;    // the first frame at or after each (sorted, each once, at start)
    bool all = false;          // every frame of the show
    bool span = false;         // the frames from fromMs to toMs: [first at fromMs, first at toMs)
    long fromMs = 0, toMs = 0; // the span
};

// A frame's start in whole milliseconds, at msPerFrame.
long captureFrameMs(long frame, double msPerFrame);
// The first frame that starts at or after `ms`.
long firstFrameAt(long ms, double msPerFrame);
// The music's first sample (at SHOW_RATE) of frame `frame`, at `fps` frames a second.
std::int64_t frameSample(long frame, long fps);

// The frames a schedule runs.
struct CapturePlan {
    double msPerFrame = 0;
    long passes = 0;                 // frames to run: the last one wanted is passes - 1
    long spanFirst = 0, spanEnd = 0; // the span's frames, [spanFirst, spanEnd)
};

// What the front end learns of each frame, between glFlush and the swap with the picture in
// the back buffer (or the framebuffer the front end has bound).
struct CaptureFrame {
    long index = 0;     // from 0
    long elapsedMs = 0; // the frame's time on the simulated clock
    long endMs = 0;     // where the next frame starts
    // The times of schedule.atMs that this frame is the first frame at or after:
    // atMs[firstTime] up to atMs[timeEnd] (none when they are equal).
    std::size_t firstTime = 0, timeEnd = 0;
    bool inSpan = false; // one of the span's frames
};
using CaptureHook = void (*)(const CaptureFrame& frame, void* user);

// Starts the show for a capture of `schedule`, on the simulated clock; `listing` lets it print
// its vertex listing. False when the window could not be opened (nothing runs then).
bool startCapture(const CaptureSchedule& schedule, bool listing);
// The schedule of the capture under way (its times sorted, each once), and its plan.
const CaptureSchedule& captureSchedule();
const CapturePlan& capturePlan();
// Runs the next frame, handing it to `hook` before the swap. False when the show ended before
// drawing it (a close request, or the hook's quitRequested); then the capture is not done.
bool captureFrame(CaptureHook hook, void* user);
// True once every frame the schedule wants has run.
bool captureDone();
// Frames run so far.
long capturedFrames();
// Tears the show down after the capture.
void endCapture();

// `frames` stereo frames of the show's music from the timeline's zero into `out` (interleaved
// left, right). False when the module does not load or play; `why` then says why.
bool renderCaptureMusic(std::int64_t frames, std::vector<std::int16_t>* out, std::string* why);
// The music from the timeline's zero to `endMs` as a WAV file: the frames up to endMs * SHOW_RATE
// / 1000, rendered unless `music` already holds them. Empty when the music did not render.
std::string captureWav(long endMs, std::vector<std::int16_t>* music, std::string* why);
