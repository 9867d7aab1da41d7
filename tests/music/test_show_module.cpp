// The show's own module, read from resources/module.xm through the real loader and played by
// the real sequencer and mixer: its format and limits, that it uses what the player offers,
// that every channel plays, that its sections start on the planned pattern boundaries (the
// timeline's scenes change there), and how it sounds by the numbers: no clipping, the climax
// the loudest part, silence from 144 s on.
#include "music/offline_render.h"
#include "music/sequencer.h"
#include "music/sound_output.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "tests/music/sequencer_harness.h"
#include "tests/music/support/xm_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t RATE = 44100;
constexpr int TICKS_PER_PATTERN = 64 * 5;
constexpr int ORDER_COUNT = 23;

std::vector<uint8_t> moduleBytes() {
    std::ifstream in(INVITE_SOURCE_DIR "/resources/module.xm", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The committed module, loaded through installed file operations over its bytes.
struct ShowModule {
    std::vector<uint8_t> bytes = moduleBytes();
    Song* song = nullptr;
    ShowModule() {
        setOutputRate(RATE);
        xmb::installBytes(bytes);
        song = loadSong("module.xm", nullptr);
    }
    ~ShowModule() { releaseSong(song); }
    ShowModule(const ShowModule&) = delete;
    ShowModule& operator=(const ShowModule&) = delete;
};

TEST(ShowModule, LoadsWithTheShowsFormat) {
    ShowModule m;
    ASSERT_FALSE(m.bytes.empty());
    EXPECT_LE(m.bytes.size(), 65536u);
    ASSERT_NE(m.song, nullptr) << lastLoadError();
    EXPECT_EQ(xmb::songFaults(m.song), "");
    EXPECT_EQ(m.song->channelCount, 12);
    EXPECT_EQ(m.song->flags & SONG_LINEAR_FREQUENCIES, SONG_LINEAR_FREQUENCIES)
        << "linear frequency table";
    EXPECT_EQ(m.song->defaultSpeed, 5);
    EXPECT_EQ(m.song->defaultBpm, 125);
    EXPECT_EQ(m.song->songLength, ORDER_COUNT);
    EXPECT_EQ(m.song->restartPosition, 0);
    for (int p = 0; p < m.song->patternCount; ++p)
        EXPECT_EQ(m.song->patterns[p].rows, 64);
}

// Bit depths as stored, seen through the sample-load callback (which receives them before
// the loader widens every sample to 16 bits).
std::set<int32_t> storedBits;
int32_t recordBits(uint8_t*, int32_t, int32_t bits, int32_t, int32_t) {
    storedBits.insert(bits);
    return 0;
}

TEST(ShowModule, ItsInstrumentsUseWhatThePlayerOffers) {
    storedBits.clear();
    {
        std::vector<uint8_t> bytes = moduleBytes();
        xmb::installBytes(bytes);
        Song* song = loadSong("module.xm", recordBits);
        ASSERT_NE(song, nullptr);
        releaseSong(song);
    }
    EXPECT_EQ(storedBits, (std::set<int32_t>{8, 16}));

    ShowModule m;
    ASSERT_NE(m.song, nullptr);
    bool forward = false, pingPong = false, oneShot = false, sustain = false, loop = false;
    bool panEnvelope = false, fadeout = false, autoVibrato = false, severalSamples = false;
    for (int i = 0; i < m.song->instrumentCount; ++i) {
        const Instrument& ins = m.song->instruments[i];
        for (int j = 0; j < ins.sampleCount; ++j) {
            forward |= ins.samples[j]->loopMode == LOOP_FORWARD;
            pingPong |= ins.samples[j]->loopMode == LOOP_PINGPONG;
            oneShot |= ins.samples[j]->loopMode == LOOP_NONE;
        }
        sustain |=
            (ins.volumeType & (ENVELOPE_ON | ENVELOPE_SUSTAIN)) == (ENVELOPE_ON | ENVELOPE_SUSTAIN);
        loop |= (ins.volumeType & (ENVELOPE_ON | ENVELOPE_LOOP)) == (ENVELOPE_ON | ENVELOPE_LOOP);
        panEnvelope |= (ins.panType & ENVELOPE_ON) != 0;
        fadeout |= ins.fadeout != 0;
        autoVibrato |= ins.vibratoDepth != 0 && ins.vibratoRate != 0;
        severalSamples |= ins.sampleCount > 1;
    }
    EXPECT_TRUE(forward);
    EXPECT_TRUE(pingPong);
    EXPECT_TRUE(oneShot);
    EXPECT_TRUE(sustain);
    EXPECT_TRUE(loop);
    EXPECT_TRUE(panEnvelope);
    EXPECT_TRUE(fadeout);
    EXPECT_TRUE(autoVibrato);
    EXPECT_TRUE(severalSamples);
}

// Effect numbers: the digits, then A = 10 ... Z = 35; extended effects as 0xE0 + x.
int effectKey(const Cell& c) {
    return c.effect == 14 ? 0xE0 + (c.param >> 4) : c.effect;
}

TEST(ShowModule, ItsPatternsUseTheSequencersEffects) {
    ShowModule m;
    ASSERT_NE(m.song, nullptr);
    std::set<int> effects;
    std::set<int> volumeColumn; // high nibbles 1..5 set the volume, 6..F are commands
    bool keyOff = false;
    for (int o = 0; o < m.song->songLength; ++o) {
        const Pattern& p = m.song->patterns[m.song->orderTable[o]];
        for (int k = 0; k < p.rows * m.song->channelCount; ++k) {
            const Cell& c = p.data[k];
            if (c.effect != 0 || c.param != 0) effects.insert(effectKey(c));
            if (c.volumeColumn >= 0x60) volumeColumn.insert(c.volumeColumn >> 4);
            keyOff |= c.note == KEY_OFF;
        }
    }
    // arpeggio, portamentos, tone portamento (and with slide), vibrato (and with slide),
    // tremolo, panning, sample offset, volume slide, volume, global volume and its slide,
    // key off, envelope position, panning slide, retrigger, tremor, extra fine slides; fine
    // slides, fine volume slides, retrigger, note cut, note delay, pattern delay, panning.
    for (int e : {0,  1,  2,  3,  4,  5,  6,    7,    8,    9,    10,   12,   16,   17,
                  20, 21, 25, 27, 29, 33, 0xE1, 0xE2, 0xE8, 0xE9, 0xEA, 0xEC, 0xED, 0xEE}) {
        EXPECT_EQ(effects.count(e), 1u) << "effect " << std::hex << e;
    }
    // Volume slides, vibrato speed and depth, panning, panning slides, tone portamento.
    for (int v : {6, 7, 0xA, 0xB, 0xC, 0xF})
        EXPECT_EQ(volumeColumn.count(v), 1u) << "column " << v;
    EXPECT_TRUE(keyOff);
    // Neither speed nor tempo ever changes: the timeline follows the clock, not the song.
    EXPECT_EQ(effects.count(15), 0u);
}

// Plays the song tick by tick from its start, as playSong does.
struct TickByTick {
    ShowModule m;
    int64_t tick = 0;
    TickByTick() {
        if (m.song != nullptr) harness::resetPlayback(m.song);
    }
    // One tick; true when it began a row.
    bool step() {
        const bool rowTick = m.song->tick == 0;
        m.song->tickFunction(m.song);
        ++tick;
        return rowTick;
    }
};

TEST(ShowModule, SectionsStartOnThePlannedPatternBoundaries) {
    TickByTick play;
    ASSERT_NE(play.m.song, nullptr);
    std::vector<int64_t> orderStart(ORDER_COUNT + 1, -1);
    int lastOrder = -1;
    bool tempoKept = true;
    while (play.tick < int64_t(ORDER_COUNT + 1) * TICKS_PER_PATTERN) {
        const int64_t now = play.tick;
        if (play.step() && rowInPlay.order != lastOrder) {
            // Order positions go 0, 1, ... 22 and then back to the restart position 0.
            const int index = lastOrder == ORDER_COUNT - 1 ? ORDER_COUNT : rowInPlay.order;
            ASSERT_EQ(rowInPlay.order, lastOrder == ORDER_COUNT - 1 ? 0 : lastOrder + 1);
            EXPECT_EQ(rowInPlay.row, 0);
            orderStart[size_t(index)] = now;
            lastOrder = rowInPlay.order;
        }
        tempoKept &= play.m.song->speed == 5 && play.m.song->bpm == 125;
    }
    EXPECT_TRUE(tempoKept);
    ASSERT_EQ(play.m.song->samplesPerTick, 882); // 20 ms at 44,100 frames a second
    for (int o = 0; o <= ORDER_COUNT; ++o) {
        EXPECT_EQ(orderStart[size_t(o)], int64_t(o) * TICKS_PER_PATTERN) << "order " << o;
    }
    // The sections, in seconds, against the timeline's scene changes at 12.6, 25.5, 51,
    // 76.7, 102.7 and 128 s.
    const struct {
        int order;
        double seconds;
    } sections[] = {{2, 12.8}, {4, 25.6}, {8, 51.2}, {12, 76.8}, {16, 102.4}, {20, 128.0}};
    for (const auto& s : sections) {
        const double at = double(orderStart[size_t(s.order)] * 882) / RATE;
        EXPECT_DOUBLE_EQ(at, s.seconds) << "order " << s.order;
    }
}

TEST(ShowModule, EveryChannelSounds) {
    TickByTick play;
    ASSERT_NE(play.m.song, nullptr);
    std::vector<int> notes(12, 0);
    while (play.tick < int64_t(ORDER_COUNT) * TICKS_PER_PATTERN) {
        play.step();
        for (int c = 0; c < 12; ++c) {
            const Voice& v = voices[c];
            if ((channels[c].changes & CHANGE_TRIGGER) && v.sample != nullptr &&
                v.sample->length > 0 && v.volume > 0) {
                ++notes[size_t(c)];
            }
        }
    }
    // Some channels move legato once started (the pad's upper voices start only once).
    for (int c = 0; c < 12; ++c)
        EXPECT_GE(notes[size_t(c)], 1) << "channel " << c;
}

TEST(ShowModule, EverySectionHearsEveryChannelThatPlaysInIt) {
    // Per section and channel: the notes started, and the ticks on which the channel's voice
    // is heard. A channel that starts notes in a section is heard in it; and no channel is
    // kept silent by a tremor that has ended (the stutters end on a new note).
    TickByTick play;
    ASSERT_NE(play.m.song, nullptr);
    const int64_t bounds[] = {0, 2, 4, 8, 12, 16, 20, ORDER_COUNT};
    int notes[7][12] = {};
    int heard[7][12] = {};
    int afterTremor[12] = {};
    int section = 0;
    while (play.tick < int64_t(ORDER_COUNT) * TICKS_PER_PATTERN) {
        while (play.tick >= bounds[section + 1] * TICKS_PER_PATTERN)
            ++section;
        play.step();
        const Cell* cells = rowCells(play.m.song, rowInPlay.order, rowInPlay.row);
        for (int c = 0; c < 12; ++c) {
            const Voice& v = voices[c];
            if ((channels[c].changes & CHANGE_TRIGGER) && v.sample != nullptr) {
                ++notes[section][c];
            }
            if (v.sample != nullptr && (v.leftVolume > 0 || v.rightVolume > 0)) {
                ++heard[section][c];
            }
            if (channels[c].tremorSilent && cells != nullptr && cells[c].effect != 29) {
                ++afterTremor[c];
            }
        }
    }
    for (int s = 0; s < 7; ++s) {
        for (int c = 0; c < 12; ++c) {
            if (notes[s][c] > 0) {
                EXPECT_GT(heard[s][c], 0) << "section " << s << ", channel " << c;
            }
        }
    }
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(afterTremor[c], 0) << "channel " << c;
}

TEST(ShowModule, RendersWithoutClippingAndEndsInSilenceBy144Seconds) {
    ShowModule m;
    ASSERT_NE(m.song, nullptr);
    const int64_t songFrames = int64_t(ORDER_COUNT) * TICKS_PER_PATTERN * 882;
    const double bounds[] = {0, 12.8, 25.6, 51.2, 76.8, 102.4, 128, 144};
    double energy[7] = {};
    int64_t frame = 0;
    int peak = 0;
    int64_t loudAfterEnd = 0;
    const int64_t rendered =
        renderSong(m.song, RATE, songFrames, true, [&](const int16_t* pcm, int32_t frames) {
            for (int32_t i = 0; i < frames; ++i, ++frame) {
                const double t = double(frame) / RATE;
                for (int side = 0; side < 2; ++side) {
                    const int v = pcm[2 * i + side];
                    peak = std::max(peak, std::abs(v));
                    if (t >= 144.0 && v != 0) ++loudAfterEnd;
                    for (int s = 0; s < 7; ++s) {
                        if (t >= bounds[s] && t < bounds[s + 1]) energy[s] += double(v) * v;
                    }
                }
            }
        });
    ASSERT_EQ(rendered, songFrames);
    EXPECT_LT(peak, 32000) << "the twelve channels together come close to clipping";
    EXPECT_GT(peak, 16000) << "the mix is far quieter than it should be";
    EXPECT_EQ(loudAfterEnd, 0) << "the last chord has not died away by 144 s";
    double level[7];
    for (int s = 0; s < 7; ++s) {
        level[s] = 10.0 * std::log10(energy[s] / ((bounds[s + 1] - bounds[s]) * RATE * 2) + 1e-9);
    }
    // A calm opening that builds up, the climax loudest of all.
    EXPECT_LT(level[0], level[1]);
    EXPECT_LT(level[1], level[2]);
    for (int s = 0; s < 7; ++s) {
        if (s != 5) {
            EXPECT_LT(level[s], level[5]) << "section " << s;
        }
    }
    EXPECT_LT(level[4], level[3]) << "the contrast section is softer than the groove before it";
}

} // namespace
