// Writes the seed modules of the fuzz target from their descriptions: make_fuzz_seeds DIR.
// Each seed is small (the fuzzer mutates it byte by byte) and reaches a different part of the
// player: loops of every kind, envelopes, the effects, pattern flow, Amiga periods.
#include "tests/music/support/xm_builder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> sine(int length, double cycles, double amplitude) {
    std::vector<int16_t> v(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] =
            static_cast<int16_t>(amplitude * std::sin(6.283185307179586 * cycles * i / length));
    return v;
}

std::vector<int16_t> noise(int length, unsigned seed) {
    std::vector<int16_t> v(static_cast<size_t>(length));
    for (int16_t& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<int16_t>(seed >> 16);
    }
    return v;
}

// One channel, one looping 8-bit tone, a few notes and a key-off.
xmb::ModuleSpec minimal() {
    xmb::ModuleSpec m;
    m.patterns = {xmb::pattern(
        1, {"C-4 01 .. ...", "...", "E-4 .. .. ...", "...", "===", "...", "G-4 01 30 ..."}, 8)};
    m.instruments = {xmb::instrument(xmb::sample(sine(32, 1, 20000), xmb::LOOP_FWD, 0, 32, false))};
    return m;
}

// Envelopes with sustain and loop, a panning envelope, fade-out, auto-vibrato, a ping-pong
// 16-bit sample and a sample map over two samples.
xmb::ModuleSpec envelopes() {
    xmb::ModuleSpec m;
    m.channels = 2;
    m.speed = 3;
    m.patterns = {xmb::pattern(2,
                               {"C-3 01 .. ... | A-5 02 .. ...", "... | ...", "... | ... .. .. L05",
                                "off .. .. ... | ... .. .. K00", "... | C-6 02 .. ...",
                                "D-3 01 .. 421 | ...", "... | === .. .. ..."},
                               12)};
    xmb::InstrumentSpec pad;
    pad.samples = {xmb::sample(sine(64, 2, 12000), xmb::LOOP_PING, 8, 40),
                   xmb::sample(sine(48, 3, 9000), xmb::LOOP_FWD, 0, 48, false)};
    for (int n = 48; n < 96; ++n)
        pad.sampleMap[n] = 1;
    pad.volume.points = {{0, 0}, {3, 64}, {6, 40}, {9, 50}, {14, 0}};
    pad.volume.sustain = 2;
    pad.volume.loopStart = 2;
    pad.volume.loopEnd = 3;
    pad.volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    pad.pan.points = {{0, 0}, {4, 64}, {8, 32}};
    pad.pan.type = ENVELOPE_ON | ENVELOPE_LOOP;
    pad.pan.loopStart = 0;
    pad.pan.loopEnd = 2;
    pad.fadeout = 2000;
    pad.vibratoType = 0;
    pad.vibratoSweep = 4;
    pad.vibratoDepth = 6;
    pad.vibratoRate = 30;
    xmb::InstrumentSpec bell =
        xmb::instrument(xmb::sample(sine(40, 5, 15000), xmb::LOOP_FWD, 4, 36));
    bell.volume.points = {{0, 64}, {10, 0}};
    bell.volume.type = ENVELOPE_ON;
    bell.vibratoType = 3;
    bell.vibratoDepth = 3;
    bell.vibratoRate = 50;
    m.instruments = {pad, bell};
    return m;
}

// One effect per row on three channels: the tick-0 and per-tick parts of most effects and
// the volume-column commands.
xmb::ModuleSpec effects() {
    xmb::ModuleSpec m;
    m.channels = 3;
    m.speed = 4;
    m.patterns = {xmb::pattern(3,
                               {"C-4 01 .. 037 | E-4 02 40 ... | G-3 03 .. ...",
                                "... .. .. 120 | ... .. 65 208 | ... .. 75 400",
                                "D-4 .. .. 310 | ... .. 85 A04 | ... .. B4 4A8",
                                "... .. .. 300 | ... .. 95 A40 | ... .. C8 5F0",
                                "... .. .. 604 | E-4 .. .. 710 | ... .. D2 8C0",
                                "C-4 01 .. 9FF | ... .. E3 E11 | ... .. F4 E22",
                                "... .. .. C20 | ... .. .. E42 | ... .. .. E5F",
                                "... .. .. G10 | ... .. .. E71 | ... .. .. E8F",
                                "... .. .. H04 | ... .. .. EA2 | ... .. .. EB3",
                                "A-4 02 .. E93 | ... .. .. EC2 | B-4 03 .. ED2",
                                "... .. .. P0F | ... .. .. PF0 | ... .. .. R24",
                                "... .. .. T12 | ... .. .. X11 | ... .. .. X23",
                                "... .. .. F07 | ... .. .. F80 | ... .. .. EE1",
                                "C-5 01 .. 010 | ... .. .. E61 | ... .. .. 920"},
                               14)};
    xmb::InstrumentSpec a = xmb::instrument(xmb::sample(sine(64, 1, 16000), xmb::LOOP_FWD, 0, 64));
    xmb::InstrumentSpec b = xmb::instrument(xmb::sample(noise(200, 7), xmb::LOOP_OFF, 0, 0, false));
    xmb::InstrumentSpec c = xmb::instrument(xmb::sample(sine(30, 2, 20000), xmb::LOOP_PING, 0, 30));
    c.fadeout = 500;
    m.instruments = {a, b, c};
    return m;
}

// Pattern flow: jumps, breaks, loops and delays over an order table with a restart, an empty
// pattern stored as packed size 0, an order entry past the stored patterns, Amiga periods.
xmb::ModuleSpec flow() {
    xmb::ModuleSpec m;
    m.channels = 2;
    m.flags = 0;
    m.speed = 2;
    m.bpm = 200;
    m.orders = {0, 1, 2, 1, 3};
    m.restart = 1;
    m.patterns = {xmb::pattern(2,
                               {"C-3 01 .. E60 | ...", "... .. .. ... | G-3 01 .. ...",
                                "... .. .. E62 | ...", "... .. .. D02 | ..."},
                               4),
                  xmb::pattern(2, {"E-3 01 .. ... | ...", "... .. .. B03 | ..."}, 6),
                  xmb::PatternSpec{}};
    m.patterns[2].rows = 2;
    m.patterns[2].emptyAsZero = true;
    xmb::SampleSpec s = xmb::sample(sine(24, 1, 18000), xmb::LOOP_FWD, 0, 24, false);
    s.relativeNote = 12;
    s.finetune = -40;
    m.instruments = {xmb::instrument(s)};
    return m;
}

// The layouts beyond the common one: a pattern header longer than its fields, packed data
// with bytes after the last cell, packed data that ends before the pattern does, a pattern
// longer than 256 rows and an instrument with more than 16 samples.
xmb::ModuleSpec layouts() {
    xmb::ModuleSpec m;
    m.channels = 2;
    m.orders = {0, 1, 2};
    xmb::PatternSpec longHeader = xmb::pattern(2, {"C-4 01 .. ... | E-4 01 .. 401"}, 2);
    longHeader.rawHeaderLength = 24;
    xmb::PatternSpec shortData;
    shortData.rows = 6;
    shortData.rawPacked = std::vector<uint8_t>{0x83, 49, 1, 0x80, 0x88, 0x0E};
    xmb::PatternSpec tall = xmb::pattern(2, {"G-4 01 .. ... | ...", "... | ... .. .. D00"}, 260);
    tall.rawPacked = std::vector<uint8_t>{0x83, 56, 1, 0x80, 0x80, 0x98, 0x0D, 0x00, 0x81, 60};
    m.patterns = {longHeader, shortData, tall};
    xmb::InstrumentSpec many;
    for (int j = 0; j < 18; ++j)
        many.samples.push_back(
            xmb::sample(sine(8, 1, 4000.0 * (j % 5 + 1)), xmb::LOOP_FWD, 0, 8, j % 2 == 0));
    for (int n = 0; n < 96; ++n)
        many.sampleMap[n] = static_cast<uint8_t>(n % 20);
    m.instruments = {many};
    return m;
}

// The older layouts of format 1.02 and 1.03: instrument and sample headers before the
// patterns, sample data after them.
xmb::ModuleSpec older(uint16_t version) {
    xmb::ModuleSpec m = minimal();
    m.version = version;
    m.patterns.push_back(xmb::pattern(1, {"C-5 02 .. ...", "=== .. .. ..."}, 4));
    m.orders = {0, 1};
    m.instruments.push_back(xmb::instrument(xmb::sample(sine(16, 1, 9000), xmb::LOOP_PING, 0, 16)));
    return m;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        const char* name;
        xmb::ModuleSpec module;
    };
    const Seed seeds[] = {
        {"minimal.xm", minimal()},        {"envelopes.xm", envelopes()},
        {"effects.xm", effects()},        {"flow.xm", flow()},
        {"layouts.xm", layouts()},        {"version102.xm", older(0x0102)},
        {"version103.xm", older(0x0103)},
    };
    for (const Seed& seed : seeds) {
        if (!write(dir + "/" + seed.name, xmb::build(seed.module))) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", dir.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
