// The audio device on the web: Web Audio, fed from the player's ring on the page's main
// thread. There is no mixing thread in the browser; instead, whenever Web Audio asks for
// sound, the device takes it from the ring up to the end of the block being played, counts it
// as played, and lets the player refill the blocks it has left (the refill it was handed when
// it opened), block after block: the same refill a mixing thread would make, never late.
// Web Audio asks through a small audio worklet where the browser has them: it plays on the
// audio thread from chunks it asks the page for ahead of time (messages, which a hidden tab
// still delivers, unlike its timers). Where there are none (a page served without a secure
// context, older browsers), a script processor asks for each buffer as it plays it.
// The audio context is the page's, made while the viewer answered "Music?" (browsers start
// sound only after a gesture); the device opens only at that context's rate.
#include "platform/audio.h"

#include "music/audio_device.h"

#include <cstdint>
#include <emscripten/emscripten.h>
#include <vector>

namespace platform {
namespace {

struct WebAudio {
    AudioRefill refill = nullptr;
    const std::int16_t* ring = nullptr;
    std::uint32_t ringFrames = 0;
    std::uint64_t bytesPlayed = 0;
    std::vector<float> output;           // left, then right, for one request of Web Audio
    bool keepDelivered = false;          // the page keeps a copy of what was played
    std::vector<std::int16_t> delivered; // that copy, interleaved as in the ring
};

WebAudio webAudio;

// The longest copy the page keeps, in frames (about three minutes at 44,100 Hz).
const std::size_t DELIVERED_LIMIT = 8000000;

void* openDevice(std::int32_t rate, AudioRefill refill) {
    const int contextRate = EM_ASM_INT({
        var context = Module.inviteAudioContext;
        return context && context.state != 'closed' ? context.sampleRate : 0;
    });
    if (contextRate == 0 || contextRate != rate || refill == nullptr) return nullptr;
    webAudio.refill = refill;
    webAudio.ring = nullptr;
    webAudio.ringFrames = 0;
    webAudio.bytesPlayed = 0;
    webAudio.keepDelivered = EM_ASM_INT({ return Module.inviteKeepAudio ? 1 : 0; }) != 0;
    return &webAudio;
}

// The worklet's processor, the source of its module: it keeps RING_AHEAD frames asked for or
// queued, asks in chunks of RING_CHUNK (each answered with exactly that many frames, left then
// right), and plays silence only when the page has not answered in time (it tells the page
// how many frames, for the page's figures: Module.inviteAudioGaps).
const char* const RING_PROCESSOR = R"js(
var RING_CHUNK = 512, RING_AHEAD = 2048;
class InviteRing extends AudioWorkletProcessor {
    constructor() {
        super();
        this.chunks = [];
        this.at = 0;     // frames of the first chunk already played
        this.queued = 0; // frames received and not yet played
        this.asked = 0;  // frames asked for and not yet received
        this.started = false;
        var self = this;
        this.port.onmessage = function(e) {
            var frames = e.data.length / 2;
            self.started = true;
            self.chunks.push(e.data);
            self.queued += frames;
            self.asked -= frames;
        };
        this.ask();
    }
    ask() {
        while (this.queued + this.asked < RING_AHEAD) {
            this.port.postMessage(RING_CHUNK);
            this.asked += RING_CHUNK;
        }
    }
    process(inputs, outputs) {
        var left = outputs[0][0], right = outputs[0][1];
        var n = left.length, done = 0;
        while (done < n && this.chunks.length > 0) {
            var chunk = this.chunks[0], frames = chunk.length / 2;
            var take = Math.min(n - done, frames - this.at);
            left.set(chunk.subarray(this.at, this.at + take), done);
            right.set(chunk.subarray(frames + this.at, frames + this.at + take), done);
            this.at += take;
            done += take;
            this.queued -= take;
            if (this.at == frames) {
                this.chunks.shift();
                this.at = 0;
            }
        }
        if (done < n && this.started) this.port.postMessage({gap: n - done});
        left.fill(0, done);
        right.fill(0, done);
        this.ask();
        return true;
    }
}
registerProcessor('invite-ring', InviteRing);
)js";

void playRing(void* device, const std::int16_t* ring, std::int32_t frames) {
    auto* audio = static_cast<WebAudio*>(device);
    audio->ring = ring;
    audio->ringFrames = frames > 0 ? static_cast<std::uint32_t>(frames) : 0u;
    audio->bytesPlayed = 0;
    audio->delivered.clear();
    EM_ASM({ Module.inviteRingSource = UTF8ToString($0); }, RING_PROCESSOR);
    EM_ASM({
        var context = Module.inviteAudioContext;
        // A node made for an earlier ring (the module's load takes its time) is not connected.
        var generation = Module.inviteAudioGeneration = (Module.inviteAudioGeneration || 0) + 1;
        var current = function() {
            return generation == Module.inviteAudioGeneration;
        };
        var useScriptProcessor = function() {
            var node = context.createScriptProcessor(1024, 0, 2);
            node.onaudioprocess = function(e) {
                var left = e.outputBuffer.getChannelData(0);
                var right = e.outputBuffer.getChannelData(1);
                var n = left.length;
                var at = Module._inviteWebAudioRender(n) >> 2;
                left.set(HEAPF32.subarray(at, at + n));
                right.set(HEAPF32.subarray(at + n, at + 2 * n));
            };
            node.connect(context.destination);
            Module.inviteAudioNode = node;
        };
        if (!context.audioWorklet || typeof AudioWorkletNode != 'function') {
            useScriptProcessor();
        } else {
            if (!context.inviteRingLoaded) {
                // A data URL: a page opened from disk has no origin that a blob URL could
                // carry into the worklet.
                context.inviteRingLoaded = context.audioWorklet.addModule(
                    'data:text/javascript,' + encodeURIComponent(Module.inviteRingSource));
            }
            context.inviteRingLoaded.then(
                function() {
                    if (!current()) return;
                    var node = new AudioWorkletNode(
                        context, 'invite-ring',
                        {numberOfInputs : 0, numberOfOutputs : 1, outputChannelCount : [2]});
                    node.port.onmessage = function(e) {
                        if (!current()) return;
                        if (e.data.gap) {
                            Module.inviteAudioGaps = (Module.inviteAudioGaps || 0) + e.data.gap;
                            return;
                        }
                        var at = Module._inviteWebAudioRender(e.data) >> 2;
                        var chunk = HEAPF32.slice(at, at + 2 * e.data);
                        node.port.postMessage(chunk, [chunk.buffer]);
                    };
                    node.connect(context.destination);
                    Module.inviteAudioNode = node;
                },
                function() {
                    if (current()) useScriptProcessor();
                });
        }
        if (context.state == 'suspended') context.resume();
    });
}

bool position(void* device, std::uint64_t* bytesPlayed) {
    *bytesPlayed = static_cast<WebAudio*>(device)->bytesPlayed;
    return true;
}

void resetDevice(void* device) {
    auto* audio = static_cast<WebAudio*>(device);
    EM_ASM({
        Module.inviteAudioGeneration = (Module.inviteAudioGeneration || 0) + 1;
        var node = Module.inviteAudioNode;
        if (node) {
            node.onaudioprocess = null;
            if (node.port) node.port.onmessage = null;
            node.disconnect();
            Module.inviteAudioNode = null;
        }
    });
    audio->ring = nullptr;
    audio->ringFrames = 0;
    audio->bytesPlayed = 0;
}

void closeDevice(void* device) {
    resetDevice(device);
    EM_ASM({
        var context = Module.inviteAudioContext;
        if (context && context.state != 'closed') context.close();
    });
}

} // namespace

void installAudioDevice() {
    AudioDevice device = {};
    device.open = openDevice;
    device.play = playRing;
    device.position = position;
    device.reset = resetDevice;
    device.close = closeDevice;
    setAudioDevice(device);
}

int deviceRate() {
    return EM_ASM_INT({
        var context = Module.inviteAudioContext;
        return context ? context.sampleRate : 0;
    });
}

} // namespace platform

using platform::webAudio;

// Web Audio's request for `frames` frames: fills the output area (left, then right) and
// returns it. Silence where no ring plays.
extern "C" EMSCRIPTEN_KEEPALIVE float* inviteWebAudioRender(int frames) {
    webAudio.output.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    float* left = webAudio.output.data();
    float* right = left + frames;
    const std::uint32_t ringFrames = webAudio.ringFrames;
    if (!webAudio.ring || ringFrames == 0) return left;
    int done = 0;
    while (done < frames) {
        const std::uint32_t at =
            static_cast<std::uint32_t>((webAudio.bytesPlayed / 4) % ringFrames);
        // The player mixes what the device has left and says how far it may read from here.
        std::uint32_t run = webAudio.refill(webAudio.bytesPlayed);
        if (run == 0 || run > ringFrames - at) run = ringFrames - at;
        if (run > static_cast<std::uint32_t>(frames - done))
            run = static_cast<std::uint32_t>(frames - done);
        const std::int16_t* source = webAudio.ring + std::size_t(at) * 2;
        for (std::uint32_t i = 0; i < run; ++i) {
            left[done + i] = source[2 * i] / 32768.0f;
            right[done + i] = source[2 * i + 1] / 32768.0f;
        }
        if (webAudio.keepDelivered &&
            webAudio.delivered.size() / 2 + run <= platform::DELIVERED_LIMIT)
            webAudio.delivered.insert(webAudio.delivered.end(), source,
                                      source + std::size_t(run) * 2);
        done += static_cast<int>(run);
        webAudio.bytesPlayed += std::uint64_t(run) * 4;
    }
    // The block just left is mixed now, not at the next request.
    webAudio.refill(webAudio.bytesPlayed);
    return left;
}

// What the device has played so far, when the page asked to keep it: 16-bit stereo frames.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int16_t* inviteWebDeliveredAudio(int* frames) {
    *frames = static_cast<int>(webAudio.delivered.size() / 2);
    return webAudio.delivered.data();
}
