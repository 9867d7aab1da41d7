// The start/stop handshake between the controlling thread and the mixing thread, repeated many
// times against a fake device that plays in (accelerated) real time: every stop returns, and
// nothing the two threads share is touched by both without the handshake ordering it. Run
// again under ThreadSanitizer by test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "app/show_music.h"
#include "music/audio_device.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The device plays four times faster than real time, so the thread has blocks to mix.
std::atomic<int64_t> playStart{0};
std::atomic<int> opened{0};

void* deviceOpen(int32_t, AudioRefill) {
    ++opened;
    return &opened;
}
void devicePlay(void*, const int16_t*, int32_t) {
    playStart = Clock::now().time_since_epoch().count();
}
bool devicePosition(void*, uint64_t* bytes) {
    const int64_t elapsed = Clock::now().time_since_epoch().count() - playStart;
    const int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::duration(elapsed)).count();
    *bytes = micros > 0 ? uint64_t(micros) * 4 * 176400 / 1000000 : 0;
    return true;
}
void deviceReset(void*) {}
void deviceClose(void*) {
    --opened;
}

xmb::ModuleSpec busyModule() {
    xmb::ModuleSpec m;
    m.channels = 4;
    m.speed = 2;
    m.orders = {0, 1};
    m.patterns = {
        xmb::pattern(4,
                     {"C-4 01 .. ... | E-4 01 30 ... | G-4 02 .. 4A4 | C-5 02 .. A0F",
                      "D-4 01 .. F40 | ... .. .. ... | ... .. .. ... | === .. .. ...",
                      "E-4 02 .. 302 | G-4 01 .. 8F0 | C-3 01 .. R12 | ... .. .. ..."},
                     16),
        xmb::pattern(4, {"C-3 02 .. FA0 | C-6 01 20 ... | ... .. .. ... | ... .. .. E92"}, 8),
    };
    std::vector<int16_t> saw(64), square(32);
    for (int i = 0; i < 64; ++i)
        saw[i] = int16_t(i * 1000 - 32000);
    for (int i = 0; i < 32; ++i)
        square[i] = i < 16 ? 12000 : -12000;
    m.instruments = {xmb::instrument(xmb::sample(saw, xmb::LOOP_FWD, 0, 64)),
                     xmb::instrument(xmb::sample(square, xmb::LOOP_PING, 4, 20))};
    return m;
}

class Handshake : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioDevice d{};
        d.open = deviceOpen;
        d.play = devicePlay;
        d.position = devicePosition;
        d.reset = deviceReset;
        d.close = deviceClose;
        setAudioDevice(d);
        // Installs the file operations over the module's bytes, which initOutput asks for.
        xmb::installBytes(xmb::build(busyModule()));
    }
    void TearDown() override {
        closeOutput();
        setAudioDevice(AudioDevice{});
    }
};

TEST_F(Handshake, PlayFreeCloseRepeatedNeverHangs) {
    std::mt19937 random(1234);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(initOutput(44100));
        Song* song = loadSong("busy", nullptr);
        ASSERT_NE(song, nullptr) << lastLoadError();
        ASSERT_TRUE(playSong(song));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        ASSERT_TRUE(freeSong(song));
        EXPECT_EQ(soundOutput.threadEnded, 1);
        EXPECT_EQ(soundOutput.currentSong, nullptr);
        closeOutput();
        EXPECT_EQ(opened, 0);
    }
}

TEST_F(Handshake, StopsAtEveryMomentOfTheThreadsLife) {
    ASSERT_TRUE(initOutput(44100));
    Song* song = loadSong("busy", nullptr);
    ASSERT_NE(song, nullptr) << lastLoadError();
    std::mt19937 random(99);
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(playSong(song));
        // From "before the thread has run at all" to "in the middle of a refill".
        const auto pause = std::chrono::microseconds(random() % 12000);
        if (pause.count() > 500) std::this_thread::sleep_for(pause);
        if (i % 3 == 0) {
            ASSERT_TRUE(playSong(song)); // playing again passes through the stop
        }
        ASSERT_TRUE(stopSong(song));
        EXPECT_EQ(soundOutput.threadEnded, 1);
        EXPECT_EQ(soundOutput.busy, 0);
        EXPECT_FALSE(soundOutput.thread.joinable());
    }
    ASSERT_TRUE(playSong(song));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    closeOutput(); // stops the song still playing before the ring goes
    EXPECT_EQ(soundOutput.currentSong, nullptr);
    EXPECT_TRUE(freeSong(song));
}

} // namespace
