// Voice mixer: gains, gain ramps, interpolation and the conversion to 16-bit PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "music/mixer.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/voice.h"
#include "tests/music/support/held_sample.h"

namespace {

// Drives mixVoices and clipToPcm16 directly and compares their output with hand-computed values,
// mostly bit for bit. A test fills slots of the global voices array through trigger, calls settle
// when no ramp is wanted, then mixes into an interleaved left/right float area and inspects both
// the area and the voice. Position and ramp state stay in voices between calls, which is how the
// tests that split one stretch over several mixVoices calls work. A voice holds a plain pointer to
// its sample, so the HeldSample has to outlive the mixing.
constexpr float INV_255 = 1.0f / 255.0f;

// A looped sample of one constant value: every frame reads exactly that value.
HeldSample constant(int16_t value) {
    // The loop covers all 64 values, so a test can mix hundreds of frames without reaching an end,
    // and interpolating between equal neighbours leaves the value unchanged.
    return HeldSample(std::vector<int16_t>(64, value), LOOP_FORWARD, 0, 64);
}

// A freshly triggered voice, as the voice update leaves it: position 0, ramp from silence.
// The gains are given on the 0..255 scale.
void trigger(Voice& voice, const Sample* sample, int32_t left, int32_t right,
             uint32_t speedInteger = 1, uint32_t speedFraction = 0) {
    // The reset also puts the applied and target gains back to 0. The first mix then finds them
    // different from the volumes set below and plans a ramp.
    voice = Voice{};
    voice.sample = sample;
    voice.direction = DIRECTION_FORWARD;
    // Gains are stored times 256, so 255 becomes 65280, the number the ramp checks use for full
    // gain.
    voice.leftVolume = left * 256;
    voice.rightVolume = right * 256;
    voice.speedInteger = speedInteger;
    voice.speedFraction = speedFraction;
}

// Gains already applied in full: no ramp is planned.
void settle(Voice& voice) {
    // Call this after trigger or after changing a volume, since it copies the current volumes.
    // Target equal to volume means no change to the mixer, and the applied gain must match as
    // well.
    voice.rampTargetLeft = voice.leftVolume;
    voice.rampTargetRight = voice.rightVolume;
    voice.rampLeft = voice.leftVolume;
    voice.rampRight = voice.rightVolume;
    voice.rampCount = 0;
}

// Fixes the rate at 44100 Hz, because the frame counts and slopes expected below assume a short
// ramp of 128 frames.
class Mixer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(setOutputRate(44100)); }
    void TearDown() override { setOutputRate(44100); }
};

TEST_F(Mixer, RampLengthFollowsTheRate) {
    EXPECT_EQ(soundOutput.rampLength, 128);
    // 1/128 is a power of two and exact in single precision, so comparing for equality is sound.
    EXPECT_EQ(soundOutput.rampReciprocal, 0.0078125f);
}

TEST_F(Mixer, NewNoteRisesLinearlyFromSilenceOverTheRamp) {
    HeldSample s = constant(1000);
    trigger(voices[0], &s.sample, 255, 0);
    std::vector<float> out(2 * 200, 0.0f);
    mixVoices(out.data(), 200, outputFormat());

    for (int k = 0; k < 200; ++k) {
        // A frame plays at the gain reached so far and the step is added afterwards: frame 0 is
        // silent, frame 64 gives 500 and frame 128 is the first at full gain.
        const float expected = k < 128 ? 1000.0f * float(k) / 128.0f : 1000.0f;
        ASSERT_EQ(out[2 * k], expected) << "frame " << k;
        ASSERT_EQ(out[2 * k + 1], 0.0f) << "frame " << k;
    }
    const Voice& v = voices[0];
    // The finished ramp leaves the exact integer target, 255 * 256, and clears its steps, so no
    // rounding remainder carries over into later calls.
    EXPECT_EQ(v.rampLeft, 65280);
    EXPECT_EQ(v.rampRight, 0);
    EXPECT_EQ(v.rampCount, 0);
    EXPECT_EQ(v.rampDeltaLeft, 0.0f);
    EXPECT_EQ(v.rampDeltaRight, 0.0f);
}

TEST_F(Mixer, GlidingGainsTakeTheFramesUpToTheNextTick) {
    // A settled voice at full gain on the left falls to 0. A gain that glides goes down in a
    // straight line over the 882 frames to the next tick, mixed in two calls as mixBlock
    // splits a tick at a block's end; one that is set takes the short ramp of 128 frames; one
    // that glides without a tick given takes the short ramp too.
    struct Case {
        const char* what;
        uint8_t glides;
        int32_t framesToNextTick;
        int32_t rampFrames;
    } cases[] = {
        {"gliding", 1, 882, 882},
        {"set", 0, 882, 128},
        {"gliding without a tick", 1, 0, 128},
    };
    HeldSample s = constant(1000);
    for (const Case& c : cases) {
        trigger(voices[0], &s.sample, 255, 0);
        settle(voices[0]);
        // Changed after settle, so the target is still 65280 and the next mix sees a gain change
        // to plan for.
        voices[0].leftVolume = 0;
        voices[0].rampOverTick = c.glides;
        std::vector<float> out(2 * 882, 0.0f);
        mixVoices(out.data(), 500, outputFormat(), c.framesToNextTick);
        // The area holds two floats per frame, so 500 frames end at offset 1000. The tick distance
        // shrinks by the frames already mixed, 882 - 500 = 382.
        mixVoices(out.data() + 1000, 382, outputFormat(),
                  c.framesToNextTick > 0 ? c.framesToNextTick - 500 : 0);
        for (int32_t k = 0; k < 882; k += 49) {
            const double expected =
                k < c.rampFrames ? 1000.0 * (1.0 - double(k) / c.rampFrames) : 0;
            // A tolerance is needed because the slope is rounded. At frame 98 the gliding case is
            // near 888.9 while the short ramp is near 234.4; from frame 147 the short ramp has
            // reached 0.
            EXPECT_NEAR(out[2 * k], expected, 0.05) << c.what << ", frame " << k;
        }
        EXPECT_EQ(voices[0].rampCount, 0) << c.what;
        EXPECT_EQ(voices[0].rampLeft, 0) << c.what;
        float after[20] = {};
        // A new tick distance alone must not start another ramp once the gain has arrived.
        mixVoices(after, 10, outputFormat(), 882);
        EXPECT_EQ(after[0], 0.0f) << c.what;
    }
}

TEST_F(Mixer, RampSpreadOverSeveralCallsEndsExactlyOnTheTarget) {
    HeldSample s = constant(1000);
    trigger(voices[0], &s.sample, 200, 77);
    std::vector<float> out(2 * 300, 0.0f);
    mixVoices(out.data(), 50, outputFormat());
    // The ramp counts down across calls: 128 - 50 = 78, then 28, and the last call finishes it and
    // plays 172 frames at the final gain.
    EXPECT_EQ(voices[0].rampCount, 78);
    mixVoices(out.data() + 100, 50, outputFormat());
    EXPECT_EQ(voices[0].rampCount, 28);
    mixVoices(out.data() + 200, 200, outputFormat());
    EXPECT_EQ(voices[0].rampCount, 0);
    EXPECT_EQ(voices[0].rampLeft, 200 * 256);
    EXPECT_EQ(voices[0].rampRight, 77 * 256);
    // After the ramp every frame plays at gain / 255.
    const float left = float(1000.0 * double(float(200 * double(INV_255))));
    // Follows the mixer's order of rounding: the gain is rounded to float first, then its product
    // with the sample. Another order could differ in the last bit and fail the exact comparison.
    const float right = float(1000.0 * double(float(77 * double(INV_255))));
    EXPECT_EQ(out[2 * 299], left);
    EXPECT_EQ(out[2 * 299 + 1], right);
    // The ramp rises monotonically on both sides.
    for (int k = 1; k < 128; ++k) {
        ASSERT_GE(out[2 * k], out[2 * (k - 1)]);
        ASSERT_GE(out[2 * k + 1], out[2 * (k - 1) + 1]);
    }
}

TEST_F(Mixer, UnchangedGainsAfterARampPlanNoRamp) {
    HeldSample s = constant(-3000);
    trigger(voices[3], &s.sample, 100, 255);
    std::vector<float> out(2 * 128, 0.0f);
    // Exactly one ramp length, so the next call begins with the ramp used up and the target
    // reached.
    mixVoices(out.data(), 128, outputFormat());
    ASSERT_EQ(voices[3].rampCount, 0);

    std::vector<float> again(2 * 333, 0.0f);
    mixVoices(again.data(), 333, outputFormat());
    EXPECT_EQ(voices[3].rampCount, 0);
    const float left = float(-3000.0 * double(float(100 * double(INV_255))));
    for (int k = 0; k < 333; ++k) {
        ASSERT_EQ(again[2 * k], left);
        ASSERT_EQ(again[2 * k + 1], -3000.0f); // gain 255 is exactly 1
    }
}

TEST_F(Mixer, GainChangeDuringARampStartsANewRampFromTheAppliedGain) {
    HeldSample s = constant(1000);
    trigger(voices[0], &s.sample, 255, 255);
    std::vector<float> out(2 * 64, 0.0f);
    mixVoices(out.data(), 64, outputFormat());
    ASSERT_EQ(voices[0].rampCount, 64);
    ASSERT_EQ(voices[0].rampLeft, 32640); // half way: gain 0.5

    // Changing one side replans both. The right side keeps its target but now covers its remaining
    // half over 128 new frames, at half its former slope.
    voices[0].leftVolume = 0;
    std::vector<float> next(2 * 200, 0.0f);
    mixVoices(next.data(), 1, outputFormat());
    EXPECT_EQ(voices[0].rampTargetLeft, 0);
    // A fresh ramp of 128 frames less the one just mixed.
    EXPECT_EQ(voices[0].rampCount, 127);
    // From the gain applied, 127.5, to the new ones.
    EXPECT_EQ(voices[0].rampDeltaLeft, float(-127.5 * double(INV_255) * (1.0 / 128)));
    EXPECT_EQ(voices[0].rampDeltaRight, float(127.5 * double(INV_255) * (1.0 / 128)));
    const double start = float(32640 * (1.0 / 256) * double(INV_255));
    // The first frame after the change still plays at the old applied gain, about 500, so the
    // sound does not jump.
    EXPECT_EQ(next[0], float(1000.0 * start));

    mixVoices(next.data() + 2, 199, outputFormat());
    EXPECT_EQ(voices[0].rampCount, 0);
    EXPECT_EQ(voices[0].rampLeft, 0);
    EXPECT_EQ(voices[0].rampRight, 65280);
    EXPECT_EQ(next[2 * 199], 0.0f);
    EXPECT_EQ(next[2 * 199 + 1], 1000.0f);
}

TEST_F(Mixer, InterpolatesLinearlyBetweenNeighbours) {
    HeldSample s({0, 1000, -1000, 0}, LOOP_NONE, 0, 4);
    struct Case {
        int32_t position;
        // The weight is the fraction without its lowest bit, over 2^31: 0xC0000000 gives 0.75, so
        // between 1000 and -1000 the result is -500, and 3 gives 1/2^31.
        uint32_t fraction;
        float expected;
    } cases[] = {
        {0, 0, 0.0f},
        {0, 0x80000000u, 500.0f},
        {0, 0x40000000u, 250.0f},
        {0, 1, 0.0f}, // the lowest fraction bit is not part of the weight
        {0, 3, float(1000.0 / 2147483648.0)},
        {1, 0x80000000u, 0.0f},
        {1, 0xC0000000u, -500.0f},
        {3, 0x80000000u, 0.0f}, // towards the zero after the end
    };
    for (const Case& c : cases) {
        trigger(voices[0], &s.sample, 255, 255, 0, 0); // step 0: the voice stands still
        settle(voices[0]);
        voices[0].position = c.position;
        voices[0].positionFraction = c.fraction;
        float out[6] = {};
        mixVoices(out, 3, outputFormat());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[2 * k], c.expected) << c.position << " " << c.fraction;
            EXPECT_EQ(out[2 * k + 1], c.expected);
        }
        EXPECT_EQ(voices[0].position, c.position);
        // The low bit is cleared even with a step of 0, so 1 becomes 0 and 3 becomes 2.
        EXPECT_EQ(voices[0].positionFraction, c.fraction & ~1u); // dropped before each step
    }
}

TEST_F(Mixer, AddsToTheAreaAndSkipsSilentAndUnmixedVoices) {
    HeldSample s = constant(100);
    trigger(voices[5], &s.sample, 255, 255);
    settle(voices[5]);
    trigger(voices[32], &s.sample, 255, 255); // beyond the mixed voices: never heard
    settle(voices[32]);
    // No sample, yet a volume that differs from its target: the slot must be skipped before a ramp
    // is planned or the position moves.
    voices[7] = Voice{};
    voices[7].position = 12;
    voices[7].leftVolume = 99;
    const Voice silentBefore = voices[7];
    const Voice unmixedBefore = voices[32];

    // Starting from 5 tells adding from overwriting: voice 5 contributes 100, giving 105.
    std::vector<float> out(2 * 10, 5.0f);
    mixVoices(out.data(), 10, outputFormat());
    for (float v : out)
        ASSERT_EQ(v, 105.0f);
    EXPECT_EQ(voices[7].position, silentBefore.position);
    EXPECT_EQ(voices[7].leftVolume, silentBefore.leftVolume);
    EXPECT_EQ(voices[7].rampTargetLeft, silentBefore.rampTargetLeft);
    EXPECT_EQ(voices[32].position, unmixedBefore.position);
    EXPECT_EQ(voices[32].positionFraction, unmixedBefore.positionFraction);

    // Zero and negative frame counts must change neither the area nor the voices, so voice 5 stays
    // at the 10 frames it moved in the first call.
    mixVoices(out.data(), 0, outputFormat());
    mixVoices(out.data(), -4, outputFormat());
    for (float v : out)
        ASSERT_EQ(v, 105.0f);
    EXPECT_EQ(voices[5].position, 10);
}

TEST_F(Mixer, EveryVoiceAddsItsShare) {
    HeldSample s = constant(10);
    for (int i = 0; i < MIXED_VOICE_COUNT; ++i) {
        trigger(voices[i], &s.sample, 255, 0);
        settle(voices[i]);
    }
    std::vector<float> out(2 * 3, 0.0f);
    mixVoices(out.data(), 3, outputFormat());
    // 32 mixed voices times 10; a skipped or doubled voice would change the sum.
    EXPECT_EQ(out[0], 320.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(ClipToPcm16, RoundsToNearestEvenAndClamps) {
    // Halves go to the even neighbour, so 1.5 and 2.5 both give 2. At the edge 32766.5 gives
    // 32766, while 32767.5 would round to 32768 and is clamped to 32767.
    const float in[] = {1.5f,      2.5f,     -2.5f,    40000.0f,
                        -40000.0f, 0.5f,     -0.5f,    -1.5f,
                        32766.5f,  32767.4f, 32767.5f, -32768.4f,
                        -32768.6f, 1e30f,    -1e30f,   std::numeric_limits<float>::infinity()};
    const int16_t expected[] = {2,     2,     -2,    32767,  -32768, 0,     0,      -2,
                                32766, 32767, 32767, -32768, -32768, 32767, -32768, 32767};
    int16_t out[16];
    // The count is in stereo frames, so 8 covers all 16 values.
    clipToPcm16(out, in, 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << "value " << in[i];
}

TEST(ClipToPcm16, NothingForNoFramesOrNullPointers) {
    const float in[2] = {100.0f, 200.0f};
    // The 7s differ from what the input would convert to, so a write by one of the calls below
    // would show.
    int16_t out[2] = {7, 7};
    clipToPcm16(out, in, 0);
    clipToPcm16(out, in, -1);
    clipToPcm16(nullptr, in, 1);
    clipToPcm16(out, nullptr, 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
}

} // namespace
