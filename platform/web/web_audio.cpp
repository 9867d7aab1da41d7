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
// The device also says which frame of the ring the viewer hears at each moment (the page's
// audio clock, below), which the show's timeline follows: a context starts late (Firefox keeps
// it suspended a while, Chromium's and WebKit's outputs stall before they really start), and
// its output lies behind its rendering by the latency the engine reports. The ring's first
// frame is heard just as one of the page's passes hands its frame to the browser.
#include "platform/audio.h"

#include "music/audio_device.h"

#include <cmath>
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
    int rate = 0;                        // the audio context's, frames a second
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
    webAudio.rate = contextRate;
    webAudio.ring = nullptr;
    webAudio.ringFrames = 0;
    webAudio.bytesPlayed = 0;
    webAudio.keepDelivered = EM_ASM_INT({ return Module.inviteKeepAudio ? 1 : 0; }) != 0;
    return &webAudio;
}

// The worklet's processor, the source of its module: it keeps RING_AHEAD frames asked for or
// queued, asks in chunks of RING_CHUNK (each answered with exactly that many frames, left then
// right), and plays silence only when the page has not answered in time (it tells the page
// how many frames, for the page's figures: Module.inviteAudioGaps). RING_AHEAD is about 190 ms:
// a row's first frames can hold the page's thread for 50 ms and more, and every frame of
// silence would put the music that much behind the picture.
const char* const RING_PROCESSOR = R"js(
var RING_CHUNK = 512, RING_AHEAD = 8192;
class InviteRing extends AudioWorkletProcessor {
    constructor() {
        super();
        this.chunks = [];
        this.at = 0;     // frames of the first chunk already played
        this.queued = 0; // frames received and not yet played
        this.asked = 0;  // frames asked for and not yet received
        this.played = 0; // frames of the ring played so far
        this.end = 0;    // the context's frame just after the last frame of the ring played
        this.started = false;
        this.from = Infinity; // the context's frame that the ring's first frame goes to
        var self = this;
        this.port.onmessage = function(e) {
            if (e.data.from !== undefined) {
                self.from = e.data.from;
                return;
            }
            var frames = e.data.length / 2;
            self.started = true;
            self.chunks.push(e.data);
            self.queued += frames;
            self.asked -= frames;
        };
        this.ask();
    }
    // Each request also says which of the context's frames the ring's frames went to: the
    // ring's frame `played` - 1 was the context's frame `end` - 1 (the page's audio clock).
    ask() {
        while (this.queued + this.asked < RING_AHEAD) {
            this.port.postMessage({ask: RING_CHUNK, end: this.end, played: this.played});
            this.asked += RING_CHUNK;
        }
    }
    process(inputs, outputs) {
        var left = outputs[0][0], right = outputs[0][1];
        var n = left.length;
        // Silence until the frame the page chose for the ring's start (a late start
        // begins at once).
        var skip = this.played > 0 ? 0 : Math.max(0, Math.min(n, this.from - currentFrame));
        var done = skip;
        left.fill(0, 0, skip);
        right.fill(0, 0, skip);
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
        if (done > skip) {
            this.played += done - skip;
            this.end = currentFrame + done;
        } else if (this.played == 0 && (currentFrame & 511) == 0) {
            // Where the rendering is, for the page to choose the start by.
            this.port.postMessage({end: currentFrame + n, played: 0});
        }
        if (done < n && this.started && skip < n) this.port.postMessage({gap: n - done});
        left.fill(0, done);
        right.fill(0, done);
        this.ask();
        return true;
    }
}
registerProcessor('invite-ring', InviteRing);
)js";

// The page's audio clock: which frame of the ring the viewer hears at a moment of the page's
// clock (performance.now). Three things give it:
// - where the context's rendering is: currentTime, which moves in steps of the engine's
//   callbacks, and the context's frame that each of the worklet's requests reports as it
//   arrives; the lead of the context's time over the page's clock is the best of those seen
//   over the last CLOCK_WINDOW ms (the freshest reading), so the rendering's position is the
//   page's clock plus that lead (at most CLOCK_CAP s past currentTime, so that a stalled
//   output holds the position instead of running on; a lead that falls by CLOCK_STALL s is
//   a stall, after which only newer readings count);
// - how long a rendered frame takes to be heard: outputLatency plus baseLatency, as far as the
//   engine reports them (WebKitGTK reports no output latency: its music is heard that much
//   later than the clock says);
// - which of the context's frames each frame of the ring went to, as the worklet (or the
//   script processor) reports with each request: the ring's frame played - 1 went out as the
//   context's frame end - 1; frames of silence in between (the page was late) are no music.
// While the browser keeps the context suspended the position stands where it was. It is
// unknown (NaN) until the context runs, its output has started
// (getOutputTimestamp's performanceTime stays 0 until then, in Chromium) and its rendering has
// moved CLOCK_SETTLED s past the ring's first frame: an engine may render a block or two and
// then stall before its output really starts (WebKitGTK, Chromium). A ring that starts where
// inviteAlignStart chose (below) starts long after the context, its output settled by then.
// clang-format off
EM_JS(void, defineAudioClock, (), {
Module.inviteMakeAudioClock = function(context) {
    var CLOCK_WINDOW = 500, CLOCK_STALL = 0.1, CLOCK_CAP = 0.05, CLOCK_SETTLED = 0.04;
    var rate = context.sampleRate;
    var points = []; // [end, played], newest last
    var leads = [];  // [page time in ms, the context's time less the page's, in s]
    var lead = function(now, seconds) {
        leads.push([now, seconds - now / 1000]);
    };
    return {
        last: NaN,
        aligned: false, // the ring started where inviteAlignStart chose, well after the context
        // The worklet's report, as it arrives: the ring's frame played - 1 went out as the
        // context's frame end - 1, rendered a moment ago (rendered: the worklet renders as it
        // reports; the script processor reports a buffer that it will play later).
        played: function(end, played, rendered) {
            if (rendered && end > 0) lead(performance.now(), end / rate);
            if (played == 0 || points.length && points[points.length - 1][1] == played) return;
            points.push([end, played]);
            if (points.length > 256) points.splice(0, 128);
        },
        // Where the context's rendering is at the page's time `now`, in the context's seconds.
        rendered: function(now) {
            var time = context.currentTime;
            leads = leads.filter(function(l) { return l[0] >= now - CLOCK_WINDOW; });
            var best = time - now / 1000;
            if (leads.some(function(l) { return l[1] - best > CLOCK_STALL; })) leads = [];
            lead(now, time);
            leads.forEach(function(l) { best = Math.max(best, l[1]); });
            return Math.min(now / 1000 + best, time + CLOCK_CAP);
        },
        heard: function(now) {
            if (context.state == 'suspended' || context.state == 'interrupted') return this.last;
            if (context.state != 'running' || !points.length) return NaN;
            if (context.getOutputTimestamp && !(context.getOutputTimestamp().performanceTime > 0))
                return NaN;
            var time = context.currentTime;
            if (!this.aligned && time * rate < points[0][0] - points[0][1] + CLOCK_SETTLED * rate)
                return NaN;
            var rendered = this.rendered(now);
            var heard = (rendered - (context.outputLatency || 0) - (context.baseLatency || 0)) * rate;
            var before = -Infinity;
            for (var i = 0; i < points.length; ++i) {
                var end = points[i][0], played = points[i][1];
                if (end >= heard) return this.last = Math.max(played - (end - heard), before);
                before = played;
            }
            return this.last = before;
        }
    };
};
});
// clang-format on

// Where the ring's first frame goes: to the context's frame that is heard, by the same clock,
// ALIGN_AFTER s after one of the page's passes ends (the page hands its frames to the browser at
// the ends of its passes, one an animation frame). A start anywhere between two of them would
// leave the picture of the timeline's zero on screen up to a frame's time before or after its
// music; just after a pass, that pass still shows the zero and the next one what follows.
// The pass is foretold from the animation frames' times and how long after them the last
// passes ended. The rendering's lead is read for ALIGN_READING ms first; `start` gets the
// frame (0: at once, where the context does not run or the page draws no passes within
// ALIGN_LIMIT ms, as in a hidden tab) and whether it was chosen.
EM_JS(void, defineAlignStart, (), {
    Module.inviteAlignStart = function(context, clock, ahead, start) {
        var ALIGN_READING = 100, ALIGN_LIMIT = 1000, ALIGN_MARGIN = 0.02, ALIGN_AFTER = 0.001;
        var rate = context.sampleRate, began = performance.now(), first = NaN;
        var median = function(values) {
            values.sort(function(a, b) { return a - b; });
            return values[values.length >> 1];
        };
        var read = function() {
            var now = performance.now();
            var rendered = NaN;
            if (context.state == 'running') {
                if (isNaN(first)) first = now;
                rendered = clock.rendered(now);
            }
            // The last passes, if they came one an animation frame (not the first passes, which
            // still record the show's lists).
            var passes = (Module.invitePasses || []).slice(-5), periods = [], ends = [];
            for (var i = 1; i < passes.length; ++i)
                periods.push(passes[i][0] - passes[i - 1][0]);
            passes.forEach(function(p) { ends.push(p[1] - p[0]); });
            var period = periods.length ? median(periods.slice()) : 0;
            var even = passes.length == 5 && period > 0 &&
                       periods.every(function(p) { return Math.abs(p - period) < 0.25 * period; });
            if (now - first >= ALIGN_READING && even) {
                var latency = (context.outputLatency || 0) + (context.baseLatency || 0);
                // The first pass whose music is still to be rendered, with a margin for the
                // message to reach the worklet (and, `ahead`, for what a script processor fills
                // before it plays).
                var at = passes[passes.length - 1][0] + median(ends) + ALIGN_AFTER * 1000;
                while (at < now + (latency + ahead + ALIGN_MARGIN) * 1000)
                    at += period;
                start(Math.round((rendered + (at - now) / 1000 - latency) * rate), true);
            } else if (now - began >= ALIGN_LIMIT) {
                start(0, false);
            } else {
                setTimeout(read, 4);
            }
        };
        read();
    };
});

// The ring's frame heard now, by the page's audio clock; NaN while unknown.
EM_JS(double, heardFrameNow, (), {
    var clock = Module.inviteAudioClock;
    return clock ? clock.heard(performance.now()) : NaN;
});

void playRing(void* device, const std::int16_t* ring, std::int32_t frames) {
    auto* audio = static_cast<WebAudio*>(device);
    audio->ring = ring;
    audio->ringFrames = frames > 0 ? static_cast<std::uint32_t>(frames) : 0u;
    audio->bytesPlayed = 0;
    audio->delivered.clear();
    EM_ASM({ Module.inviteRingSource = UTF8ToString($0); }, RING_PROCESSOR);
    defineAudioClock();
    defineAlignStart();
    EM_ASM({
        var context = Module.inviteAudioContext;
        // A node made for an earlier ring (loading the module takes its time) is not connected.
        var generation = Module.inviteAudioGeneration = (Module.inviteAudioGeneration || 0) + 1;
        var clock = Module.inviteAudioClock = Module.inviteMakeAudioClock(context);
        Module.inviteAudioPlayed = clock.played;
        var current = function() {
            return generation == Module.inviteAudioGeneration;
        };
        var useScriptProcessor = function() {
            var node = context.createScriptProcessor(1024, 0, 2);
            var played = 0;
            var from = Infinity;
            node.onaudioprocess = function(e) {
                var left = e.outputBuffer.getChannelData(0);
                var right = e.outputBuffer.getChannelData(1);
                var n = left.length;
                // The buffer goes out at the time playbackTime of the context; before the frame
                // chosen for the start of the ring, silence.
                var first = Math.round(e.playbackTime * context.sampleRate);
                var skip = played > 0 ? 0 : Math.max(0, Math.min(n, from - first));
                left.fill(0, 0, skip);
                right.fill(0, 0, skip);
                if (skip == n) return;
                var at = Module._inviteWebAudioRender(n - skip) >> 2;
                left.set(HEAPF32.subarray(at, at + n - skip), skip);
                right.set(HEAPF32.subarray(at + n - skip, at + 2 * (n - skip)), skip);
                played += n - skip;
                Module.inviteAudioPlayed(first + n, played, false);
            };
            node.connect(context.destination);
            Module.inviteAudioNode = node;
            Module.inviteAlignStart(
                context, clock, 2 * 1024 / context.sampleRate, function(frame, aligned) {
                    from = frame;
                    clock.aligned = aligned;
                });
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
                        Module.inviteAudioPlayed(e.data.end, e.data.played, true);
                        if (!e.data.ask) return;
                        var at = Module._inviteWebAudioRender(e.data.ask) >> 2;
                        var chunk = HEAPF32.slice(at, at + 2 * e.data.ask);
                        node.port.postMessage(chunk, [chunk.buffer]);
                    };
                    node.connect(context.destination);
                    Module.inviteAudioNode = node;
                    Module.inviteAlignStart(
                        context, clock, 0, function(frame, aligned) {
                            if (!current()) return;
                            node.port.postMessage({from : frame});
                            clock.aligned = aligned;
                        });
                },
                function() {
                    if (current()) useScriptProcessor();
                });
        }
        if (context.state == 'suspended') context.resume();
    });
}

// What the viewer hears now, by the page's audio clock: false until it knows.
bool heardMilliseconds(void* device, double* milliseconds) {
    auto* audio = static_cast<WebAudio*>(device);
    if (!audio->ring || audio->rate <= 0) return false;
    const double frame = heardFrameNow();
    if (std::isnan(frame)) return false;
    *milliseconds = frame * 1000.0 / audio->rate;
    return true;
}

bool position(void* device, std::uint64_t* bytesPlayed) {
    *bytesPlayed = static_cast<WebAudio*>(device)->bytesPlayed;
    return true;
}

void resetDevice(void* device) {
    auto* audio = static_cast<WebAudio*>(device);
    EM_ASM({
        Module.inviteAudioGeneration = (Module.inviteAudioGeneration || 0) + 1;
        Module.inviteAudioClock = null;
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
    device.heardMilliseconds = heardMilliseconds;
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
