#pragma once
// The streaming driver: opens the audio device (audio_device.h) as 16-bit stereo PCM, owns the
// ring buffer that the device plays in an endless loop, and runs the mixing thread, which
// refills each block of the ring with mixBlock as soon as the device has left it. mixBlock
// alternates between the song's tick function (the sequencer) and the voice mixer (mixer.h).
//
// Threads. The controlling thread (the program's main thread) calls initOutput, playSong,
// stopSong and closeOutput. While the mixing thread runs, it alone touches the
// playing Song, the channels, the voices, fillPosition and both buffers; the controlling thread
// touches them only before it starts the thread and after it has seen threadEnded = 1. The
// only shared state is the three flags, sequentially consistent atomics; nothing is locked.
//
// The offline path (module renderer, benchmarks, tests, fuzzing) runs the same code without a
// device or a thread: setOutputRate, startPlayback, then renderBlock (or blockToPlay and
// nextBlock) block after block.
//
// A mixing thread must be stopped (stopSong or closeOutput) before the program ends.
// Memory: playSong and startPlayback allocate the ring and the accumulation area; stopSong
// releases the accumulation area, closeOutput (or the next play) the ring.
#include <atomic>
#include <cstdint>
#include <thread>

#include "music/mix_format.h"

struct Song;

constexpr int32_t BLOCK_MS = 20;     // block length in milliseconds
constexpr int32_t BUFFER_MS = 50;    // buffering: (BUFFER_MS / BLOCK_MS) x 2 blocks in the ring
constexpr int32_t POLL_MS = 5;       // mixing thread's sleep between two looks at the device
constexpr int32_t STOP_POLL_MS = 50; // stopSong's sleep between two looks at threadEnded
constexpr int32_t BLOCK_COUNT = (BUFFER_MS / BLOCK_MS) * 2; // 4

// Output rates the driver accepts, in frames per second.
constexpr int32_t MIN_OUTPUT_RATE = 8000;
constexpr int32_t MAX_OUTPUT_RATE = 96000;

// Flags of RingHeader::flags.
constexpr uint32_t RING_PREPARED = 2;   // handed to the device
constexpr uint32_t RING_BEGIN_LOOP = 4; // the ring is one endless loop
constexpr uint32_t RING_END_LOOP = 8;

// What the device is given to play: the whole ring as one looping buffer.
struct RingHeader {
    int16_t* data;         // pcmBuffer
    uint32_t bufferLength; // bytes: bufferFrames x 4
    uint32_t flags;        // RING_BEGIN_LOOP | RING_END_LOOP, plus RING_PREPARED while handed over
    uint32_t loops;        // 0xFFFFFFFF: for ever
};

struct SoundOutput {
    void* device = nullptr;       // handle from audioDevice.open; null when none is open
    int32_t sampleRate = 0;       // output frames per second
    int32_t blockFrames = 0;      // frames per block
    int32_t bufferFrames = 0;     // frames in the ring: BLOCK_COUNT blocks
    RingHeader header = {};       // the one buffer header, covering the whole ring
    int16_t* pcmBuffer = nullptr; // the ring: bufferFrames frames of left, right int16
    float* mixBuffer = nullptr;   // accumulation area, same layout in floats, 16-byte aligned
    int32_t fillPosition = 0;     // next block to mix, 0..BLOCK_COUNT-1
    Song* currentSong = nullptr;  // the song being played; null when stopped
    std::thread thread;           // the mixing thread; not joinable when none
    std::atomic<uint8_t> stopRequested{0}; // set to ask the mixing thread to end
    std::atomic<uint8_t> busy{0};          // 1 while the mixing thread is inside mixBlock
    std::atomic<uint8_t> threadEnded{1};   // 1 before any thread ran and after it left its loop
    int32_t rampLength = 0;                // frames of a gain ramp (128 at 44,100 Hz)
    float rampReciprocal = 0.0f;           // 1 / rampLength
    void* mixAllocation = nullptr;         // the zero-filled block mixBuffer lies in

    // Where the program ends without stopping the mixing thread (exit called from a library,
    // or from anywhere else), the thread is stopped here: a std::thread destroyed while it
    // runs would end the program with std::terminate.
    ~SoundOutput();
};

extern SoundOutput soundOutput;

// Opens the device at `rate` frames per second and sets the sizes, the ramp and the voices.
// False when the file operations are not all installed, the rate is outside
// MIN_OUTPUT_RATE..MAX_OUTPUT_RATE, no device is installed or it does not open.
bool initOutput(int32_t rate);

// Stops a song still playing, resets and closes the device and releases the ring.
void closeOutput();

// Starts `song` from its beginning: startPlayback, then the device plays the ring and the
// mixing thread starts. False for a null song or when no device is open.
bool playSong(Song* song);

// Stops the mixing thread (the stop handshake) and releases the accumulation area; the device
// keeps looping over the ring until closeOutput. False for a null song; whatever plays stops.
bool stopSong(Song* song);

// Whether a song plays on a device that can say what the listener hears (heardMilliseconds
// of audio_device.h). Controlling thread.
bool outputReportsHeard();

// Where the song that plays is heard at this moment, in milliseconds from its start (negative
// while its first frame is still on its way); false when nothing plays or the device cannot say
// just now. Controlling thread.
bool heardMilliseconds(double* milliseconds);

// Mixes block fillPosition of the ring and advances fillPosition. Real-time path.
void mixBlock();

// The mixing thread's procedure: refills the ring every POLL_MS until asked to stop.
int mixingThread();

// --- the pieces shared by the device path and the offline path ---

// Sets the rate and what follows from it: block and ring sizes, the ramp length; zeroes every
// voice and sets it forwards. False, changing nothing, for a rate outside the accepted range.
bool setOutputRate(int32_t rate);

// The format the output mixes in (rate, ramp length), as setOutputRate left it: what a play
// hands to its song and to the mixer.
MixFormat outputFormat();

// playSong without device and thread: stops what plays, resets the song's playback state,
// links the channels to their voices, allocates the ring and the accumulation area and
// pre-fills every block of the ring (the song's first ticks run here). False for a null song,
// before setOutputRate, or when memory runs out.
bool startPlayback(Song* song);

// One look at the device: mixes every block that the device has left, by the refill rule
// that never touches the block being played. Returns the number of blocks mixed. Real-time
// path; the mixing thread calls it every POLL_MS.
int32_t refillRing(uint64_t bytesPlayed);

// The offline device: copies the block that a device would play next (blockFrames frames)
// into `destination` and mixes its successor in its place. Returns the frames copied, or 0
// when nothing is playing or the mixing thread runs.
int32_t renderBlock(int16_t* destination);

// The same in two steps, without the copy: the block that a device would play next, in the
// ring (blockFrames frames), or null when nothing is playing or the mixing thread runs; then
// nextBlock mixes its successor in its place, after which the block read is gone.
const int16_t* blockToPlay();
void nextBlock();
