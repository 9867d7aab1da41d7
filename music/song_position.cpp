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
    // Play leaves the last order position (to the restart position, or wherever a jump or a
    // break there sends it): the song has been played through and starts again here.
    if (song->restartFrame < 0 && song->nextOrder >= 0 && song->order == song->songLength - 1) {
        song->restartFrame = song->framesPlayed;
    }
    if (song->nextOrder >= 0) song->order = song->nextOrder;
    if (song->nextRow >= 0) song->row = song->nextRow;
    // A break or a loop may name a row that this pattern lacks (breaks reach row 63 in
    // patterns of any length, a loop row may come from a longer pattern): play row 0.
    if (song->row < 0 || song->row >= patternRows(song, song->order)) song->row = 0;
}

void planNextRow(Song* song) {
    if (song->nextRow != -1) return; // a jump or a break decided already
    song->nextRow = song->row + 1;
    if (song->nextRow >= patternRows(song, song->order)) {
        song->nextOrder = song->order + 1;
        if (song->nextOrder >= song->songLength) song->nextOrder = song->restartPosition;
        // A restart position past the song's end restarts the song from the top.
        if (song->nextOrder < 0 || song->nextOrder >= song->songLength) {
            song->nextOrder = 0;
        }
        song->nextRow = 0;
    }
}

void endTick(Song* song) {
    song->framesPlayed += song->samplesPerTick;
    // Speed 0 makes every tick a row tick while no pattern delay is pending.
    song->tick += 1;
    if (song->tick >= song->speed + song->patternDelay) {
        song->tick = 0;
        song->patternDelay = 0;
    }
}

void positionJump(Song* song, std::uint8_t order) {
    song->nextRow = 0;
    song->nextOrder = order >= song->songLength ? 0 : order;
}

void patternBreak(Song* song, std::uint8_t param, bool jumped) {
    // The row number is written as two decimal digits.
    song->nextRow = 10 * (param >> 4) + (param & 0x0F);
    if (song->nextRow > 63) song->nextRow = 0;
    if (!jumped) song->nextOrder = song->order + 1;
    if (song->nextOrder >= song->songLength) song->nextOrder = 0;
}

void patternLoop(Song* song, Channel& c, std::uint8_t count) {
    if (count == 0) {
        c.loopRow = song->row;
        return;
    }
    if (c.loopCount == 0) {
        c.loopCount = count;
    } else {
        c.loopCount -= 1;
    }
    // The row step that follows this row goes to loopRow.
    if (c.loopCount != 0) song->row = c.loopRow - 1;
}

void delayPattern(Song* song, std::uint8_t rows) {
    song->patternDelay = rows * song->speed;
}

void setBpm(Song* song, std::int32_t bpm) {
    if (song == nullptr) return;
    song->bpm = bpm;
    // 0 BPM would make a tick last for ever: the slowest real tempo stands in for it.
    const std::int32_t beats = bpm < 1 ? 1 : bpm;
    const double frames = double(1000.0f) / (double(beats) * double(0.4f)) *
                          double(song->mixFormat.sampleRate) * double(0.001f);
    const std::int32_t perTick = std::int32_t(frames);
    song->samplesPerTick = perTick < 1 ? 1 : perTick;
}
