// Voice mixer: sample ends, forward loops and ping-pong reflections, on samples laid out by the
// loader itself (guard value, slack and the value before data[0]), so that a read outside the
// data shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "music/mixer.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

namespace {

constexpr uint64_t ONE = uint64_t(1) << 32; // one sample in 32.32

struct SongDeleter {
    void operator()(Song* song) const { releaseSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// A module whose instrument 1 plays one sample; the sample as the loader left it.
struct LoadedSample {
    SongPtr song;
    const Sample* sample = nullptr;
};

LoadedSample load(std::vector<int16_t> values, uint8_t loop, uint32_t loopStart,
                  uint32_t loopLength) {
    xmb::ModuleSpec m;
    m.instruments = {xmb::instrument(xmb::sample(std::move(values), loop, loopStart, loopLength))};
    LoadedSample loaded;
    loaded.song.reset(xmb::load(m));
    if (loaded.song) loaded.sample = loaded.song->instruments[0].samples[0];
    return loaded;
}

std::vector<int16_t> ramp(int count, int first = 1, int stepBy = 1) {
    std::vector<int16_t> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = int16_t(first + i * stepBy);
    return v;
}

// A voice at full gain on both sides with its ramp already done.
Voice& start(const Sample* sample, uint64_t step, uint64_t position = 0,
             int32_t direction = DIRECTION_FORWARD) {
    Voice& v = voices[0];
    v = Voice{};
    v.sample = sample;
    v.direction = direction;
    v.leftVolume = v.rightVolume = 255 * 256;
    v.rampTargetLeft = v.rampTargetRight = 255 * 256;
    v.rampLeft = v.rampRight = 255 * 256;
    v.speedInteger = uint32_t(step >> 32);
    v.speedFraction = uint32_t(step);
    v.position = int32_t(uint32_t(position >> 32));
    v.positionFraction = uint32_t(position);
    return v;
}

uint64_t positionOf(const Voice& v) {
    return (uint64_t(uint32_t(v.position)) << 32) | v.positionFraction;
}

// The left channel of `frames` frames mixed in pieces of the given sizes (repeating).
std::vector<float> mixLeft(int frames, std::vector<int> pieces = {884}) {
    std::vector<float> out(2 * size_t(frames), 0.0f);
    int done = 0;
    for (size_t i = 0; done < frames; ++i) {
        const int n = std::min(pieces[i % pieces.size()], frames - done);
        mixVoices(out.data() + 2 * done, n, outputFormat());
        done += n;
    }
    std::vector<float> left(frames);
    for (int k = 0; k < frames; ++k)
        left[k] = out[2 * k];
    return left;
}

class MixerLoops : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(setOutputRate(44100)); }
    void TearDown() override { setOutputRate(44100); }
};

TEST_F(MixerLoops, NonLoopingSampleOfAThousandValuesGivesAThousandFrames) {
    LoadedSample s = load(ramp(1000), xmb::LOOP_OFF, 0, 0);
    ASSERT_TRUE(s.sample);
    start(s.sample, ONE);
    const std::vector<float> left = mixLeft(1500);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(left[k], float(k + 1)) << k;
    for (int k = 1000; k < 1500; ++k)
        ASSERT_EQ(left[k], 0.0f) << k;
    EXPECT_EQ(voices[0].sample, nullptr);
    EXPECT_EQ(voices[0].position, 0);
    EXPECT_EQ(voices[0].positionFraction, 0u);
}

TEST_F(MixerLoops, EmptySampleFallsSilentAtOnce) {
    start(&dummySample, ONE);
    const std::vector<float> left = mixLeft(10);
    for (float v : left)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(voices[0].sample, nullptr);
}

TEST_F(MixerLoops, ForwardLoopReachedExactlyContinuesAtTheLoopStart) {
    LoadedSample s = load(ramp(20, 100), xmb::LOOP_FWD, 10, 10);
    ASSERT_TRUE(s.sample);
    start(s.sample, ONE);
    mixVoices(std::vector<float>(40).data(), 20, outputFormat());
    EXPECT_EQ(voices[0].position, 10);
    EXPECT_EQ(voices[0].positionFraction, 0u);
    EXPECT_EQ(voices[0].direction, DIRECTION_FORWARD);

    start(s.sample, ONE);
    const std::vector<float> left = mixLeft(70, {7, 13});
    for (int k = 0; k < 70; ++k) {
        const int index = k < 20 ? k : 10 + (k - 20) % 10;
        ASSERT_EQ(left[k], float(100 + index)) << k;
    }
}

TEST_F(MixerLoops, PingPongReachedExactlyAtItsEndTurnsBackFromJustBelowIt) {
    LoadedSample s = load(ramp(20, 100, 10), xmb::LOOP_PING, 10, 10);
    ASSERT_TRUE(s.sample);
    start(s.sample, ONE);
    mixVoices(std::vector<float>(40).data(), 20, outputFormat());
    EXPECT_EQ(voices[0].position, 19);
    EXPECT_EQ(voices[0].positionFraction, 0xFFFFFFFFu);
    EXPECT_EQ(voices[0].direction, DIRECTION_BACKWARD);

    // The next frame reads the guard value, which repeats the last value of the loop.
    const std::vector<float> left = mixLeft(1);
    EXPECT_EQ(left[0], 290.0f);
    EXPECT_EQ(voices[0].position, 18);
    EXPECT_EQ(voices[0].positionFraction, 0xFFFFFFFEu);
}

TEST_F(MixerLoops, PingPongTurnsAtBothEndsAndStaysInsideTheLoop) {
    LoadedSample s = load(ramp(16, 0, 100), xmb::LOOP_PING, 4, 8);
    ASSERT_TRUE(s.sample);
    start(s.sample, ONE / 2 * 3 / 2, 4 * ONE); // 0.75: never lands exactly on a boundary
    const std::vector<float> left = mixLeft(2000, {3, 884, 1});
    int turns = 0;
    for (int k = 0; k < 2000; ++k) {
        ASSERT_GE(left[k], 300.0f) << k;  // above the value before the loop start (index 3)
        ASSERT_LE(left[k], 1100.0f) << k; // the values of indices 4..11
        if (k >= 2 && (left[k] - left[k - 1]) * (left[k - 1] - left[k - 2]) < 0) ++turns;
    }
    EXPECT_GT(turns, 50);
}

TEST_F(MixerLoops, ForwardWrapAHairShortOfALoopEndAtZeroLandsOnTheValueBeforeData) {
    // From 3.99999... at step 1.0 the run of 4 frames ends 10 units before the loop end: the
    // wrap leaves the position at -1, a hair before data[0].
    LoadedSample s = load({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}, xmb::LOOP_FWD, 0, 8);
    ASSERT_TRUE(s.sample);
    start(s.sample, ONE, 4 * ONE - 10);
    mixVoices(std::vector<float>(8).data(), 4, outputFormat());
    EXPECT_EQ(voices[0].position, -1);
    EXPECT_EQ(voices[0].positionFraction, 0xFFFFFFF6u);
    // data[-1] repeats the last value of the loop, so the frame reads 8000 plus a tiny share
    // of (1000 - 8000).
    const std::vector<float> left = mixLeft(1);
    const double weight = double(0xFFFFFFF6u >> 1) / 2147483648.0;
    EXPECT_EQ(left[0], float(8000.0 + weight * (1000.0 - 8000.0)));
    EXPECT_EQ(voices[0].position, 0);
}

TEST_F(MixerLoops, PingPongReflectionAtALoopStartOfZeroReadsADefinedValue) {
    LoadedSample s = load({500, 600, 700, 800}, xmb::LOOP_PING, 0, 4);
    ASSERT_TRUE(s.sample);
    start(s.sample, ONE, 2 * ONE, DIRECTION_BACKWARD);
    mixVoices(std::vector<float>(4).data(), 2, outputFormat());
    EXPECT_EQ(voices[0].position, -1);
    EXPECT_EQ(voices[0].positionFraction, 0xFFFFFFFFu);
    EXPECT_EQ(voices[0].direction, DIRECTION_FORWARD);
    const std::vector<float> left = mixLeft(1);
    EXPECT_EQ(left[0], 500.0f); // data[-1] mirrors data[0]
}

// The reflections and wraps as the rule states them, one at a time.
void reflectOneByOne(int64_t& p, int32_t& direction, int64_t start, int64_t end) {
    const int64_t s = start << 32, e = end << 32;
    auto position = [&] { return p >> 32; };
    if (direction == DIRECTION_FORWARD) {
        p = 2 * e - 1 - p;
        direction = DIRECTION_BACKWARD;
        while (position() < start) {
            p = 2 * s - 1 - p;
            direction = DIRECTION_FORWARD;
            if (position() < end) break;
            p = 2 * e - 1 - p;
            direction = DIRECTION_BACKWARD;
        }
    } else {
        p = 2 * s - 1 - p;
        direction = DIRECTION_FORWARD;
        while (position() >= end) {
            p = 2 * e - 1 - p;
            direction = DIRECTION_BACKWARD;
            if (position() >= start) break;
            p = 2 * s - 1 - p;
            direction = DIRECTION_FORWARD;
        }
    }
}

TEST_F(MixerLoops, StepsLongerThanTheLoopLandWhereSingleReflectionsWouldPutThem) {
    LoadedSample ping = load(ramp(12), xmb::LOOP_PING, 2, 4);
    LoadedSample forward = load(ramp(12), xmb::LOOP_FWD, 2, 4);
    ASSERT_TRUE(ping.sample && forward.sample);
    const uint64_t steps[] = {5 * ONE, 37 * ONE + ONE / 4, 1000 * ONE + 12345, 65535 * ONE + 99};
    for (const uint64_t step : steps) {
        for (const int32_t direction : {DIRECTION_FORWARD, DIRECTION_BACKWARD}) {
            int64_t p = int64_t(3 * ONE + ONE / 2);
            int32_t dir = direction;
            Voice& v = start(ping.sample, step, uint64_t(p), direction);
            mixVoices(std::vector<float>(2).data(), 1, outputFormat());
            p = direction == DIRECTION_FORWARD ? p + int64_t(step) : p - int64_t(step);
            reflectOneByOne(p, dir, 2, 6);
            EXPECT_EQ(int64_t(positionOf(v)), p) << "ping-pong step " << step;
            EXPECT_EQ(v.direction, dir) << "ping-pong step " << step;
        }
        // Forward loop: subtract the loop length until the position is below the loop end.
        Voice& v = start(forward.sample, step, 3 * ONE);
        mixVoices(std::vector<float>(2).data(), 1, outputFormat());
        int64_t p = int64_t(3 * ONE + step);
        p -= int64_t(4 * ONE);
        while ((p >> 32) >= 6)
            p -= int64_t(4 * ONE);
        EXPECT_EQ(int64_t(positionOf(v)), p) << "forward step " << step;
    }
}

TEST_F(MixerLoops, PositionPastTheEndAtTheStartOfACallIsOnTheBoundary) {
    // A run that ends a hair before a boundary can leave the position just past it; the next
    // call must not play on beyond the data.
    LoadedSample none = load(ramp(100), xmb::LOOP_OFF, 0, 0);
    LoadedSample forward = load(ramp(100), xmb::LOOP_FWD, 40, 60);
    LoadedSample ping = load(ramp(100), xmb::LOOP_PING, 40, 60);
    ASSERT_TRUE(none.sample && forward.sample && ping.sample);

    start(none.sample, ONE, 100 * ONE + 5);
    const std::vector<float> silent = mixLeft(884);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(voices[0].sample, nullptr);

    start(forward.sample, ONE, 100 * ONE + 5);
    mixLeft(884);
    EXPECT_GE(voices[0].position, 40);
    EXPECT_LT(voices[0].position, 100);

    start(ping.sample, ONE, 100 * ONE + 5);
    mixLeft(1);
    EXPECT_EQ(voices[0].direction, DIRECTION_BACKWARD);
    EXPECT_EQ(positionOf(voices[0]), 100 * ONE - 6 - ONE);

    start(ping.sample, ONE, 40 * ONE - 5, DIRECTION_BACKWARD);
    mixLeft(1);
    EXPECT_EQ(voices[0].direction, DIRECTION_FORWARD);
    EXPECT_EQ(positionOf(voices[0]), 40 * ONE + 4 + ONE);
}

TEST_F(MixerLoops, HugeStepThroughALongSampleStopsAtItsEnd) {
    // Over 2^24 samples away the boundary counts as out of reach of one run; a step this large
    // would still cross it within the run.
    const uint32_t length = (1u << 24) + 1024;
    std::vector<int16_t> block(SAMPLE_LEAD + length + SAMPLE_SLACK, 1);
    Sample big{};
    big.data = block.data() + SAMPLE_LEAD;
    big.length = length;
    big.loopStart = 0;
    big.loopLength = length;
    big.loopMode = LOOP_NONE;
    start(&big, 32768 * ONE);
    const std::vector<float> left = mixLeft(884);
    EXPECT_EQ(voices[0].sample, nullptr);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(left[512], 1.0f);
    EXPECT_EQ(left[513], 0.0f);
}

TEST_F(MixerLoops, HowACallIsCutDoesNotChangeWhatIsPlayed) {
    // With steps and positions on whole 2^-24 units the boundary falls on the same frame
    // however the frames are split into calls.
    LoadedSample ping = load(ramp(300, -150, 7), xmb::LOOP_PING, 37, 201);
    LoadedSample forward = load(ramp(300, -150, 7), xmb::LOOP_FWD, 11, 250);
    ASSERT_TRUE(ping.sample && forward.sample);
    for (const Sample* sample : {ping.sample, forward.sample}) {
        for (const uint64_t step : {ONE * 3 / 8, ONE * 5 / 4, ONE * 19}) {
            start(sample, step, 5 * ONE);
            const std::vector<float> whole = mixLeft(5000, {5000});
            start(sample, step, 5 * ONE);
            const std::vector<float> pieces = mixLeft(5000, {1, 2, 884, 441, 3});
            ASSERT_EQ(whole, pieces) << "step " << step;
        }
    }
}

} // namespace
