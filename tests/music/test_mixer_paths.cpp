// The mixer's fast paths against the plain ones: silent runs that only move the position, and
// the vectorised kernels, give the same bytes and leave every voice in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "music/mixer.h"
#include "music/offline_render.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "tests/music/support/held_sample.h"

namespace {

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
    v.leftVolume = silent ? 0 : int32_t(any(random) % 65281);
    v.rightVolume = silent ? 0 : int32_t(any(random) % 65281);
    if (!silent && any(random) % 4 == 0) v.leftVolume = 0;
    v.rampOverTick = uint8_t(any(random) % 2);
    const uint32_t ramp = any(random) % 3;
    if (ramp == 0) { // settled
        v.rampTargetLeft = v.leftVolume;
        v.rampTargetRight = v.rightVolume;
        v.rampLeft = v.leftVolume;
        v.rampRight = v.rightVolume;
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
            sounding.rampLeft = sounding.rampRight = 1;
            const int32_t frames = 1 + int32_t(random() % 3000);
            std::vector<float> quiet(size_t(frames) * 2, 0.5f), heard(size_t(frames) * 2, 0.5f);
            voices[0] = silent;
            mixVoices(quiet.data(), frames, outputFormat());
            silent = voices[0];
            voices[0] = sounding;
            mixVoices(heard.data(), frames, outputFormat());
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

// Restores the processor's own choice of kernels when a test ends.
struct KernelChoice {
    MixerKernels before = mixerKernels();
    ~KernelChoice() { useMixerKernels(before); }
};

struct WideKernels {
    MixerKernels kernels;
    const char* name;
};
const WideKernels WIDE_KERNELS[] = {{MixerKernels::Avx2, "AVX2"},
                                    {MixerKernels::Avx512, "AVX-512"}};

// The vector kernel sets that this build and processor run; a test skips when there is none.
std::vector<WideKernels> availableWideKernels() {
    KernelChoice restore;
    std::vector<WideKernels> available;
    for (const WideKernels& wide : WIDE_KERNELS)
        if (useMixerKernels(wide.kernels)) available.push_back(wide);
    return available;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(MixerPaths, VectorKernelsGiveTheBaselineBytesOnRandomVoices) {
    KernelChoice restore;
    const std::vector<WideKernels> kernelSets = availableWideKernels();
    if (kernelSets.empty()) GTEST_SKIP() << "no vector kernels in this build or on this processor";
    for (const WideKernels& kernelSet : kernelSets) {
        std::mt19937 random(11);
        for (int32_t rate : {8000, 44100, 96000}) {
            ASSERT_TRUE(setOutputRate(rate));
            std::vector<HeldSample> samples = randomSamples(random);
            for (int round = 0; round < 300; ++round) {
                // Up to all mixed voices at once, over an area that already holds other voices.
                Voice setup[MIXED_VOICE_COUNT];
                const int count = 1 + int(random() % MIXED_VOICE_COUNT);
                for (int i = 0; i < MIXED_VOICE_COUNT; ++i) {
                    setup[i] = i < count
                                   ? randomVoice(random, samples[random() % samples.size()].sample,
                                                 random() % 5 == 0)
                                   : Voice{};
                }
                const int32_t frames = 1 + int32_t(random() % 2500);
                std::vector<float> start(size_t(frames) * 2);
                std::uniform_real_distribution<float> level(-40000.0f, 40000.0f);
                for (float& v : start)
                    v = level(random);
                std::vector<float> baseline = start, wide = start;
                Voice baselineVoices[MIXED_VOICE_COUNT];
                for (int pass = 0; pass < 2; ++pass) {
                    ASSERT_TRUE(
                        useMixerKernels(pass == 1 ? kernelSet.kernels : MixerKernels::Baseline));
                    std::copy(setup, setup + MIXED_VOICE_COUNT, voices);
                    // Two calls, as mixBlock splits a tick at a block's end; gliding gains
                    // take the whole tick.
                    std::vector<float>& area = pass == 0 ? baseline : wide;
                    const int32_t first = frames / 3;
                    mixVoices(area.data(), first, outputFormat(), frames);
                    mixVoices(area.data() + 2 * first, frames - first, outputFormat(),
                              frames - first);
                    if (pass == 0) std::copy(voices, voices + MIXED_VOICE_COUNT, baselineVoices);
                }
                EXPECT_TRUE(sameBits(baseline, wide))
                    << kernelSet.name << ", rate " << rate << ", round " << round;
                for (int i = 0; i < MIXED_VOICE_COUNT; ++i) {
                    EXPECT_EQ(std::memcmp(&baselineVoices[i], &voices[i], sizeof(Voice)), 0)
                        << kernelSet.name << ", rate " << rate << ", round " << round << ", voice "
                        << i;
                }
                for (Voice& v : voices)
                    v = Voice{};
            }
        }
    }
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<int16_t> renderWith(MixerKernels kernels, const std::vector<uint8_t>& bytes,
                                int32_t rate, int64_t frames) {
    std::vector<int16_t> pcm;
    if (!useMixerKernels(kernels)) return pcm;
    std::string why;
    Song* song = loadSongBytes(bytes, &why);
    if (song == nullptr) return pcm;
    renderSong(song, rate, frames, false,
               [&](const int16_t* p, int32_t n) { pcm.insert(pcm.end(), p, p + 2 * size_t(n)); });
    releaseSong(song);
    return pcm;
}

TEST(MixerPaths, RealModulesRenderTheSameBytesWithAndWithoutVectorKernels) {
    KernelChoice restore;
    const std::vector<WideKernels> kernelSets = availableWideKernels();
    if (kernelSets.empty()) GTEST_SKIP() << "no vector kernels in this build or on this processor";
    std::vector<std::string> files = {INVITE_SOURCE_DIR "/resources/module.xm"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(INVITE_MODULES_DIR, error)) {
        if (entry.path().extension() == ".xm") files.push_back(entry.path().string());
    }
    for (const std::string& file : files) {
        const std::vector<uint8_t> bytes = fileBytes(file);
        ASSERT_FALSE(bytes.empty()) << file;
        for (int32_t rate : {8000, 44100, 96000}) {
            const int64_t frames = int64_t(rate) * 40;
            const std::vector<int16_t> baseline =
                renderWith(MixerKernels::Baseline, bytes, rate, frames);
            ASSERT_EQ(baseline.size(), size_t(frames) * 2) << file;
            for (const WideKernels& kernelSet : kernelSets) {
                const std::vector<int16_t> wide =
                    renderWith(kernelSet.kernels, bytes, rate, frames);
                EXPECT_TRUE(baseline == wide)
                    << kernelSet.name << ", " << file << " at " << rate << " Hz";
            }
        }
    }
}

// The lowest set bit of a non-zero double, as a power of two.
int lowestBitExponent(double x) {
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(x), &exponent); // [0.5, 1) x 2^exponent
    uint64_t bits = uint64_t(std::ldexp(mantissa, 53));
    int zeros = 0;
    while ((bits & 1) == 0) {
        bits >>= 1;
        ++zeros;
    }
    return exponent - 53 + zeros;
}

// The loudest gain x 256 a voice has: volume 255 by Cxx, panned fully to one side.
constexpr int32_t LOUDEST = 91958;

// A ramp from the gain x 256 `start` by `step` a frame: the running sum the baseline keeps
// equals the closed form gain + j x step the kernels take, frame by frame.
bool runningSumIsClosedForm(int32_t start, double step, int32_t length) {
    const double g = double(float(start) * (1.0f / 256.0f) * (1.0f / 255.0f));
    double running = g;
    for (int32_t j = 1; j <= length; ++j) {
        running += step;
        if (running != g + double(j) * step) return false;
    }
    return true;
}

TEST(MixerPaths, RampGainsInClosedFormEqualTheRunningSum) {
    // A ramp starts from gain g = rampLeft / 256 / 255 in single precision and moves by
    // d = dl / 256 / 255 / rampLength in single precision per frame, for at most rampLength
    // frames, where rampLeft and the difference dl are gains x 256 up to the loudest a voice
    // has (volume 255 by Cxx, panned to one side: 91,958); the rampLength of every output rate
    // 8,000..96,000 counts. All
    // of g, d and the partial sums g + j x d are whole multiples of the lowest bit of g or d;
    // when the largest of them stays below 2^53 such bits, every sum is exact in double
    // precision, so adding d frame after frame gives g + j x d exactly: the kernels that take
    // the closed form play the same gains. (The mixer scales both by 2^-31, which changes no
    // bit.)
    const float inverse255 = 1.0f / 255.0f;
    int gainBit = 0;
    double largestGain = 0;
    for (int32_t v = 1; v <= LOUDEST; ++v) {
        const double g = double(float(v) * (1.0f / 256.0f) * inverse255);
        gainBit = std::min(gainBit, lowestBitExponent(g));
        largestGain = std::max(largestGain, g);
    }
    int32_t lastLength = -1;
    int lengths = 0;
    for (int32_t rate = 8000; rate <= 96000; ++rate) {
        const int32_t length = rate * 128 / 44100;
        if (length == lastLength) continue;
        lastLength = length;
        ++lengths;
        const double reciprocal = double(1.0f / float(length));
        for (int32_t dl = -LOUDEST; dl <= LOUDEST; ++dl) {
            if (dl == 0) continue;
            const double d = double(float(dl * (1.0 / 256.0) * double(inverse255) * reciprocal));
            const int bit = std::min(gainBit, lowestBitExponent(d));
            const double largest = largestGain + length * std::fabs(d);
            ASSERT_LT(largest, std::ldexp(1.0, bit + 53)) << "length " << length << ", dl " << dl;
        }
    }
    EXPECT_EQ(lengths, 278 - 23 + 1);

    // And frame by frame for a spread of starts, every step and three lengths.
    for (int32_t length : {23, 128, 278}) {
        const double reciprocal = double(1.0f / float(length));
        for (int32_t dl = -LOUDEST; dl <= LOUDEST; dl += 257) {
            const double d =
                dl == 0 ? 0.0 : double(float(dl * (1.0 / 256.0) * double(inverse255) * reciprocal));
            for (int32_t v = 0; v <= LOUDEST; v += 257)
                ASSERT_TRUE(runningSumIsClosedForm(v, d, length))
                    << length << " " << dl << " " << v;
        }
    }
}

TEST(MixerPaths, GlidingRampsKeepTheRunningSumExact) {
    // A gain that glides moves over a whole tick, up to 240,000 frames (1 BPM at 96,000 Hz),
    // by steps far smaller than a short ramp's. Those steps are held to whole multiples of
    // 2^-50, the gains are multiples of 2^-40 and every partial sum stays below 2 in
    // magnitude: below 2^53 of those units, so every sum is exact and the closed form of the
    // vector kernels plays the running sum's gains.
    const float inverse255 = 1.0f / 255.0f;
    auto stepOf = [&](int32_t dl, int32_t length) {
        const double exact = dl * (1.0 / 256.0) * double(inverse255) * (1.0 / length);
        const float step = float(exact);
        if (std::fabs(step) >= 0x1p-26f) return double(step);
        return double(float(std::ldexp(std::nearbyint(std::ldexp(exact, 50)), -50)));
    };
    for (int32_t length : {432, 882, 3445, 110250, 240000}) {
        for (int32_t dl = -LOUDEST; dl <= LOUDEST; dl += 7) {
            if (dl == 0) continue;
            const double d = stepOf(dl, length);
            ASSERT_GE(lowestBitExponent(d), -50) << length << " " << dl;
            ASSERT_LT(std::fabs(d) * length, 2 * 1.41) << length << " " << dl;
        }
    }
    for (int32_t v = 1; v <= LOUDEST; ++v)
        ASSERT_GE(lowestBitExponent(double(float(v) * (1.0f / 256.0f) * inverse255)), -40);
    // And frame by frame over two ticks' lengths.
    for (int32_t length : {882, 3445}) {
        for (int32_t dl : {-LOUDEST, -65280, -300, -1, 1, 7, 256, 40000}) {
            const double d = stepOf(dl, length);
            for (int32_t v : {0, 1, 255, 65280, LOUDEST})
                ASSERT_TRUE(runningSumIsClosedForm(v, d, length))
                    << length << " " << dl << " " << v;
        }
    }
}

TEST(MixerPaths, VectorClippingGivesTheBaselineBytes) {
    KernelChoice restore;
    const std::vector<WideKernels> kernelSets = availableWideKernels();
    if (kernelSets.empty()) GTEST_SKIP() << "no vector kernels in this build or on this processor";
    std::mt19937 random(5);
    std::vector<float> values = {std::nanf(""), -std::nanf(""), INFINITY,  -INFINITY, 0.5f,
                                 1.5f,          2.5f,           -0.5f,     -1.5f,     -2.5f,
                                 32766.5f,      32767.5f,       -32768.5f, -32767.5f, 32767.0f,
                                 -32768.0f,     4194303.5f,     -0.0f,     0.0f};
    std::uniform_real_distribution<float> wide(-70000.0f, 70000.0f);
    std::uniform_int_distribution<int> near(-33000, 33000);
    while (values.size() < 4096) {
        values.push_back(wide(random));
        values.push_back(float(near(random)) + 0.5f);
    }
    std::shuffle(values.begin() + 19, values.end(), random);
    for (int32_t frames : {1, 7, 8, 9, 16, 17, 24, 33, 1000, 2048}) {
        std::vector<int16_t> baseline(size_t(frames) * 2);
        ASSERT_TRUE(useMixerKernels(MixerKernels::Baseline));
        clipToPcm16(baseline.data(), values.data(), frames);
        for (const WideKernels& kernelSet : kernelSets) {
            std::vector<int16_t> fast(size_t(frames) * 2);
            ASSERT_TRUE(useMixerKernels(kernelSet.kernels));
            clipToPcm16(fast.data(), values.data(), frames);
            EXPECT_TRUE(baseline == fast) << kernelSet.name << ", " << frames << " frames";
        }
    }
}

} // namespace
