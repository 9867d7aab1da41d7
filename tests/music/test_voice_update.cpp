// Voice update and pitch: both frequency tables, the 32.32 step with its 100 Hz floor, the
// volume product, the pan law, trigger and stop, and resetChannel.
#include "tests/music/sequencer_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "music/offline_render.h"

using harness::TickPlayer;

namespace {

constexpr int16_t LINEAR = 1;
constexpr int16_t AMIGA = 0;

// A channel driving a voice of its own, on a song record with only the fields updateVoice reads.
struct Fixture {
    Song song{};
    Voice voice{};
    Channel channel{};
    Sample sample{};
    Instrument instrument{};

    explicit Fixture(int16_t flags = LINEAR, int32_t rate = 44100) {
        setOutputRate(rate);
        song.mixFormat = outputFormat();
        song.flags = flags;
        song.globalVolume = 64;
        channel.voice = &voice;
        channel.volume = 64;
        channel.volEnvValue = 64;
        channel.panEnvValue = 32;
        channel.fadeoutVolume = 65536;
        channel.pan = 128;
        sample.length = 1000;
        sample.loopLength = 1000;
        sample.loopMode = LOOP_NONE;
    }
    void update(uint8_t changes) {
        channel.changes = changes;
        updateVoice(channel, &sample, &song);
    }
};

TEST(AmigaPeriod, TableAndFinetune) {
    struct Case {
        int32_t note, finetune, period;
    } cases[] = {
        {0, 0, 27392},   {12, 0, 13696}, {48, 0, 1712},   {49, 0, 1615},   {132, 0, 13},
        {48, 1, 1712},   {48, 64, 1664}, {48, 127, 1616}, {48, -64, 1762}, {48, -128, 1813},
        {60, 0, 856},    {0, 64, 26623}, // note 0 reaches toward the next note for any sign:
        {0, -64, 28161}, {0, -1, 27404}, // the difference is scaled and truncated toward zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amigaPeriod(c.note, c.finetune), c.period)
            << "note " << c.note << " finetune " << c.finetune;
    }
    // Notes far above the table (wrapped real notes plus an arpeggio) stay defined.
    EXPECT_EQ(amigaPeriod(270, 127), 0);
}

TEST(NotePeriod, LinearTableHalvesFinetuneTowardZero) {
    Song song{};
    song.flags = LINEAR;
    struct Case {
        uint8_t realNote;
        int8_t finetune;
        int32_t period;
    } cases[] = {
        {48, 0, 4608}, {48, -1, 4608}, {48, -3, 4609}, {48, 127, 4545},           {48, -128, 4672},
        {60, 0, 3840}, {36, 0, 5376},  {0, 0, 7680},   {255, 0, 7680 - 64 * 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notePeriod(&song, c.realNote, c.finetune), c.period)
            << "note " << int(c.realNote) << " finetune " << int(c.finetune);
    }
    song.flags = AMIGA;
    EXPECT_EQ(notePeriod(&song, 48, 0), 1712);
    EXPECT_EQ(notePeriod(&song, 48, -64), 1762);
}

TEST(UpdateVoice, FrequencyAndStep) {
    struct Case {
        int16_t flags;
        int32_t period, periodDelta;
        int32_t frequency; // before the floor
        uint32_t speedInteger, speedFraction;
    } cases[] = {
        {LINEAR, 4608, 0, 8363, 0, 814485521},
        {LINEAR, 3840, 0, 16726, 0, 1628971042},
        {LINEAR, 5376, 0, 4181, 0, 407194064},
        {LINEAR, 4608, 768, 16726, 0, 1628971042}, // a positive offset raises a linear pitch
        {AMIGA, 1712, 0, 8362, 0, 814388129},
        {AMIGA, 856, 0, 16725, 0, 1628873651},
        {AMIGA, 1600, 112, 8362, 0, 814388129}, // and lowers an Amiga one
        {AMIGA, 286341, 0, 50, 0, 9739154},     // 50 Hz steps like 100 Hz
        {AMIGA, -40, 0, 0, 0, 9739154},         // a negative period sum: the floor
        {LINEAR, 100000, 0, 0, 0, 9739154},     // far below the floor
        // Past the top of any table (a wrapped note with an arpeggio): held at INT32_MAX.
        {LINEAR, 7680 - 64 * 255, 15 * 64, 2147483647, 48695, 3325629212u},
    };
    for (const Case& c : cases) {
        Fixture f(c.flags);
        f.channel.period = c.period;
        f.channel.periodDelta = c.periodDelta;
        EXPECT_EQ(playbackFrequency(&f.song, c.period, c.periodDelta), c.frequency)
            << "period " << c.period << " delta " << c.periodDelta;
        f.update(CHANGE_FREQUENCY);
        EXPECT_EQ(f.voice.speedInteger, c.speedInteger) << "period " << c.period;
        EXPECT_EQ(f.voice.speedFraction, c.speedFraction) << "period " << c.period;
    }
}

TEST(UpdateVoice, LinearFrequenciesAreTheTablesExpressionAtEveryDistance) {
    // The frequencies are kept once worked out; asked again, and beyond the kept distances,
    // each is still 8363 x 2^(distance / 768) with the single-precision 1/768, truncated.
    Fixture f;
    for (int round = 0; round < 2; ++round) {
        for (int32_t distance = -20000; distance <= 20000; ++distance) {
            const double exact = 8363.0 * std::pow(2.0, double(distance) * double(0.0013020834f));
            const int32_t expected = exact >= 2147483647.0 ? 2147483647 : int32_t(exact);
            ASSERT_EQ(playbackFrequency(&f.song, 4608 - distance, 0), expected) << distance;
            ASSERT_EQ(playbackFrequency(&f.song, 4608, distance), expected) << distance;
        }
    }
}

TEST(UpdateVoice, FrequencyEqualToTheRateStepsOneSamplePerFrame) {
    Fixture f(AMIGA, 16725);
    f.channel.period = 856;
    f.update(CHANGE_FREQUENCY);
    EXPECT_EQ(f.voice.speedInteger, 1u);
    EXPECT_EQ(f.voice.speedFraction, 0u);
}

TEST(UpdateVoice, APlayedPeriodOfZeroKeepsThePreviousStep) {
    // The period played is period + delta in the Amiga table, period - delta in the linear
    // one (a positive delta raises the pitch there): period 40 with delta -40 plays as 80,
    // 497 kHz, a step of 11 and a bit.
    const struct Case {
        bool amiga;
        int32_t delta;
        uint32_t speedInteger;
        uint8_t changes;
    } cases[] = {
        {true, -40, 3, CHANGE_VOLUME},
        {false, 40, 3, CHANGE_VOLUME},
        {false, -40, 11, CHANGE_FREQUENCY | CHANGE_VOLUME},
    };
    for (const Case& c : cases) {
        Fixture f(c.amiga ? AMIGA : LINEAR);
        f.voice.speedInteger = 3;
        f.voice.speedFraction = 77;
        f.channel.period = 40;
        f.channel.periodDelta = c.delta;
        f.update(CHANGE_FREQUENCY | CHANGE_VOLUME);
        EXPECT_EQ(f.voice.speedInteger, c.speedInteger) << c.amiga << " " << c.delta;
        if (c.speedInteger == 3) {
            EXPECT_EQ(f.voice.speedFraction, 77u);
        }
        EXPECT_EQ(f.channel.changes, c.changes) << c.amiga << " " << c.delta;
    }
}

TEST(UpdateVoice, VolumeIsTheProductOfItsFactors) {
    struct Case {
        int32_t volume, volumeDelta, envelope, fadeout, global;
        double voiceVolume; // exact: the product over a power of two
    } cases[] = {
        {64, 0, 64, 65536, 64, 127.5},
        {32, 0, 64, 65536, 64, 63.75},
        {64, 0, 32, 65536, 64, 63.75},
        {64, 0, 64, 32768, 64, 63.75},
        {64, 0, 64, 65536, 32, 63.75},
        {60, 4, 64, 65536, 64, 127.5},
        {64, -64, 64, 65536, 64, 0},
        {80, 0, 64, 65536, 64, 159.375},
        {255, 0, 64, 65536, 64, 508.0078125},
        {64, 0, 0, 65536, 64, 0},
        {64, 0, 64, 0, 64, 0},
        {1, 0, 64, 65536, 64, 1.9921875}, // heard, not truncated to 1
        {1, 0, 1, 65536, 1, 255.0 / 524288},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.channel.volume = c.volume;
        f.channel.volumeDelta = c.volumeDelta;
        f.channel.volEnvValue = c.envelope;
        f.channel.fadeoutVolume = c.fadeout;
        f.song.globalVolume = c.global;
        f.update(CHANGE_VOLUME);
        EXPECT_EQ(f.voice.volume, c.voiceVolume)
            << c.volume << "+" << c.volumeDelta << " env " << c.envelope << " fade " << c.fadeout
            << " global " << c.global;
    }
}

// Notes at the lowest channel volumes, rendered: each plays at its own level, volume 1 (which
// a voice volume and gains truncated to whole steps left silent) 36 dB below volume 64.
TEST(UpdateVoice, QuietNotesAreHeardAtTheirOwnLevel) {
    const int32_t volumes[] = {1, 2, 3, 5, 8, 64};
    std::vector<int16_t> square(64, 30000);
    std::fill(square.begin() + 32, square.end(), int16_t(-30000));
    xmb::ModuleSpec m = harness::module(1, {}, 8, 6);
    m.instruments[0].samples[0] = xmb::sample(square, xmb::LOOP_FWD, 0, 64);
    char row[32];
    for (size_t r = 0; r < std::size(volumes); ++r) {
        std::snprintf(row, sizeof row, "C-4 01 .. C%02X", unsigned(volumes[r]));
        xmb::setCell(m.patterns[0], 1, int(r), 0, xmb::cell(row));
    }
    Song* song = xmb::load(m);
    ASSERT_NE(song, nullptr);
    const int32_t rowFrames = 6 * 882; // speed 6 at 125 BPM
    std::vector<int16_t> left;
    renderSong(song, 44100, int64_t(rowFrames) * int64_t(std::size(volumes)), false,
               [&](const int16_t* pcm, int32_t frames) {
                   for (int32_t i = 0; i < frames; ++i)
                       left.push_back(pcm[2 * i]);
               });
    releaseSong(song);
    // The mean level of a row after the new note's ramp, in dB.
    auto level = [&](size_t r) {
        double sum = 0;
        const size_t from = r * size_t(rowFrames) + 400, to = (r + 1) * size_t(rowFrames);
        for (size_t i = from; i < to; ++i)
            sum += std::fabs(double(left[i]));
        return 20 * std::log10(sum / double(to - from));
    };
    const double full = level(std::size(volumes) - 1);
    for (size_t r = 0; r + 1 < std::size(volumes); ++r) {
        EXPECT_NEAR(level(r) - full, 20 * std::log10(volumes[r] / 64.0), 0.1)
            << "volume " << volumes[r];
    }
}

// What the row sets (a volume, a key-off) is heard at once; what moves from tick to tick (the
// slides) glides over the tick, as the tracker plays it. A note plays on rows 0 and 1 (speed 3,
// 882 frames a tick); row 1 holds the cell. The level is read in the middle of ticks 3 and 4
// (row 1's first two), against the note's own level.
TEST(UpdateVoice, SetGainsComeAtOnceMovingOnesGlideOverTheTick) {
    struct Case {
        const char* cell;
        double tick3, tick4; // level in the middle of the tick, of the note's
    } cases[] = {
        {"... .. .. C20", 0.5, 0.5},
        {"... .. 30 ...", 0.5, 0.5},
        {"=== .. .. ...", 0.0, 0.0},              // without a volume envelope: silent at once
        {"... .. .. A08", 1.0, 60.0 / 64},        // half way from 64 to 56 in the middle of tick 4
        {"... .. 68 ...", 1.0, 60.0 / 64},        // the same in the volume column
        {"... .. .. A80", 0.75, 0.75 + 4.0 / 64}, // from C30 on row 0, up by 8 a tick
        // A panning command glides too: fully left, the left side's gain grows from 1/2 to
        // 1/sqrt(2) of the volume over tick 3.
        {"... .. .. 800", (0.5 + std::sqrt(0.5)) / 2 / 0.5, std::sqrt(0.5) / 0.5},
    };
    const std::vector<int16_t> constant(64, 30000); // the level is the gain
    for (const Case& c : cases) {
        const bool fromC30 = std::string(c.cell).find("A80") != std::string::npos;
        xmb::ModuleSpec m =
            harness::module(1, {fromC30 ? "C-4 01 .. C30" : "C-4 01", c.cell}, 4, 3);
        m.instruments[0].samples[0] = xmb::sample(constant, xmb::LOOP_FWD, 0, 64);
        Song* song = xmb::load(m);
        ASSERT_NE(song, nullptr);
        std::vector<int16_t> left;
        renderSong(song, 44100, 5 * 882, false, [&](const int16_t* pcm, int32_t frames) {
            for (int32_t i = 0; i < frames; ++i)
                left.push_back(pcm[2 * i]);
        });
        releaseSong(song);
        auto level = [&](int32_t tick) {
            double sum = 0;
            for (int32_t i = tick * 882 + 421; i < tick * 882 + 461; ++i)
                sum += std::fabs(double(left[size_t(i)]));
            return sum / 40;
        };
        const double note = level(2) / (fromC30 ? 0.75 : 1.0);
        EXPECT_NEAR(level(3) / note, c.tick3, 0.01) << c.cell;
        EXPECT_NEAR(level(4) / note, c.tick4, 0.01) << c.cell;
    }
}

TEST(UpdateVoice, GainsFollowTheVoicePan) {
    struct Case {
        int32_t voicePan, left, right;
    } cases[] = {
        // The square-root law: a centred voice has half its volume on each side, one panned
        // fully to a side 1/sqrt(2) of it there; pan 255 leaves 1/16 of that on the left.
        // Gains x 256 of the voice volume 127.5.
        {255, 1442, 23034}, {128, 16320, 16320}, {0, 23079, 0},
        {64, 19987, 11539}, {240, 5769, 22347},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.voice.pan = c.voicePan;
        f.update(CHANGE_VOLUME); // gains from the voice's current pan
        EXPECT_EQ(int32_t(f.voice.volume), 127);
        EXPECT_EQ(f.voice.leftVolume, c.left) << "pan " << c.voicePan;
        EXPECT_EQ(f.voice.rightVolume, c.right) << "pan " << c.voicePan;
    }
}

TEST(UpdateVoice, PanLawSwingsLessTowardTheEdges) {
    struct Case {
        int32_t pan, envelope, voicePan;
    } cases[] = {
        {128, 64, 255}, {128, 0, 0},    {128, 32, 128}, {0, 64, 0},     {0, 0, 0},
        {200, 40, 208}, {200, 20, 188}, {100, 64, 196}, {96, 0, 0},     {160, 40, 184},
        {64, 64, 128},  {95, 0, 31},    {161, 0, 97},   {32, 0, 0},     {31, 64, 31},
        {224, 0, 192},  {225, 0, 225},  {255, 0, 255},  {300, 64, 255}, {-20, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.channel.pan = c.pan;
        f.channel.panEnvValue = c.envelope;
        f.voice.volume = 127;
        f.update(CHANGE_PAN);
        EXPECT_EQ(f.voice.pan, c.voicePan) << "pan " << c.pan << " envelope " << c.envelope;
        // The gains follow the new pan.
        EXPECT_EQ(f.voice.leftVolume, int32_t(127 * 256 * std::sqrt((256 - c.voicePan) / 512.0)));
        EXPECT_EQ(f.voice.rightVolume, int32_t(127 * 256 * std::sqrt(c.voicePan / 512.0)));
    }
}

TEST(UpdateVoice, TriggerStartsFromTheOffsetOrFromZero) {
    struct Case {
        uint32_t startOffset;
        int32_t position;
    } cases[] = {{0, 0}, {512, 512}, {999, 999}, {1000, 0}, {70000, 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.voice.startOffset = c.startOffset;
        f.voice.position = 123;
        f.voice.positionFraction = 5;
        f.voice.direction = DIRECTION_BACKWARD;
        f.voice.rampLeft = f.voice.rampRight = 9000;
        f.voice.rampCount = 17;
        f.update(CHANGE_TRIGGER);
        EXPECT_EQ(f.voice.sample, &f.sample);
        EXPECT_EQ(f.voice.position, c.position) << "offset " << c.startOffset;
        EXPECT_EQ(f.voice.positionFraction, 0u);
        EXPECT_EQ(f.voice.direction, DIRECTION_FORWARD);
        EXPECT_EQ(f.voice.startOffset, 0u);
        EXPECT_EQ(f.voice.rampLeft, 0);
        EXPECT_EQ(f.voice.rampRight, 0);
        EXPECT_EQ(f.voice.rampCount, 0);
    }
}

TEST(UpdateVoice, StopSilencesTheVoiceAfterEverythingElse) {
    Fixture f;
    f.voice.startOffset = 10;
    f.update(CHANGE_TRIGGER | CHANGE_STOP);
    EXPECT_EQ(f.voice.sample, nullptr);
    EXPECT_EQ(f.voice.position, 0);
    EXPECT_EQ(f.voice.positionFraction, 0u);
    EXPECT_EQ(f.voice.startOffset, 0u);
}

TEST(ResetChannel, RestoresThePerNoteState) {
    Fixture f;
    Channel& c = f.channel;
    f.sample.volume = 40;
    f.sample.panning = 200;
    c.volEnvValue = 3;
    c.volEnvPoint = c.volEnvTick = c.volEnvStep = 7;
    c.volEnvDone = 1;
    c.volEnvFixed = 12345;
    c.panEnvValue = c.panEnvPoint = c.panEnvTick = c.panEnvStep = 7;
    c.panEnvDone = 1;
    c.keyReleased = 1;
    c.fadeoutVolume = 10;
    f.instrument.fadeout = 300;
    c.autoVibratoPos = c.autoVibratoSweep = 9;
    c.tremorCount = 2;
    c.changes = CHANGE_TRIGGER;
    resetChannel(c, f.instrument, f.sample);
    EXPECT_EQ(c.volume, 40);
    EXPECT_EQ(c.pan, 200);
    EXPECT_EQ(c.volEnvValue, 64);
    EXPECT_EQ(c.volEnvPoint, 0);
    EXPECT_EQ(c.volEnvTick, 0);
    EXPECT_EQ(c.volEnvStep, 0);
    EXPECT_EQ(c.volEnvDone, 0);
    EXPECT_EQ(c.volEnvFixed, 12345); // the first envelope step sets it
    EXPECT_EQ(c.panEnvValue, 32);
    EXPECT_EQ(c.panEnvPoint, 0);
    EXPECT_EQ(c.panEnvTick, 0);
    EXPECT_EQ(c.panEnvStep, 0);
    EXPECT_EQ(c.panEnvDone, 0);
    EXPECT_EQ(c.keyReleased, 0);
    EXPECT_EQ(c.fadeoutVolume, 65536);
    EXPECT_EQ(c.fadeoutSpeed, 300); // the instrument's, until the next reset
    EXPECT_EQ(c.autoVibratoPos, 0);
    EXPECT_EQ(c.autoVibratoSweep, 0);
    EXPECT_EQ(c.tremorCount, 0);
    EXPECT_EQ(c.changes, CHANGE_TRIGGER | CHANGE_VOLUME | CHANGE_PAN | CHANGE_JUMP);
}

TEST(ResetChannel, WaveformControlOfFourOrMoreKeepsThePosition) {
    for (int control = 0; control < 16; ++control) {
        Fixture f;
        f.channel.vibratoPos = 12;
        f.channel.tremoloPos = -7;
        f.channel.waveforms = static_cast<uint8_t>(control);
        resetChannel(f.channel, f.instrument, f.sample);
        EXPECT_EQ(f.channel.vibratoPos, control < 4 ? 0 : 12) << "vibrato control " << control;
        EXPECT_EQ(f.channel.tremoloPos, 0) << "tremolo control 0";

        f.channel.vibratoPos = 12;
        f.channel.tremoloPos = -7;
        f.channel.waveforms = static_cast<uint8_t>(control << 4);
        resetChannel(f.channel, f.instrument, f.sample);
        EXPECT_EQ(f.channel.tremoloPos, control < 4 ? 0 : -7) << "tremolo control " << control;
        EXPECT_EQ(f.channel.vibratoPos, 0) << "vibrato control 0";
    }
}

// The whole road through a loaded module: a note on tick 0 reaches the voice.
TEST(UpdateVoice, NoteOfALoadedModuleReachesItsVoice) {
    struct Case {
        uint16_t flags;
        int8_t relativeNote, finetune;
        const char* note;
        int32_t period;
        uint32_t speedFraction;
    } cases[] = {
        {1, 0, 0, "C-4", 4608, 814485521},
        {1, 12, -3, "C-4", 3841, 0}, // relative note an octave up, finetune -3 one unit lower
        {0, 0, 0, "C-4", 1712, 814388129},
        {0, 0, 0, "C-5", 856, 1628873651},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {""});
        m.flags = c.flags;
        m.instruments[0].samples[0].relativeNote = c.relativeNote;
        m.instruments[0].samples[0].finetune = c.finetune;
        m.instruments[0].samples[0].panning = 255;
        xmb::setCell(m.patterns[0], 1, 0, 0, xmb::cell(std::string(c.note) + " 01"));
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.tick();
        const Channel& ch = harness::channel(0);
        const Voice& v = harness::voice(0);
        EXPECT_EQ(ch.period, c.period) << c.note << " flags " << c.flags;
        if (c.speedFraction != 0) {
            EXPECT_EQ(v.speedFraction, c.speedFraction) << c.note;
        }
        EXPECT_EQ(v.sample, p.song->instruments[0].samples[0]);
        EXPECT_EQ(int32_t(v.volume), 127);
        EXPECT_EQ(v.pan, 255);
        EXPECT_EQ(v.leftVolume, 1442);
        EXPECT_EQ(v.rightVolume, 23034);
    }
}

} // namespace
