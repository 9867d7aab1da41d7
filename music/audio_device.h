#pragma once
// The audio device as the sound output (sound_output.h) needs it: a 16-bit stereo PCM stream
// that plays one ring buffer in an endless loop and says how far it has got. The host installs
// an implementation (the platform layer's, or a test's fake) before initOutput; without one the
// output does not open and the show runs silently.
//
// open, play, reset and close are called on the controlling thread; position is called by the
// mixing thread while the ring plays (and may be called from any thread).
#include <cstdint>

// The player's refill, handed to the device when it opens, for a platform where the player
// has no mixing thread (the browser): the device calls it with the bytes played so far, on the
// controlling thread, before it reads the ring and after each stretch it has played. It mixes
// the blocks the device has left and returns how many frames the device may play from there
// before it calls again (to the end of the block being played); 0 when no ring plays. Where a
// mixing thread runs, the device never calls it.
using AudioRefill = uint32_t (*)(uint64_t bytesPlayed);

struct AudioDevice {
    // Opens a stream of 16-bit signed stereo frames, left first, at `rate` frames a second.
    // Returns an opaque handle, or null when no device can be opened.
    void* (*open)(int32_t rate, AudioRefill refill);
    // Starts playing `frames` frames of `ring` from its start, looping over it for ever. The
    // ring stays owned by the caller and alive until reset or close.
    void (*play)(void* device, const int16_t* ring, int32_t frames);
    // Bytes played since play started (4 per frame, growing across loops, never going
    // backwards). False when the position cannot be read.
    bool (*position)(void* device, uint64_t* bytesPlayed);
    // Stops playing; the ring is no longer read afterwards.
    void (*reset)(void* device);
    // Releases the device; the handle is not used again.
    void (*close)(void* device);
    // Optional, may be null: called once on the mixing thread when it starts, to give it the
    // highest scheduling priority the platform allows.
    void (*raiseThreadPriority)();
    // Optional, may be null: the position in the stream that the listener hears at this
    // moment, in milliseconds from the first frame of the ring handed to play (the frames
    // played less the output latency the system reports). Negative while the first frame is
    // still on its way; false when the device cannot say just now. The show's timeline
    // follows it. Any thread.
    bool (*heardMilliseconds)(void* device, double* milliseconds);
};

// The installed device; all null until setAudioDevice.
extern AudioDevice audioDevice;

// Installs `device` when its five required operations are non-null; otherwise clears them all,
// so that a partial device is never used. Call it only while no output is open.
void setAudioDevice(const AudioDevice& device);
