// The show's music: the embedded module handed to the data source, and freeSong's stop before
// the release.
#include "app/show_music.h"
#include "music/module_source.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/resources.h"
#include "tests/music/support/xm_builder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

TEST(ShowMusic, MemoryOpenGivesTheEmbeddedModuleWhateverTheName) {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    const bool present = platform::findResource(MODULE_RESOURCE_ID, &data, &size);

    installShowModule();
    EXPECT_EQ(fileCallbacks.open, &memoryOpen);
    auto* a = static_cast<MemoryFile*>(memoryOpen("IDR_DATA4"));
    auto* b = static_cast<MemoryFile*>(memoryOpen("anything else"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->cursor, 0);
    EXPECT_EQ(a->size, b->size);
    EXPECT_EQ(a->bytes, b->bytes);
    if (present) {
        EXPECT_EQ(a->bytes, data);
        EXPECT_EQ(a->size, static_cast<int32_t>(size));
    } else {
        // A missing resource still opens, as an empty file: every read returns 0 bytes.
        EXPECT_EQ(a->size, 0);
        uint8_t buffer[4] = {9, 9, 9, 9};
        EXPECT_EQ(memoryRead(buffer, 4, a), 0);
        EXPECT_EQ(buffer[0], 9);
    }
    memoryClose(a);
    memoryClose(b);
}

TEST(ShowMusic, TheEmbeddedModuleLoadsOrIsRefusedAsNotAModule) {
    installShowModule();
    Song* song = loadSong("IDR_DATA4", nullptr);
    if (song) {
        // The embedded module exists in this build: it loads within the player's limits.
        EXPECT_EQ(xmb::songFaults(song), "");
        EXPECT_TRUE(freeSong(song));
    } else {
        EXPECT_STREQ(lastLoadError(), "wrong signature");
    }
}

TEST(ShowMusic, FreeSongOfNullIsFalse) {
    EXPECT_FALSE(freeSong(nullptr));
}

TEST(ShowMusic, FreeSongStopsPlaybackAndARefusedLoadLeavesItAlone) {
    ASSERT_TRUE(setOutputRate(44100));
    std::vector<int16_t> values;
    for (int i = 0; i < 64; ++i)
        values.push_back(static_cast<int16_t>((i + 1) * 300));
    xmb::ModuleSpec m;
    m.instruments = {xmb::instrument(xmb::sample(values, xmb::LOOP_FWD, 0, 64))};
    Song* song = xmb::load(m);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(startPlayback(song));
    EXPECT_EQ(soundOutput.currentSong, song);

    // A module that is refused was never played: loading it stops nothing.
    xmb::ModuleSpec broken;
    broken.rawChannels = 40;
    EXPECT_EQ(xmb::load(broken), nullptr);
    EXPECT_EQ(soundOutput.currentSong, song);

    EXPECT_TRUE(freeSong(song));
    EXPECT_EQ(soundOutput.currentSong, nullptr);
    EXPECT_EQ(soundOutput.mixBuffer, nullptr);
}

} // namespace
