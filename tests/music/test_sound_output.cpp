// Sound output: sizes, tick length, the pre-fill, block mixing, the refill rule, the mixing
// thread against a fake device whose play position the test moves, and the stop handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/show_music.h"
#include "music/audio_device.h"
#include "music/channel.h"
#include "music/module_source.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "tests/music/support/held_sample.h"

namespace {

// ---- a fake device: counts its calls; the test sets the bytes it has played ----------------

struct FakeDevice {
    int opens = 0, plays = 0, resets = 0, closes = 0;
    int32_t rate = 0;
    const int16_t* ring = nullptr;
    int32_t ringFrames = 0;
    bool refuseOpen = false;
    std::atomic<uint64_t> bytesPlayed{0};
    std::atomic<bool> readable{true};
    std::atomic<uint64_t> positionCalls{0};
};
FakeDevice fake;

void* fakeOpen(int32_t rate, AudioRefill) {
    if (fake.refuseOpen) return nullptr;
    ++fake.opens;
    fake.rate = rate;
    return &fake;
}
void fakePlay(void*, const int16_t* ring, int32_t frames) {
    ++fake.plays;
    fake.ring = ring;
    fake.ringFrames = frames;
    fake.bytesPlayed = 0;
}
bool fakePosition(void*, uint64_t* bytes) {
    const bool readable = fake.readable;
    *bytes = fake.bytesPlayed;
    ++fake.positionCalls; // after the read: see waitForPolls
    return readable;
}
void fakeReset(void*) {
    ++fake.resets;
}
void fakeClose(void*) {
    ++fake.closes;
}

void installFakeDevice() {
    AudioDevice d{};
    d.open = fakeOpen;
    d.play = fakePlay;
    d.position = fakePosition;
    d.reset = fakeReset;
    d.close = fakeClose;
    setAudioDevice(d);
}

// Returns once the mixing thread has read the current position and finished the refill that
// followed: the call counted after the one running when the test looked may still have read
// the old position, the one after it cannot. Bounded, so a stuck thread fails the test.
bool waitForPolls() {
    const uint64_t seen = fake.positionCalls;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fake.positionCalls < seen + 3) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- a song without patterns: its tick function plays a scripted part ----------------------

std::vector<int16_t> counting(int count) {
    std::vector<int16_t> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = int16_t(i % 30000);
    return v;
}

std::vector<int16_t> wave() {
    std::vector<int16_t> v(97);
    for (int i = 0; i < 97; ++i)
        v[i] = int16_t(20000 * std::sin(i * 0.37) + 3000 * std::cos(i));
    return v;
}

HeldSample longRamp(counting(100000), LOOP_NONE);
HeldSample tone(wave());

struct Script {
    int ticks = 0;
    std::vector<int32_t> positionAtTick; // voice 0's position when each tick began
    int bpmChangeAtTick = -1;
    int32_t newBpm = 0;
};
Script script;

// Tick 0 starts voice 0 on a counting sample at step 1.0 and full gain, so its position
// counts the frames mixed since; later ticks only record it.
void countingTick(Song* song) {
    const int t = script.ticks++;
    script.positionAtTick.push_back(voices[0].sample ? voices[0].position : -1);
    if (t == 0) {
        Voice& v = voices[0];
        v.sample = &longRamp.sample;
        v.leftVolume = v.rightVolume = v.rampTargetLeft = v.rampTargetRight = 255 * 256;
        v.rampLeft = v.rampRight = 255 * 256;
        v.speedInteger = 1;
    }
    if (t == script.bpmChangeAtTick) setBpm(song, script.newBpm);
}

// Every tick retriggers one of three voices at a new pitch and gains: busy, varied output.
void busyTick(Song*) {
    const int t = script.ticks++;
    Voice& v = voices[t % 3];
    v.sample = &tone.sample;
    v.position = t % 50;
    v.positionFraction = 0;
    v.direction = DIRECTION_FORWARD;
    v.rampLeft = v.rampRight = v.rampCount = 0;
    v.leftVolume = (t * 37) % 256 * 256;
    v.rightVolume = (t * 91) % 65281;
    v.speedInteger = t % 2;
    v.speedFraction = 0x40000000u + uint32_t(t) * 12345u;
}

Song makeSong(TickFunction tick) {
    Song song{};
    song.channelCount = 4;
    song.defaultSpeed = 6;
    song.defaultBpm = 125;
    song.defaultGlobalVolume = 64;
    song.tickFunction = tick;
    return song;
}

class SoundOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        closeOutput();
        fake.opens = fake.plays = fake.resets = fake.closes = 0;
        fake.rate = 0;
        fake.refuseOpen = false;
        fake.readable = true;
        fake.bytesPlayed = 0;
        installFakeDevice();
        setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
        script = Script{};
    }
    void TearDown() override {
        closeOutput();
        setAudioDevice(AudioDevice{});
    }
};

// ---- sizes and tick length ----------------------------------------------------------------

TEST_F(SoundOutputTest, SizesFollowTheRate) {
    struct Case {
        int32_t rate, blockFrames, bufferFrames, rampLength;
    } cases[] = {
        {44100, 884, 3536, 128}, {22050, 444, 1776, 64},   {48000, 960, 3840, 139},
        {8000, 160, 640, 23},    {96000, 1920, 7680, 278}, {11025, 220, 880, 32},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(initOutput(c.rate)) << c.rate;
        EXPECT_EQ(fake.rate, c.rate);
        EXPECT_EQ(soundOutput.sampleRate, c.rate);
        EXPECT_EQ(soundOutput.blockFrames, c.blockFrames) << c.rate;
        EXPECT_EQ(soundOutput.bufferFrames, c.bufferFrames) << c.rate;
        EXPECT_EQ(soundOutput.bufferFrames / soundOutput.blockFrames, 4);
        EXPECT_EQ(soundOutput.rampLength, c.rampLength) << c.rate;
        EXPECT_EQ(soundOutput.rampReciprocal, 1.0f / float(c.rampLength));
    }
    ASSERT_TRUE(initOutput(44100));
    EXPECT_EQ(soundOutput.rampReciprocal, 0.0078125f);
    Song song = makeSong(busyTick);
    ASSERT_TRUE(playSong(&song));
    EXPECT_EQ(soundOutput.header.bufferLength, 14144u);
    EXPECT_EQ(fake.ringFrames, 3536);
    EXPECT_EQ(fake.ring, soundOutput.pcmBuffer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(soundOutput.mixBuffer) % 16, 0u);
    stopSong(&song);
}

TEST_F(SoundOutputTest, InitOutputRefusesWithoutFileOperationsDeviceOrUsableRate) {
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, nullptr, memoryTell);
    EXPECT_FALSE(initOutput(44100));
    EXPECT_EQ(fake.opens, 0);

    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    EXPECT_FALSE(initOutput(7999));
    EXPECT_FALSE(initOutput(96001));
    EXPECT_FALSE(initOutput(0));
    EXPECT_EQ(fake.opens, 0);

    fake.refuseOpen = true;
    EXPECT_FALSE(initOutput(44100));
    fake.refuseOpen = false;

    AudioDevice partial{};
    partial.open = fakeOpen;
    setAudioDevice(partial); // a partial device is never installed
    EXPECT_EQ(audioDevice.open, nullptr);
    EXPECT_FALSE(initOutput(44100));
    EXPECT_EQ(fake.opens, 0);

    installFakeDevice();
    voices[9].position = 77;
    voices[9].direction = 0;
    EXPECT_TRUE(initOutput(44100));
    EXPECT_EQ(fake.opens, 1);
    for (const Voice& v : voices) {
        ASSERT_EQ(v.position, 0);
        ASSERT_EQ(v.direction, DIRECTION_FORWARD);
        ASSERT_EQ(v.sample, nullptr);
    }
}

TEST_F(SoundOutputTest, TickLengthFromBpm) {
    ASSERT_TRUE(initOutput(44100));
    Song song{};
    song.mixFormat = outputFormat(); // as a play hands it to its song
    const struct {
        int32_t bpm, frames;
    } cases[] = {{125, 882}, {32, 3445}, {255, 432}, {1, 110250}, {0, 110250}, {-7, 110250}};
    for (const auto& c : cases) {
        setBpm(&song, c.bpm);
        EXPECT_EQ(song.samplesPerTick, c.frames) << c.bpm;
        EXPECT_EQ(song.bpm, c.bpm);
    }
    // A tick never lasts less than a frame, however fast the tempo.
    ASSERT_TRUE(initOutput(8000));
    song.mixFormat = outputFormat();
    setBpm(&song, 32767);
    EXPECT_EQ(song.samplesPerTick, 1);
}

TEST_F(SoundOutputTest, TickLengthIsFloorOfFiveHalvesOfTheRateOverBpm) {
    Song song{};
    for (int32_t rate = MIN_OUTPUT_RATE; rate <= MAX_OUTPUT_RATE; rate += 7) {
        song.mixFormat.sampleRate = rate;
        for (int32_t bpm = 1; bpm <= 255; ++bpm) {
            setBpm(&song, bpm);
            ASSERT_EQ(song.samplesPerTick, rate * 5 / (2 * bpm)) << rate << " Hz " << bpm;
        }
    }
}

// ---- playSong, the pre-fill and mixBlock ------------------------------------------------------

TEST_F(SoundOutputTest, NullSongOrNoDeviceDoesNothing) {
    EXPECT_FALSE(playSong(nullptr));
    EXPECT_FALSE(stopSong(nullptr));
    Song song = makeSong(countingTick);
    EXPECT_FALSE(playSong(&song)); // no initOutput yet
    EXPECT_EQ(script.ticks, 0);
    ASSERT_TRUE(initOutput(44100));
    EXPECT_FALSE(playSong(nullptr));
    EXPECT_EQ(fake.plays, 0);
    EXPECT_EQ(soundOutput.currentSong, nullptr);
    EXPECT_FALSE(soundOutput.thread.joinable());
}

TEST_F(SoundOutputTest, PreFillRunsTheFirstTickBeforeAnyFrameAndMixesEveryBlockOnce) {
    ASSERT_TRUE(initOutput(44100));
    Song song = makeSong(countingTick);
    song.row = 5;
    song.order = 2;
    song.tick = 3;
    song.speed = 1;
    song.globalVolume = 3;
    song.nextRow = 9;
    song.samplesLeftInTick = 17;
    ASSERT_TRUE(playSong(&song)); // the device stays at position 0: the thread mixes nothing

    EXPECT_EQ(song.row, 0);
    EXPECT_EQ(song.order, 0);
    EXPECT_EQ(song.tick, 0);
    EXPECT_EQ(song.speed, 6);
    EXPECT_EQ(song.globalVolume, 64);
    EXPECT_EQ(song.nextRow, -1);
    EXPECT_EQ(song.nextOrder, -1);
    EXPECT_EQ(song.bpm, 125);
    EXPECT_EQ(song.samplesPerTick, 882);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(channels[i].voice, &voices[i]);
        EXPECT_EQ(channels[i].voiceIndex, i);
    }

    // Ticks fall at frames 0, 882, 1764, 2646 and 3528 of the 3,536 pre-filled ones: the
    // first block is mixed as 882 + 2 frames and leaves 880 for the second.
    const std::vector<int32_t> expected = {-1, 882, 1764, 2646, 3528};
    EXPECT_EQ(script.positionAtTick, expected);
    EXPECT_EQ(song.samplesLeftInTick, 882 - 8);
    EXPECT_EQ(soundOutput.fillPosition, 0);
    EXPECT_EQ(soundOutput.currentSong, &song);
    EXPECT_EQ(fake.plays, 1);
    EXPECT_TRUE(soundOutput.thread.joinable());
    // Every frame of the ring holds the frame mixed for it, left and right.
    for (int k = 0; k < 3536; ++k) {
        ASSERT_EQ(soundOutput.pcmBuffer[2 * k], k) << k;
        ASSERT_EQ(soundOutput.pcmBuffer[2 * k + 1], k) << k;
    }
    EXPECT_TRUE(stopSong(&song));
}

TEST_F(SoundOutputTest, TempoChangeAppliesToTheTickThatMadeIt) {
    ASSERT_TRUE(setOutputRate(44100));
    Song song = makeSong(countingTick);
    script.bpmChangeAtTick = 2;
    script.newBpm = 32;
    ASSERT_TRUE(startPlayback(&song));
    std::vector<int16_t> block(2 * 884);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(renderBlock(block.data()), 884);
    // Ticks at 0, 882, 1764, then 1764 + 3445.
    ASSERT_GE(script.positionAtTick.size(), 4u);
    EXPECT_EQ(script.positionAtTick[3], 1764 + 3445);
    EXPECT_EQ(song.samplesPerTick, 3445);
    stopSong(&song);
}

TEST_F(SoundOutputTest, OfflineBlocksAreTheRingInPlayingOrder) {
    ASSERT_TRUE(setOutputRate(44100));
    Song song = makeSong(countingTick);
    ASSERT_TRUE(startPlayback(&song));
    std::vector<int16_t> block(2 * 884);
    for (int b = 0; b < 30; ++b) {
        ASSERT_EQ(renderBlock(block.data()), 884);
        for (int k = 0; k < 884; ++k)
            ASSERT_EQ(block[2 * k], (b * 884 + k) % 30000) << b;
    }
    stopSong(&song);
    EXPECT_EQ(renderBlock(block.data()), 0); // nothing plays
}

// ---- the refill rule --------------------------------------------------------------------------

TEST_F(SoundOutputTest, RefillNeverTouchesTheBlockBeingPlayed) {
    struct Case {
        int32_t fill, play;
        std::vector<int> mixed;
    } cases[] = {
        {0, 0, {}},        {1, 0, {1, 2, 3}}, {2, 0, {2, 3}}, {3, 0, {3}}, {0, 1, {0}}, {1, 1, {}},
        {2, 1, {2, 3, 0}}, {3, 1, {3, 0}},    {0, 2, {0, 1}}, {1, 2, {1}}, {2, 2, {}},  {3, 2, {}},
        {0, 3, {0, 1, 2}}, {1, 3, {1, 2}},    {2, 3, {2}},    {3, 3, {}},
    };
    ASSERT_TRUE(setOutputRate(44100));
    Song song = makeSong(nullptr); // silence: every mixed block becomes zeros
    ASSERT_TRUE(startPlayback(&song));
    const int32_t blockBytes = 884 * 4;
    for (const Case& c : cases) {
        for (const uint64_t loops : {uint64_t(0), uint64_t(5), uint64_t(1) << 40}) {
            for (int k = 0; k < 2 * 3536; ++k)
                soundOutput.pcmBuffer[k] = 1234;
            soundOutput.fillPosition = c.fill;
            // Anywhere inside the block: its first byte, its middle, its last frame.
            const uint64_t within[] = {0, uint64_t(blockBytes / 2), uint64_t(blockBytes - 4)};
            const uint64_t bytes =
                loops * 3536 * 4 + uint64_t(c.play) * blockBytes + within[(c.fill + c.play) % 3];
            EXPECT_EQ(refillRing(bytes), int32_t(c.mixed.size()));
            for (int b = 0; b < 4; ++b) {
                const bool wasMixed = std::find(c.mixed.begin(), c.mixed.end(), b) != c.mixed.end();
                EXPECT_EQ(soundOutput.pcmBuffer[b * 884 * 2 + 5], wasMixed ? 0 : 1234)
                    << "fill " << c.fill << " play " << c.play << " block " << b;
            }
            EXPECT_EQ(soundOutput.fillPosition, (c.fill + int32_t(c.mixed.size())) % 4);
        }
    }
    stopSong(&song);
}

TEST_F(SoundOutputTest,
       MixingThreadRefillsEachBlockOnceTheDeviceHasLeftItAndPlaysTheOfflineStream) {
    ASSERT_TRUE(initOutput(44100));
    Song song = makeSong(busyTick);
    ASSERT_TRUE(playSong(&song));
    const int32_t blockFrames = soundOutput.blockFrames;
    const int blocks = 24;

    // The device plays block b (b mod 4 of the ring), then moves on: the thread must refill
    // exactly the block just left, and nothing else, before the device gets back to it.
    std::vector<int16_t> played;
    ASSERT_TRUE(waitForPolls());
    EXPECT_EQ(soundOutput.fillPosition, 0);
    for (int b = 0; b < blocks; ++b) {
        const int16_t* block = soundOutput.pcmBuffer + size_t(b % 4) * blockFrames * 2;
        const int16_t* following = soundOutput.pcmBuffer + size_t((b + 1) % 4) * blockFrames * 2;
        const std::vector<int16_t> next(following, following + blockFrames * 2);
        played.insert(played.end(), block, block + blockFrames * 2);
        fake.bytesPlayed = uint64_t(b + 1) * blockFrames * 4 + 8; // a little way into b + 1
        ASSERT_TRUE(waitForPolls());
        EXPECT_EQ(soundOutput.fillPosition, (b + 1) % 4) << "after block " << b;
        // The block now being played was not rewritten.
        EXPECT_TRUE(std::equal(next.begin(), next.end(), following)) << "block " << b + 1;
    }
    ASSERT_TRUE(stopSong(&song));
    EXPECT_EQ(soundOutput.threadEnded, 1);

    // The same song offline, through the same blocks.
    script = Script{};
    ASSERT_TRUE(setOutputRate(44100));
    ASSERT_TRUE(startPlayback(&song));
    std::vector<int16_t> offline(played.size());
    for (int b = 0; b < blocks; ++b)
        ASSERT_EQ(renderBlock(offline.data() + size_t(b) * blockFrames * 2), blockFrames);
    stopSong(&song);
    EXPECT_EQ(played, offline);
    bool sounding = false;
    for (int16_t v : played)
        sounding = sounding || v != 0;
    EXPECT_TRUE(sounding);
}

TEST_F(SoundOutputTest, UnreadablePositionMixesNothing) {
    ASSERT_TRUE(initOutput(44100));
    Song song = makeSong(busyTick);
    fake.readable = false;
    ASSERT_TRUE(playSong(&song));
    const int ticks = script.ticks;
    fake.bytesPlayed = 2 * 884 * 4;
    ASSERT_TRUE(waitForPolls());
    EXPECT_EQ(script.ticks, ticks); // reading script.ticks is ordered by the poll counter
    fake.readable = true;
    ASSERT_TRUE(waitForPolls());
    EXPECT_GT(script.ticks, ticks);
    stopSong(&song);
}

// ---- stopping ---------------------------------------------------------------------------------

TEST_F(SoundOutputTest, StopWaitsForTheThreadAndLeavesTheDeviceLoopingUntilClose) {
    ASSERT_TRUE(initOutput(44100));
    Song song = makeSong(busyTick);
    ASSERT_TRUE(playSong(&song));
    fake.bytesPlayed = 884 * 4;
    ASSERT_TRUE(waitForPolls());
    EXPECT_EQ(soundOutput.threadEnded, 0);

    EXPECT_TRUE(stopSong(&song));
    EXPECT_EQ(soundOutput.threadEnded, 1);
    EXPECT_EQ(soundOutput.busy, 0);
    EXPECT_FALSE(soundOutput.thread.joinable());
    EXPECT_EQ(soundOutput.currentSong, nullptr);
    EXPECT_EQ(soundOutput.mixBuffer, nullptr);
    EXPECT_EQ(soundOutput.header.flags & RING_PREPARED, 0u);
    EXPECT_NE(soundOutput.pcmBuffer, nullptr); // still being played
    EXPECT_EQ(fake.resets, 0);
    EXPECT_EQ(fake.closes, 0);

    // Stopping again is harmless; any non-null song stops whatever plays.
    Song other = makeSong(busyTick);
    EXPECT_TRUE(stopSong(&other));

    closeOutput();
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(soundOutput.pcmBuffer, nullptr);
    closeOutput();
    EXPECT_EQ(fake.closes, 1);
    EXPECT_FALSE(playSong(&song)); // closed: no device
}

TEST_F(SoundOutputTest, StopRightAfterPlayEndsTheThreadEvenBeforeItRan) {
    ASSERT_TRUE(initOutput(44100));
    Song song = makeSong(busyTick);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(playSong(&song));
        ASSERT_TRUE(stopSong(&song));
        EXPECT_EQ(soundOutput.threadEnded, 1);
        EXPECT_FALSE(soundOutput.thread.joinable());
    }
}

// exit() called with the mixing thread running (a library's answer to a broken display
// connection is one) ends the process with its own code, the thread stopped by the output's
// static destructor rather than std::terminate aborting it.
TEST_F(SoundOutputTest, AnExitWhileTheThreadRunsEndsWithItsOwnCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            initOutput(44100);
            static Song song = makeSong(busyTick);
            playSong(&song);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(SoundOutputTest, PlayingAgainResetsTheDeviceBeforeTheOldRingGoes) {
    ASSERT_TRUE(initOutput(44100));
    Song song = makeSong(busyTick);
    ASSERT_TRUE(playSong(&song));
    EXPECT_EQ(fake.resets, 0);
    ASSERT_TRUE(playSong(&song));
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(fake.plays, 2);
    EXPECT_EQ(fake.ring, soundOutput.pcmBuffer);
    fake.bytesPlayed = 884 * 4;
    ASSERT_TRUE(waitForPolls());
    EXPECT_EQ(soundOutput.fillPosition, 1);
    // Closing while the song plays stops the thread before the ring is released.
    closeOutput();
    EXPECT_FALSE(soundOutput.thread.joinable());
    EXPECT_EQ(soundOutput.currentSong, nullptr);
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(SoundOutputTest, LoadMusicInstallsTheEmbeddedModuleAndOpensAt44100) {
    closeOutput();
    loadMusic(MODULE_RESOURCE_NAME);
    EXPECT_EQ(fileCallbacks.open, &memoryOpen);
    EXPECT_EQ(fileCallbacks.read, &memoryRead);
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(fake.rate, 44100);
    EXPECT_EQ(soundOutput.blockFrames, 884);
    // Whether the program embeds a module yet is not this test's business; if it does, it
    // plays.
    if (loadedSong != nullptr) {
        EXPECT_TRUE(playSong(loadedSong));
        EXPECT_TRUE(freeSong(loadedSong));
        loadedSong = nullptr;
    }
}

} // namespace
