#pragma once
// Test helper: a sample laid out in memory as the loader lays it out, so that the mixer and the
// sound output can be tested on voices without loading a module. SAMPLE_LEAD values come
// before the data (for a loop from 0, the value the loop wraps from), the guard value follows
// the loop (forward: its first value; ping-pong: its last), then zero slack.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "music/song.h"

struct HeldSample {
    std::vector<int16_t> block;
    Sample sample{};

    // loopStart and loopLength in samples; a sample that does not loop is a loop over all of
    // it, as the loader leaves it.
    explicit HeldSample(const std::vector<int16_t>& values, uint8_t loopMode = LOOP_FORWARD,
                        uint32_t loopStart = 0, uint32_t loopLength = UINT32_MAX)
        : block(SAMPLE_LEAD + values.size() + SAMPLE_SLACK, 0) {
        std::copy(values.begin(), values.end(), block.begin() + SAMPLE_LEAD);
        sample.data = block.data() + SAMPLE_LEAD;
        sample.length = uint32_t(values.size());
        sample.loopMode = loopMode;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength == UINT32_MAX ? sample.length - loopStart : loopLength;
        const uint32_t end = sample.loopStart + sample.loopLength;
        if (loopMode == LOOP_FORWARD) {
            sample.data[end] = sample.data[loopStart];
            if (loopStart == 0) sample.data[-1] = sample.data[end - 1];
        } else if (loopMode == LOOP_PINGPONG) {
            sample.data[end] = sample.data[end - 1];
            if (loopStart == 0) sample.data[-1] = sample.data[0];
        }
    }

    // `sample.data` points into `block`: a move keeps the buffer, a copy would not.
    HeldSample(HeldSample&&) = default;
    HeldSample& operator=(HeldSample&&) = default;
    HeldSample(const HeldSample&) = delete;
    HeldSample& operator=(const HeldSample&) = delete;
};
