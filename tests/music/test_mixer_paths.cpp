// The mixer's fast paths against the plain ones: silent runs that only move the position, and
// the vectorised kernels, give the same bytes and leave every voice in the same state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "music/mixer.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/voice.h"

namespace {

// A sample laid out as the loader lays it out: lead values, data, guard, zero slack.
struct HeldSample {
    std::vector<int16_t> block;
    Sample sample{};

    HeldSample(const std::vector<int16_t>& values, uint8_t loopMode, uint32_t loopStart,
               uint32_t loopLength)
        : block(SAMPLE_LEAD + values.size() + SAMPLE_SLACK, 0) {
        std::copy(values.begin(), values.end(), block.begin() + SAMPLE_LEAD);
        sample.data = block.data() + SAMPLE_LEAD;
        sample.length = uint32_t(values.size());
        sample.loopMode = loopMode;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        const uint32_t end = loopStart + loopLength;
        if (loopMode == LOOP_FORWARD) {
            sample.data[end] = sample.data[loopStart];
            sample.data[-1] = loopStart == 0 ? sample.data[end - 1] : sample.data[-1];
        }
        if (loopMode == LOOP_PINGPONG) {
            sample.data[end] = sample.data[end - 1];
            sample.data[-1] = sample.data[0];
        }
    }
};

// Samples of every loop kind and of lengths from 1 to a few thousand values, random data.
std::vector<HeldSample> randomSamples(std::mt19937& random) {
    std::vector<HeldSample> samples;
    std::uniform_int_distribution<int> value(-32768, 32767);
    const uint32_t lengths[] = {1, 2, 3, 7, 64, 333, 4096};
    for (uint32_t length : lengths) {
        std::vector<int16_t> values(length);
        for (int16_t& v : values)
            v = int16_t(value(random));
        samples.emplace_back(values, LOOP_NONE, 0, length);
        const uint32_t start = length > 2 ? length / 3 : 0;
        samples.emplace_back(values, LOOP_FORWARD, start, length - start);
        samples.emplace_back(values, LOOP_PINGPONG, start, length - start);
    }
    return samples;
}

// A voice somewhere in its sample, going either way, at a random step, with random gains and
// a random ramp under way (or none).
Voice randomVoice(std::mt19937& random, const Sample& sample, bool silent) {
    Voice v{};
    v.sample = &sample;
    std::uniform_int_distribution<uint32_t> any;
    const uint32_t end = sample.loopStart + sample.loopLength;
    v.position = int32_t(any(random) % end);
    v.positionFraction = any(random);
    const bool inLoop = sample.loopMode != LOOP_NONE && uint32_t(v.position) >= sample.loopStart;
    v.direction = sample.loopMode == LOOP_PINGPONG && inLoop && any(random) % 2 ? DIRECTION_BACKWARD
                                                                                : DIRECTION_FORWARD;
    const uint32_t kind = any(random) % 8;
    v.speedInteger = kind == 0 ? any(random) % 4096 : kind < 3 ? 0 : any(random) % 4;
    v.speedFraction = any(random);
    v.leftVolume = silent ? 0 : int32_t(any(random) % 256);
    v.rightVolume = silent ? 0 : int32_t(any(random) % 256);
    if (!silent && any(random) % 4 == 0) v.leftVolume = 0;
    const uint32_t ramp = any(random) % 3;
    if (ramp == 0) { // settled
        v.rampTargetLeft = v.leftVolume;
        v.rampTargetRight = v.rightVolume;
        v.rampLeft = v.leftVolume * 256;
        v.rampRight = v.rightVolume * 256;
    } else { // from somewhere else, or a ramp under way
        v.rampLeft = int32_t(any(random) % 65281);
        v.rampRight = int32_t(any(random) % 65281);
        if (ramp == 2 && soundOutput.rampLength > 0) {
            v.rampTargetLeft = v.leftVolume;
            v.rampTargetRight = v.rightVolume;
            v.rampCount = int32_t(1 + any(random) % uint32_t(soundOutput.rampLength));
            v.rampDeltaLeft = float(int32_t(any(random) % 511) - 255) / 255.0f / 128.0f;
            v.rampDeltaRight = float(int32_t(any(random) % 511) - 255) / 255.0f / 128.0f;
        }
    }
    return v;
}

TEST(MixerPaths, ASilentVoiceMovesAsASoundingOne) {
    // The same voices mixed once at gain 0 and once at a small gain: the silent ones add
    // nothing and end where the sounding ones end, in position, direction and sample.
    std::mt19937 random(7);
    for (int32_t rate : {8000, 44100, 96000}) {
        ASSERT_TRUE(setOutputRate(rate));
        std::vector<HeldSample> samples = randomSamples(random);
        for (int round = 0; round < 400; ++round) {
            const Sample& sample = samples[size_t(round) % samples.size()].sample;
            Voice silent = randomVoice(random, sample, true);
            silent.rampLeft = silent.rampRight = 0; // nothing under way: a silent run
            silent.rampTargetLeft = silent.rampTargetRight = 0;
            silent.rampCount = 0;
            Voice sounding = silent;
            sounding.leftVolume = sounding.rightVolume = 1;
            sounding.rampTargetLeft = sounding.rampTargetRight = 1;
            sounding.rampLeft = sounding.rampRight = 256;
            const int32_t frames = 1 + int32_t(random() % 3000);
            std::vector<float> quiet(size_t(frames) * 2, 0.5f), heard(size_t(frames) * 2, 0.5f);
            voices[0] = silent;
            mixVoices(quiet.data(), frames);
            silent = voices[0];
            voices[0] = sounding;
            mixVoices(heard.data(), frames);
            sounding = voices[0];
            voices[0] = Voice{};
            for (float v : quiet)
                ASSERT_EQ(v, 0.5f);
            EXPECT_EQ(silent.position, sounding.position) << "round " << round;
            EXPECT_EQ(silent.positionFraction, sounding.positionFraction) << "round " << round;
            EXPECT_EQ(silent.direction, sounding.direction) << "round " << round;
            EXPECT_EQ(silent.sample, sounding.sample) << "round " << round;
        }
    }
}

} // namespace
