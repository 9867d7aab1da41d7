// Song position: the order position and row of the song, the row step, the requests of jumps,
// breaks, loops and pattern delays, the song's restart and the tempo.
#include "music/song_position.h"

#include <cstdint>

RowPosition rowInPlay;

std::int32_t channelsInPlay(const Song* song) {
    std::int32_t count = song->channelCount;
    if (count < 0) count = 0;
    if (count > MAX_CHANNELS) count = MAX_CHANNELS;
    return count;
}

const Pattern* patternAt(const Song* song, std::int32_t order) {
    if (order < 0 || order >= MAX_ORDERS || song->patterns == nullptr) return nullptr;
    const std::int32_t index = song->orderTable[order];
    if (index >= song->patternCount) return nullptr;
    return &song->patterns[index];
}

std::int32_t patternRows(const Song* song, std::int32_t order) {
    const Pattern* pattern = patternAt(song, order);
    return pattern ? pattern->rows : 0;
}

const Cell* rowCells(const Song* song, std::int32_t order, std::int32_t row) {
    const Pattern* pattern = patternAt(song, order);
    if (pattern == nullptr || pattern->data == nullptr || row < 0 || row >= pattern->rows) {
        return nullptr;
    }
    return pattern->data + std::int64_t(row) * song->channelCount;
}

void enterDueRow(Song* song) {
    if (song->nextOrder >= 0) song->order = song->nextOrder;
    if (song->nextRow >= 0) song->row = song->nextRow;
    // A break or a loop may name a row that this pattern lacks (breaks reach row 63 in
    // patterns of any length, a loop row may come from a longer pattern): play row 0.
    if (song->row < 0 || song->row >= patternRows(song, song->order)) song->row = 0;
}

namespace {

// The song has been played through at the first row it comes to again (the restart after the
// last order position, a jump or a break back into what was played). The rows a pattern loop
// goes back over play again as part of the song: the loop forgets that they were played.
void notePlayedRow(Song* song) {
    if (song->restartFrame >= 0 || song->order < 0 || song->order >= MAX_ORDERS || song->row < 0 ||
        song->row >= MAX_PATTERN_ROWS) {
        return;
    }
    const std::int32_t at = song->order * MAX_PATTERN_ROWS;
    auto played = [&](std::int32_t row) -> bool {
        return (song->playedRows[(at + row) >> 3] >> ((at + row) & 7)) & 1;
    };
    auto mark = [&](std::int32_t row, bool on) {
        const std::uint8_t bit = std::uint8_t(1u << ((at + row) & 7));
        std::uint8_t& byte = song->playedRows[(at + row) >> 3];
        byte = on ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
    };
    if (played(song->row)) {
        song->restartFrame = song->framesPlayed;
        return;
    }
    mark(song->row, true);
    if (song->nextOrder < 0 && song->nextRow >= 0 && song->nextRow <= song->row) {
        for (std::int32_t r = song->nextRow; r <= song->row; ++r)
            mark(r, false);
    }
}

} // namespace

void planNextRow(Song* song) {
    std::int32_t row = song->row + 1;
    if (song->loopJump) {
        song->loopJump = 0;
        row = song->breakRow;
    }
    std::int32_t order = -1;
    if (row >= patternRows(song, song->order) || song->nextOrder >= 0) {
        order = song->nextOrder >= 0 ? song->nextOrder : song->order + 1;
        if (order >= song->songLength) order = song->restartPosition;
        // A restart position past the song's end restarts the song from the top.
        if (order < 0 || order >= song->songLength) order = 0;
        row = song->breakRow;
        song->breakRow = 0;
    }
    song->nextRow = row;
    song->nextOrder = order;
    notePlayedRow(song);
}

void endTick(Song* song) {
    // The tick's whole frames: its length at the tempo (which this tick may have changed) and
    // the fraction the ticks before left over. Carried on, the fractions keep the song as long
    // at every output rate.
    const std::uint64_t due = song->tickLength + song->tickFraction;
    song->samplesPerTick = static_cast<std::int32_t>(due >> 32);
    song->tickFraction = static_cast<std::uint32_t>(due);
    song->framesPlayed += song->samplesPerTick;
    // Speed 0 makes every tick a row tick.
    song->tick += 1;
    if (song->tick >= song->speed + song->extraRowTicks) {
        song->tick = 0;
        song->rowRepeat = song->patternDelay > 0;
        if (song->rowRepeat) song->patternDelay -= 1;
    }
}

void positionJump(Song* song, std::uint8_t order) {
    // Row 0 of that order, or the row a later break in the row names.
    song->nextOrder = order;
    song->breakRow = 0;
}

void patternBreak(Song* song, std::uint8_t param, bool jumped) {
    // The row number is written as two decimal digits.
    song->breakRow = 10 * (param >> 4) + (param & 0x0F);
    if (song->breakRow > 63) song->breakRow = 0;
    if (!jumped) song->nextOrder = song->order + 1;
}

void patternLoop(Song* song, Channel& c, std::uint8_t count) {
    if (count == 0) {
        c.loopRow = song->row;
        return;
    }
    if (c.loopCount == 0) {
        c.loopCount = count;
    } else if (--c.loopCount == 0) {
        return;
    }
    // The row step that follows this row goes to loopRow; a jump or break of the same row
    // names the row of the next pattern in its place, and the loop's row is that of the
    // pattern after this one when it ends without a break.
    song->breakRow = c.loopRow;
    song->loopJump = 1;
}

void delayPattern(Song* song, std::uint8_t rows) {
    // The row plays `rows` times more; the last pattern delay in a row counts.
    song->patternDelay = rows;
}

void addRowTicks(Song* song, std::uint8_t ticks) {
    // The fine delays of all channels of the row add up.
    song->extraRowTicks += ticks;
}

void setBpm(Song* song, std::int32_t bpm) {
    if (song == nullptr) return;
    song->bpm = bpm;
    // 0 BPM would make a tick last for ever: the slowest real tempo stands in for it.
    const std::int64_t beats = bpm < 1 ? 1 : bpm;
    const std::int64_t rate = song->mixFormat.sampleRate < 0 ? 0 : song->mixFormat.sampleRate;
    // 2.5 x rate / bpm frames a tick (a tick is 2.5 / bpm s), in 32.32 fixed point; never
    // less than a frame, however fast the tempo.
    constexpr std::uint64_t ONE_FRAME = std::uint64_t(1) << 32;
    std::uint64_t length = (std::uint64_t(5 * rate) << 32) / std::uint64_t(2 * beats);
    if (length < ONE_FRAME) length = ONE_FRAME;
    song->tickLength = length;
    song->samplesPerTick = static_cast<std::int32_t>((length + song->tickFraction) >> 32);
}
