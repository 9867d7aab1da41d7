#include "instruments.h"

#include <cstdlib>

#include "exact_math.h"

namespace {

using exact::Noise;
using exact::PI;

constexpr double BASE_RATE = 8363.0; // the rate at which C-4 plays a sample with no relative note

using Wave = std::vector<double>;

// Scales a wave so that its largest magnitude is `peak` (0..1) of full scale and rounds it to
// 16-bit values, or to -128..127 for 8-bit data.
std::vector<int16_t> quantise(const Wave& wave, double peak, bool sixteenBit) {
    double largest = 0.0;
    for (double v : wave)
        largest = std::fabs(v) > largest ? std::fabs(v) : largest;
    const double full = sixteenBit ? 32767.0 : 127.0;
    const double scale = largest > 0.0 ? peak * full / largest : 0.0;
    std::vector<int16_t> out;
    out.reserve(wave.size());
    for (double v : wave) {
        long q = exact::roundToLong(v * scale);
        if (q > long(full)) q = long(full);
        if (q < -long(full) - 1) q = -long(full) - 1;
        out.push_back(int16_t(q));
    }
    return out;
}

// One cycle of `length` samples from harmonic amplitudes (amplitudes[0] is the fundamental)
// and phases in turns.
Wave harmonicCycle(int length, const std::vector<double>& amplitudes,
                   const std::vector<double>& phases) {
    Wave w(size_t(length), 0.0);
    for (int i = 0; i < length; ++i) {
        double v = 0.0;
        for (size_t k = 0; k < amplitudes.size(); ++k) {
            const double turns = double(k + 1) * double(i) / double(length) + phases[k];
            v += amplitudes[k] * exact::sineTurns(turns);
        }
        w[size_t(i)] = v;
    }
    return w;
}

// Blends the last `fade` samples of a forward loop towards the samples just before the loop
// start, so that the jump from the loop end back to its start is seamless.
void crossfadeLoop(Wave& w, size_t loopStart, size_t loopLength, size_t fade) {
    const size_t loopEnd = loopStart + loopLength;
    for (size_t i = 0; i < fade; ++i) {
        const double a = double(i + 1) / double(fade + 1);
        const size_t at = loopEnd - fade + i;
        const size_t from = loopStart - fade + i;
        w[at] = w[at] * (1.0 - a) + w[from] * a;
    }
}

xm::Sample sampleOf(const char* name, std::vector<int16_t> data, bool sixteenBit, uint8_t volume,
                    int8_t relativeNote) {
    xm::Sample s;
    s.name = name;
    s.data = std::move(data);
    s.sixteenBit = sixteenBit;
    s.volume = volume;
    s.relativeNote = relativeNote;
    return s;
}

void loopOver(xm::Sample& s, xm::Loop loop, size_t start, size_t length) {
    s.loop = loop;
    s.loopStart = uint32_t(start);
    s.loopLength = uint32_t(length);
}

xm::Instrument instrumentOf(const char* name, xm::Sample s) {
    xm::Instrument ins;
    ins.name = name;
    ins.samples.push_back(std::move(s));
    return ins;
}

xm::Envelope envelope(std::vector<xm::EnvelopePoint> points, uint8_t type, uint8_t sustain = 0,
                      uint8_t loopStart = 0, uint8_t loopEnd = 0) {
    xm::Envelope e;
    e.points = std::move(points);
    e.type = type;
    e.sustain = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    return e;
}

// The source of both hats and the crash: six (or more) square waves at unrelated frequencies,
// the metallic part, mixed with white noise and band-passed between `lowHz` and `highHz`.
Wave metalNoise(size_t length, double rate, const std::vector<double>& squareHz, double noiseLevel,
                double lowHz, double highHz, uint32_t seed) {
    Noise noise(seed);
    std::vector<double> phase(squareHz.size(), 0.0);
    const double hp = exact::onePole(lowHz, rate);
    const double lp = exact::onePole(highHz, rate);
    double low1 = 0.0, low2 = 0.0, smooth = 0.0;
    Wave w(length);
    for (size_t i = 0; i < length; ++i) {
        double metal = 0.0;
        for (size_t j = 0; j < squareHz.size(); ++j) {
            phase[j] += squareHz[j] / rate;
            phase[j] -= std::floor(phase[j]);
            metal += phase[j] < 0.5 ? 1.0 : -1.0;
        }
        const double x = metal / double(squareHz.size()) + noiseLevel * noise.next();
        low1 += hp * (x - low1); // two high-pass stages: the input minus its low part
        const double high1 = x - low1;
        low2 += hp * (high1 - low2);
        const double high2 = high1 - low2;
        smooth += lp * (high2 - smooth);
        w[i] = smooth;
    }
    return w;
}

const std::vector<double> HAT_SQUARES = {317.0, 465.6, 563.4, 797.1, 823.5, 1220.0};

xm::Instrument kick() {
    const double rate = BASE_RATE;
    const size_t length = 2100; // 0.25 s
    Wave w(length);
    double phase = 0.0;
    double sweep = 1.0, click = 1.0, body = 1.0;
    const double sweepDecay = exact::decayPerSample(0.030, rate);
    const double clickDecay = exact::decayPerSample(0.004, rate);
    const double bodyDecay = exact::decayPerSample(0.20, rate);
    for (size_t i = 0; i < length; ++i) {
        const double hz = 44.0 + 120.0 * sweep + 260.0 * click;
        phase += hz / rate;
        double v = exact::sineTurns(phase) * body;
        if (i < 6) v *= double(i + 1) / 6.0;
        if (i + 300 > length) v *= double(length - i) / 300.0;
        v *= 1.8;
        w[i] = v / (1.0 + std::fabs(v)); // soft saturation: rounder and louder
        sweep *= sweepDecay;
        click *= clickDecay;
        body *= bodyDecay;
    }
    xm::Sample s = sampleOf("sine drop", quantise(w, 0.95, true), true, 54, 0);
    return instrumentOf("kick", std::move(s));
}

xm::Instrument snare() {
    const double rate = 2.0 * BASE_RATE;
    const size_t length = 4000; // 0.24 s
    Noise noise(0x5EED5A1Eu);
    const double hp = exact::onePole(1500.0, rate);
    const double lp = exact::onePole(7500.0, rate);
    double low = 0.0, smooth = 0.0, phase1 = 0.0, phase2 = 0.0;
    double toneLevel = 1.0, noiseLevel = 1.0, snap = 1.0;
    const double toneDecay = exact::decayPerSample(0.070, rate);
    const double noiseDecay = exact::decayPerSample(0.110, rate);
    const double snapDecay = exact::decayPerSample(0.008, rate);
    Wave w(length);
    for (size_t i = 0; i < length; ++i) {
        phase1 += 185.0 * (1.0 + 0.35 * snap) / rate;
        phase2 += 330.0 / rate;
        const double tone =
            (0.60 * exact::sineTurns(phase1) + 0.30 * exact::sineTurns(phase2)) * toneLevel;
        const double x = noise.next();
        low += hp * (x - low);
        smooth += lp * ((x - low) - smooth);
        double v = tone + (0.85 + 0.8 * snap) * smooth * noiseLevel;
        if (i < 4) v *= double(i + 1) / 4.0;
        if (i + 300 > length) v *= double(length - i) / 300.0;
        v *= 2.2;
        w[i] = v / (1.0 + std::fabs(v)); // saturation: a fuller body for the same peak
        toneLevel *= toneDecay;
        noiseLevel *= noiseDecay;
        snap *= snapDecay;
    }
    xm::Sample s = sampleOf("noise and tone", quantise(w, 0.97, false), false, 64, 12);
    return instrumentOf("snare", std::move(s));
}

xm::Instrument closedHat() {
    const double rate = 4.0 * BASE_RATE;
    const size_t length = 1600; // 48 ms
    Wave w = metalNoise(length, rate, HAT_SQUARES, 0.9, 6500.0, 15000.0, 0x0A7C1051u);
    double level = 1.0;
    const double decay = exact::decayPerSample(0.015, rate);
    for (size_t i = 0; i < length; ++i) {
        w[i] *= level * (i < 8 ? double(i + 1) / 8.0 : 1.0);
        level *= decay;
    }
    xm::Sample s = sampleOf("metal noise", quantise(w, 0.9, false), false, 36, 24);
    s.panning = 150;
    return instrumentOf("closed hat", std::move(s));
}

xm::Instrument openHat() {
    const double rate = 4.0 * BASE_RATE;
    const size_t attack = 320, loop = 2048;
    Wave w = metalNoise(attack + loop, rate, HAT_SQUARES, 0.9, 6000.0, 15000.0, 0x09E4A7u);
    for (size_t i = 0; i < attack; ++i) {
        w[i] *= (i < 8 ? double(i + 1) / 8.0 : 1.0) * (1.0 - 0.45 * double(i) / double(attack));
    }
    for (size_t i = attack; i < attack + loop; ++i)
        w[i] *= 0.55;
    crossfadeLoop(w, attack, loop, 256);
    xm::Sample s = sampleOf("metal noise loop", quantise(w, 0.9, false), false, 34, 24);
    s.panning = 150;
    loopOver(s, xm::Loop::FORWARD, attack, loop);
    xm::Instrument ins = instrumentOf("open hat", std::move(s));
    ins.volume = envelope({{0, 64}, {3, 44}, {12, 22}, {30, 8}, {44, 0}}, xm::ENVELOPE_ON);
    return ins;
}

xm::Instrument bass() {
    std::vector<double> amplitudes, phases;
    for (int k = 1; k <= 30; ++k) {
        const double rolloff = 1.0 / (1.0 + (double(k) / 9.0) * (double(k) / 9.0));
        amplitudes.push_back((k == 1 ? 1.6 : 1.0) / double(k) * rolloff);
        phases.push_back(0.0);
    }
    xm::Sample s = sampleOf(
        "saw cycle", quantise(harmonicCycle(128, amplitudes, phases), 0.9, true), true, 36, 24);

    loopOver(s, xm::Loop::FORWARD, 0, 128);
    xm::Instrument ins = instrumentOf("bass", std::move(s));
    ins.volume =
        envelope({{0, 64}, {3, 52}, {14, 40}, {22, 0}}, xm::ENVELOPE_ON | xm::ENVELOPE_SUSTAIN, 2);
    ins.fadeout = 1024;
    return ins;
}

// Three band-limited saws with 127, 128 and 129 cycles in 4096 samples: a 32-sample cycle on
// average (C-4 at 261 Hz) with a slow beating between them. Each harmonic is a cosine or a
// negated cosine counted from the loop start, so every partial sits on a peak at both ends of
// the loop and the ping-pong turns are smooth.
xm::Instrument pad() {
    const size_t length = 4096;
    Noise signs(0x9AD5EEDu);
    Wave w(length, 0.0);
    for (int cycles : {127, 128, 129}) {
        for (int k = 1; k <= 10; ++k) {
            const double amplitude = (signs.next() < 0.0 ? -1.0 : 1.0) / double(k);
            const double perSample = double(k * cycles) / double(length);
            for (size_t i = 0; i < length; ++i) {
                w[i] += amplitude * exact::cosineTurns(perSample * double(i));
            }
        }
    }
    xm::Sample s = sampleOf("detuned saws", quantise(w, 0.8, true), true, 40, 0);
    loopOver(s, xm::Loop::PINGPONG, 0, length);
    xm::Instrument ins = instrumentOf("pad", std::move(s));
    // Swells in over 1.4 s and holds at the loop start while the key is down; after key-off
    // it keeps breathing between points 2 and 4 while the fade-out takes it away.
    ins.volume = envelope({{0, 4}, {30, 40}, {70, 56}, {120, 44}, {170, 56}},
                          xm::ENVELOPE_ON | xm::ENVELOPE_SUSTAIN | xm::ENVELOPE_LOOP, 2, 2, 4);
    ins.panning = envelope({{0, 32}, {64, 24}, {192, 40}, {320, 24}},
                           xm::ENVELOPE_ON | xm::ENVELOPE_LOOP, 0, 1, 3);
    ins.vibratoType = 0;
    ins.vibratoSweep = 80;
    ins.vibratoDepth = 4;
    ins.vibratoRate = 5;
    ins.fadeout = 256;
    return ins;
}

// A 25% pulse, band-limited: 20 harmonics in a 64-sample cycle for the notes below C-6, 10
// in a 32-sample cycle above, so that the high notes do not fold back.
xm::Instrument lead() {
    auto pulse = [](int length, int harmonics) {
        std::vector<double> amplitudes, phases;
        for (int k = 1; k <= harmonics; ++k) {
            amplitudes.push_back(exact::sineTurns(0.125 * k) / double(k));
            phases.push_back(0.25); // cosines
        }
        return quantise(harmonicCycle(length, amplitudes, phases), 0.8, false);
    };
    xm::Sample low = sampleOf("pulse 64", pulse(64, 20), false, 44, 12);
    loopOver(low, xm::Loop::FORWARD, 0, 64);
    low.panning = 108;
    xm::Sample high = sampleOf("pulse 32", pulse(32, 10), false, 44, 0);
    loopOver(high, xm::Loop::FORWARD, 0, 32);
    high.panning = 108;
    xm::Instrument ins = instrumentOf("lead", std::move(low));
    ins.samples.push_back(std::move(high));
    for (int n = 72; n < 96; ++n)
        ins.sampleMap[n] = 1;
    ins.volume = envelope({{0, 36}, {2, 64}, {10, 50}, {24, 44}, {40, 0}},
                          xm::ENVELOPE_ON | xm::ENVELOPE_SUSTAIN, 3);
    ins.vibratoType = 0;
    ins.vibratoSweep = 30;
    ins.vibratoDepth = 6;
    ins.vibratoRate = 26;
    ins.fadeout = 600;
    return ins;
}

xm::Instrument pluck() {
    std::vector<double> amplitudes, phases;
    for (int k = 1; k <= 18; ++k) {
        const double kk = double(k);
        amplitudes.push_back(1.0 / (kk * std::sqrt(kk)) * (k == 2 || k == 3 ? 1.4 : 1.0));
        phases.push_back(0.0);
    }
    xm::Sample s = sampleOf(
        "soft cycle", quantise(harmonicCycle(64, amplitudes, phases), 0.85, true), true, 40, 12);
    loopOver(s, xm::Loop::FORWARD, 0, 64);
    s.panning = 160;
    xm::Instrument ins = instrumentOf("pluck", std::move(s));
    ins.volume = envelope({{0, 64}, {3, 44}, {12, 24}, {32, 9}, {60, 0}}, xm::ENVELOPE_ON);
    return ins;
}

// A struck attack with two extra inharmonic partials that die within 100 ms, then a loop of
// four fundamental cycles and eleven of the partial at 2.75 times its frequency, both cosines
// from the loop start so that the ping-pong turns land on peaks.
xm::Instrument bell() {
    const size_t attack = 896, loop = 128, length = attack + loop;
    const double rate = BASE_RATE;
    Wave w(length);
    double strike = 1.0, ring = 1.0;
    const double strikeDecay = exact::decayPerSample(0.010, rate);
    const double ringDecay = exact::decayPerSample(0.022, rate);
    for (size_t i = 0; i < length; ++i) {
        const double t = double(i) - double(attack);
        double v = exact::cosineTurns(t / 32.0) + 0.45 * exact::cosineTurns(t * 11.0 / 128.0);
        v += 0.55 * ring * exact::sineTurns(double(i) * 5.40 / 32.0);
        v += 0.35 * strike * exact::sineTurns(double(i) * 8.93 / 32.0);
        if (i < 6) v *= double(i + 1) / 6.0;
        w[i] = v;
        strike *= strikeDecay;
        ring *= ringDecay;
    }
    xm::Sample s = sampleOf("two sines", quantise(w, 0.8, true), true, 40, 0);
    loopOver(s, xm::Loop::PINGPONG, attack, loop);
    s.panning = 100;
    xm::Instrument ins = instrumentOf("bell", std::move(s));
    ins.volume = envelope({{0, 64}, {4, 50}, {24, 30}, {70, 14}, {150, 0}}, xm::ENVELOPE_ON);
    return ins;
}

xm::Instrument flute() {
    xm::Sample s = sampleOf(
        "soft sine",
        quantise(harmonicCycle(32, {1.0, 0.22, 0.08, 0.03}, {0.0, 0.1, 0.3, 0.5}), 0.8, true), true,
        40, 0);
    loopOver(s, xm::Loop::FORWARD, 0, 32);
    s.panning = 96;
    xm::Instrument ins = instrumentOf("flute", std::move(s));
    ins.volume = envelope({{0, 0}, {5, 46}, {12, 56}, {22, 50}, {40, 0}},
                          xm::ENVELOPE_ON | xm::ENVELOPE_SUSTAIN, 3);
    ins.vibratoType = 0;
    ins.vibratoSweep = 40;
    ins.vibratoDepth = 5;
    ins.vibratoRate = 22;
    ins.fadeout = 400;
    return ins;
}

xm::Instrument riser() {
    const double rate = BASE_RATE;
    const size_t fade = 128, loop = 2048;
    Noise noise(0x7153Bu);
    const double hp = exact::onePole(300.0, rate);
    const double lp = exact::onePole(2200.0, rate);
    double low = 0.0, smooth = 0.0;
    Wave w(fade + loop);
    for (size_t i = 0; i < w.size(); ++i) {
        const double x = noise.next();
        low += hp * (x - low);
        smooth += lp * ((x - low) - smooth);
        w[i] = smooth;
    }
    crossfadeLoop(w, fade, loop, fade);
    xm::Sample s = sampleOf("noise loop", quantise(w, 0.9, false), false, 32, 0);
    loopOver(s, xm::Loop::FORWARD, fade, loop);
    return instrumentOf("riser", std::move(s));
}

xm::Instrument crash() {
    const double rate = 4.0 * BASE_RATE;
    const size_t attack = 480, loop = 3072;

    const std::vector<double> squares = {317.0,  465.6,  563.4,  797.1, 823.5,
                                         1220.0, 1544.0, 1873.0, 2410.0};
    Wave w = metalNoise(attack + loop, rate, squares, 1.3, 3200.0, 16000.0, 0xC4A5Bu);
    for (size_t i = 0; i < attack; ++i) {
        w[i] *= (i < 10 ? double(i + 1) / 10.0 : 1.0) * (1.0 - 0.4 * double(i) / double(attack));
    }
    for (size_t i = attack; i < attack + loop; ++i)
        w[i] *= 0.6;
    crossfadeLoop(w, attack, loop, 384);
    xm::Sample s = sampleOf("bright noise loop", quantise(w, 0.9, false), false, 40, 24);
    loopOver(s, xm::Loop::FORWARD, attack, loop);
    s.panning = 100;
    xm::Instrument ins = instrumentOf("crash", std::move(s));
    ins.volume = envelope({{0, 64}, {6, 46}, {30, 24}, {80, 10}, {140, 0}}, xm::ENVELOPE_ON);
    return ins;
}

} // namespace

std::vector<xm::Instrument> makeInstruments() {
    return {kick(), snare(), closedHat(), openHat(), bass(),  pad(),
            lead(), pluck(), bell(),      flute(),   riser(), crash()};
}
