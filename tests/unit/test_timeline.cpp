// The timeline's windows: open below, closed above; the end at 144 s.
#include "app/timeline.h"

#include <gtest/gtest.h>

namespace {

unsigned rows(std::initializer_list<int> numbers) {
    unsigned mask = 0;
    for (int n : numbers)
        mask |= 1u << (n - 1);
    return mask;
}

struct Case {
    float time;
    unsigned expected;
};

TEST(Timeline, RowsRunningAtBoundaries) {
    const Case cases[] = {
        {0.0f, 0}, // the first pass may draw nothing
        {0.001f, rows({1})},
        {12.6f, rows({1})}, // closed above, open below
        {12.601f, rows({2})},
        {25.5f, rows({2})},
        {25.6f, rows({3})},
        {51.0f, rows({3})},
        {51.01f, rows({4})},
        {76.7f, rows({4})},
        {76.71f, rows({5})},
        {102.7f, rows({5})},
        {102.8f, rows({6})},
        {128.0f, rows({6})},
        {128.1f, rows({7})},
        {140.0f, rows({7})},
        {140.01f, rows({7, 8})},
        {143.0f, rows({7, 8})}, // not yet the fade
        {143.01f, rows({9})},
        {144.0f, rows({9})},
        {144.01f, 0}, // past the end nothing draws
        {1000.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsRunningAt(c.time), c.expected) << "at " << c.time << " s";
}

TEST(Timeline, WindowsFollowOneAnother) {
    // Rows 1 to 7 tile 0 to 143 without gaps; row 8 lies inside row 7; row 9 ends the show.
    for (int r = 1; r < 7; ++r)
        EXPECT_EQ(timeline[r].lower, timeline[r - 1].upper);
    EXPECT_EQ(timeline[0].lower, 0.0f);
    EXPECT_EQ(timeline[7].lower, 140.0f);
    EXPECT_EQ(timeline[7].upper, timeline[6].upper);
    EXPECT_EQ(timeline[8].lower, timeline[6].upper);
    EXPECT_EQ(timeline[8].upper, SHOW_END);
}

} // namespace
