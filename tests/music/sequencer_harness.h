#pragma once
// Drives the sequencer tick by tick on a module made with the XM builder: loads it through the
// installed file operations, resets the song and the channels as playSong does (without the
// pre-fill, so the first call runs tick 0 of row 0), and calls the song's tick function.
#include "music/playback_reset.h"
#include "music/sequencer.h"
#include "music/sound_output.h"
#include "music/voice.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace harness {

constexpr int32_t RATE = 44100;

// A sample of `length` values of a rising sawtooth, looping forward over all of it.
inline xmb::SampleSpec toneSample(int length = 64) {
    std::vector<int16_t> values(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        values[static_cast<size_t>(i)] = static_cast<int16_t>((i % 128) * 256);
    return xmb::sample(values, xmb::LOOP_FWD, 0, static_cast<uint32_t>(length));
}

// An instrument whose every note plays a looping tone at volume 64, panning 128.
inline xmb::InstrumentSpec toneInstrument() {
    return xmb::instrument(toneSample());
}

// A module of one pattern of these rows (channels separated by '|') and one tone instrument.
inline xmb::ModuleSpec module(int channels, std::initializer_list<const char*> rows,
                              int totalRows = 64, uint16_t speed = 6) {
    xmb::ModuleSpec m;
    m.channels = channels;
    m.speed = speed;
    m.patterns = {xmb::pattern(channels, rows, totalRows)};
    m.instruments = {toneInstrument()};
    return m;
}

// The playSong reset: playback state, channels zeroed and linked to their voices. The channels
// past the song's own are zeroed and linked too, so that no test sees another test's state.
inline void resetPlayback(Song* song) {
    resetSongPlayback(song);
    for (int32_t i = song->channelCount < 0 ? 0 : song->channelCount; i < MAX_CHANNELS; ++i) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
        channels[i].voiceIndex = i;
    }
}

struct TickPlayer {
    Song* song = nullptr;

    explicit TickPlayer(const xmb::ModuleSpec& m, int32_t rate = RATE) {
        setOutputRate(rate);
        song = xmb::load(m);
        if (song != nullptr) resetPlayback(song);
    }
    ~TickPlayer() { releaseSong(song); }
    TickPlayer(const TickPlayer&) = delete;
    TickPlayer& operator=(const TickPlayer&) = delete;

    // One sequencer tick through the tick function the loader installed.
    void tick() { song->tickFunction(song); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            tick();
    }
    // The cell of a row of the loaded song, for tests that step outside the data model.
    Cell& cell(int pattern, int row, int channel) {
        return song->patterns[pattern].data[row * song->channelCount + channel];
    }
};

inline Channel& channel(int i) {
    return channels[i];
}
inline Voice& voice(int i) {
    return voices[i];
}

// The rows that tick 0 processed, as (order, row), for `count` rows of play.
inline std::vector<std::pair<int, int>> rowTrace(TickPlayer& player, int count) {
    std::vector<std::pair<int, int>> rows;
    for (int guard = 0; guard < 100000 && static_cast<int>(rows.size()) < count; ++guard) {
        const bool rowTick = player.song->tick == 0 && !player.song->rowRepeat;
        player.tick();
        if (rowTick) rows.emplace_back(rowInPlay.order, rowInPlay.row);
    }
    return rows;
}

} // namespace harness
