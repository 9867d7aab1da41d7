// The streaming driver: device ring, block mixing and the mixing thread.
#include "music/sound_output.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "music/audio_device.h"
#include "music/mixer.h"
#include "music/module_source.h"
#include "music/playback_reset.h"
#include "music/song.h"
#include "music/voice.h"

SoundOutput soundOutput;
AudioDevice audioDevice = {};

namespace {

constexpr uint32_t LOOP_FOR_EVER = 0xFFFFFFFFu;

int32_t blockCount() {
    const SoundOutput& out = soundOutput;
    return out.blockFrames > 0 ? out.bufferFrames / out.blockFrames : 0;
}

// The stop handshake and the release of the per-play buffers: steps 2 to 7 of stopSong.
void stopPlayback() {
    SoundOutput& out = soundOutput;
    out.stopRequested = 1;
    while (out.busy != 0)
        std::this_thread::yield(); // the block under way is finished soon
    if (out.thread.joinable()) {
        while (out.threadEnded == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(STOP_POLL_MS));
        out.thread.join(); // it has left its loop: this only collects it
    }
    std::free(out.mixAllocation);
    out.mixAllocation = nullptr;
    out.mixBuffer = nullptr;
    out.header.flags &= ~RING_PREPARED;
    out.currentSong = nullptr;
}

// The device may still loop over a ring from an earlier play: stop it before that ring goes.
void releaseRing() {
    SoundOutput& out = soundOutput;
    if (out.pcmBuffer == nullptr) return;
    if (out.device != nullptr && audioDevice.reset != nullptr) audioDevice.reset(out.device);
    std::free(out.pcmBuffer);
    out.pcmBuffer = nullptr;
    out.header = RingHeader{};
}

// The refill a device without a mixing thread calls (audio_device.h).
uint32_t refillFromDevice(uint64_t bytesPlayed) {
    const SoundOutput& out = soundOutput;
    refillRing(bytesPlayed);
    if (out.pcmBuffer == nullptr || out.bufferFrames <= 0 || out.blockFrames <= 0) return 0;
    const uint64_t at = (bytesPlayed / 4) % uint64_t(out.bufferFrames);
    return uint32_t(out.blockFrames) - uint32_t(at % uint64_t(out.blockFrames));
}

} // namespace

SoundOutput::~SoundOutput() {
    if (!thread.joinable()) return;
    stopRequested = 1;
    thread.join();
}

void setAudioDevice(const AudioDevice& device) {
    if (device.open && device.play && device.position && device.reset && device.close) {
        audioDevice = device;
    } else {
        audioDevice = AudioDevice{};
    }
}

bool initOutput(int32_t rate) {
    if (!fileCallbacksInstalled()) return false;
    closeOutput();
    if (rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE) return false;
    SoundOutput& out = soundOutput;
    out.sampleRate = rate;
    if (audioDevice.open == nullptr) return false;
    out.device = audioDevice.open(rate, refillFromDevice);
    if (out.device == nullptr) return false;
    setOutputRate(rate);
    return true;
}

void closeOutput() {
    SoundOutput& out = soundOutput;
    // The ring is released below, so nothing may still mix into it.
    if (out.currentSong != nullptr || out.thread.joinable()) stopPlayback();
    if (out.device != nullptr) {
        if (audioDevice.reset != nullptr) audioDevice.reset(out.device);
        if (audioDevice.close != nullptr) audioDevice.close(out.device);
        out.device = nullptr; // a second closeOutput must not close it again
    }
    std::free(out.pcmBuffer);
    out.pcmBuffer = nullptr;
    out.header = RingHeader{};
}

bool setOutputRate(int32_t rate) {
    if (rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE) return false;
    SoundOutput& out = soundOutput;
    // The sizes of a play under way are about to change under it.
    if (out.currentSong != nullptr || out.thread.joinable()) stopPlayback();
    out.sampleRate = rate;
    // The frames of BLOCK_MS, truncated, then rounded up to a multiple of 4.
    out.blockFrames = (rate * BLOCK_MS / 1000 + 3) & ~3;
    out.bufferFrames = (BUFFER_MS / BLOCK_MS) * out.blockFrames * 2;
    out.rampLength = rate * 128 / 44100;
    out.rampReciprocal = 1.0f / float(out.rampLength);
    silenceVoices();
    return true;
}

MixFormat outputFormat() {
    const SoundOutput& out = soundOutput;
    return MixFormat{out.sampleRate, out.rampLength, out.rampReciprocal};
}

bool startPlayback(Song* song) {
    if (song == nullptr) return false;
    SoundOutput& out = soundOutput;
    if (out.blockFrames <= 0 || out.bufferFrames <= 0) return false;
    stopPlayback();
    releaseRing();

    int16_t* ring =
        static_cast<int16_t*>(std::calloc(size_t(out.bufferFrames) * 2, sizeof(int16_t)));
    void* area = std::calloc(size_t(out.bufferFrames) * 8 + 256, 1);
    if (ring == nullptr || area == nullptr) {
        std::free(ring);
        std::free(area);
        return false;
    }

    resetSongPlayback(song);
    out.currentSong = song;

    out.pcmBuffer = ring;
    out.header.data = ring;
    out.header.bufferLength = uint32_t(out.bufferFrames) * 4;
    out.header.flags = RING_BEGIN_LOOP | RING_END_LOOP | RING_PREPARED;
    out.header.loops = LOOP_FOR_EVER;

    out.mixAllocation = area;
    const uintptr_t start = reinterpret_cast<uintptr_t>(area);
    out.mixBuffer = reinterpret_cast<float*>((start + 15) & ~uintptr_t(15));

    // Every block once, in order: the song's first tick runs on this thread.
    out.fillPosition = 0;
    do {
        mixBlock();
    } while (out.fillPosition != 0);
    return true;
}

bool playSong(Song* song) {
    if (song == nullptr) return false;
    SoundOutput& out = soundOutput;
    if (out.device == nullptr) return false; // no successful initOutput: play in silence
    if (!startPlayback(song)) return false;
    audioDevice.play(out.device, out.pcmBuffer, out.bufferFrames);
    out.stopRequested = 0;
    try {
        out.thread = std::thread(mixingThread);
    } catch (const std::system_error&) {
        // No thread: the pre-filled ring loops unchanged and stopSong does not wait.
    }
    return true;
}

bool outputReportsHeard() {
    const SoundOutput& out = soundOutput;
    return out.device != nullptr && out.currentSong != nullptr &&
           audioDevice.heardMilliseconds != nullptr;
}

bool heardMilliseconds(double* milliseconds) {
    if (!outputReportsHeard()) return false;
    return audioDevice.heardMilliseconds(soundOutput.device, milliseconds);
}

bool stopSong(Song* song) {
    if (song == nullptr) return false;
    stopPlayback();
    return true;
}

void mixBlock() {
    SoundOutput& out = soundOutput;
    Song* song = out.currentSong;
    if (song == nullptr || out.mixBuffer == nullptr || out.pcmBuffer == nullptr) return;
    const int32_t blockFrames = out.blockFrames;
    const size_t offset = size_t(out.fillPosition) * size_t(blockFrames) * 2;
    float* region = out.mixBuffer + offset;
    std::memset(region, 0, size_t(blockFrames) * 2 * sizeof(float));

    int32_t left = song->samplesLeftInTick;
    int32_t done = 0;
    while (done < blockFrames) {
        if (left <= 0) {
            if (song->tickFunction != nullptr) song->tickFunction(song);
            left = song->samplesPerTick; // after the tick: a tempo change applies to it already
            if (left < 1) left = 1;
        }
        const int32_t n = left > blockFrames - done ? blockFrames - done : left;
        mixVoices(region + size_t(done) * 2, n, song->mixFormat, left);
        done += n;
        left -= n;
    }
    song->samplesLeftInTick = left;

    clipToPcm16(out.pcmBuffer + offset, region, blockFrames);
    out.fillPosition += 1;
    if (out.fillPosition >= blockCount()) out.fillPosition = 0;
}

int32_t refillRing(uint64_t bytesPlayed) {
    SoundOutput& out = soundOutput;
    const int32_t blocks = blockCount();
    // Without a song (or its buffers) mixBlock mixes nothing and the fill position stays.
    if (blocks == 0 || out.currentSong == nullptr || out.mixBuffer == nullptr ||
        out.pcmBuffer == nullptr)
        return 0;
    const uint64_t frames = bytesPlayed / 4;
    const int32_t play = int32_t((frames % uint64_t(out.bufferFrames)) / uint64_t(out.blockFrames));
    const int32_t lastFree = play == 0 ? blocks - 1 : play - 1;
    int32_t mixed = 0;
    // Never the block being played; in steady state each block just after the device left it.
    while (out.fillPosition != play &&
           (out.fillPosition <= lastFree || (lastFree == 0 && out.fillPosition != 1))) {
        out.busy = 1;
        mixBlock();
        out.busy = 0;
        ++mixed;
    }
    return mixed;
}

int mixingThread() {
    SoundOutput& out = soundOutput;
    out.threadEnded = 0;
    if (out.stopRequested == 0) {
        if (audioDevice.raiseThreadPriority != nullptr) audioDevice.raiseThreadPriority();
        do {
            uint64_t bytesPlayed = 0;
            // A position that cannot be read mixes nothing: the block under way stays intact.
            if (audioDevice.position != nullptr && audioDevice.position(out.device, &bytesPlayed))
                refillRing(bytesPlayed);
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        } while (out.stopRequested == 0);
    }
    out.threadEnded = 1;
    return 0;
}

const int16_t* blockToPlay() {
    const SoundOutput& out = soundOutput;
    if (out.currentSong == nullptr || out.pcmBuffer == nullptr || out.mixBuffer == nullptr ||
        out.thread.joinable()) {
        return nullptr;
    }
    return out.pcmBuffer + size_t(out.fillPosition) * size_t(out.blockFrames) * 2;
}

void nextBlock() {
    if (blockToPlay() != nullptr) mixBlock();
}

int32_t renderBlock(int16_t* destination) {
    const int16_t* block = blockToPlay();
    if (destination == nullptr || block == nullptr) return 0;
    std::memcpy(destination, block, size_t(soundOutput.blockFrames) * 4);
    mixBlock();
    return soundOutput.blockFrames;
}
