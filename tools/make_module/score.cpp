/*
 * Turns short text notation into tracker cells on one long grid of rows and channels, then cuts
 * that grid into XM patterns and an order list. The helpers reach cells through Score::at, which
 * ends the program on a position outside the grid. Order of calls matters: legato in melody looks
 * back at rows already written, echo copies what the source channel holds at that moment, and
 * cutPatterns takes the cells as they then stand.
 */
#include "score.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace score {

namespace {

// Exits at once, so a mistake in the score ends the tool before a module is encoded. Being
// [[noreturn]] also lets effectNumber end on this call without a return value.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "make_module: %s\n", what.c_str());
    std::exit(1);
}

bool isNote(uint8_t n) {
    return n >= 1 && n <= 96;
}

} // namespace

// The size of cells is computed from rows, so rows must stay declared before cells in the class.
Score::Score(int patterns) : rows(patterns * ROWS_PER_PATTERN), cells(size_t(rows) * CHANNELS) {}

xm::Cell& Score::at(int row, int channel) {
    if (row < 0 || row >= rows || channel < 0 || channel >= CHANNELS)
        fail("row " + std::to_string(row) + " channel " + std::to_string(channel) +
             " outside the score");
    return cells[size_t(row) * CHANNELS + size_t(channel)];
}

const xm::Cell& Score::at(int row, int channel) const {
    return const_cast<Score*>(this)->at(row, channel);
}

uint8_t note(const std::string& name) {
    if (name == "===") return xm::NOTE_KEY_OFF;
    // A letter's position is its semitone, with blanks at the sharps: A sits at 9, so "A-4" gives
    // 4 * 12 + 9 + 1 = 58.
    static const char letters[] = "C D EF G A B";
    if (name.size() != 3) fail("bad note name " + name);
    int semitone = -1;
    for (int i = 0; i < 12; ++i)
        if (letters[i] == name[0] && name[0] != ' ') semitone = i;
    if (semitone < 0) fail("bad note name " + name);
    if (name[1] == '#') {
        ++semitone;
    } else if (name[1] != '-') {
        fail("bad note name " + name);
    }
    if (name[2] < '0' || name[2] > '7') fail("bad octave in " + name);
    return uint8_t((name[2] - '0') * 12 + semitone + 1);
}

// A key-off is no note here and fails, so a melody line has to write it as "---", not "===".
uint8_t transpose(uint8_t n, int semitones) {
    const int moved = int(n) + semitones;
    if (!isNote(n) || moved < 1 || moved > 96) fail("transposed note outside C-0..B-7");
    return uint8_t(moved);
}

uint8_t effectNumber(char letter) {
    if (letter >= '0' && letter <= '9') return uint8_t(letter - '0');
    if (letter >= 'A' && letter <= 'Z') return uint8_t(letter - 'A' + 10);
    fail(std::string("bad effect letter ") + letter);
}

// Leaves effect and param alone, so putEffect may come before or after it; keyOff and steps
// replace the whole cell.
void putNote(Score& s, int row, int channel, uint8_t n, uint8_t instrument, uint8_t volume) {
    xm::Cell& c = s.at(row, channel);
    c.note = n;
    c.instrument = instrument;
    c.volume = volume;
}

void putEffect(Score& s, int row, int channel, char letter, uint8_t param) {
    xm::Cell& c = s.at(row, channel);
    c.effect = effectNumber(letter);
    c.param = param;
}

void putVolume(Score& s, int row, int channel, uint8_t volumeColumn) {
    s.at(row, channel).volume = volumeColumn;
}

void keyOff(Score& s, int row, int channel) {
    xm::Cell& c = s.at(row, channel);
    c = xm::Cell{};
    c.note = xm::NOTE_KEY_OFF;
}

// Looks back from the row before `row`; 0 means silence. The K effect is tested before the note,
// so a cell with both counts as silent. Envelopes are not considered: a note that has died away
// still counts as sounding.
uint8_t soundingNote(const Score& s, int row, int channel) {
    for (int r = row - 1; r >= 0; --r) {
        const xm::Cell& c = s.at(r, channel);
        if (c.note == xm::NOTE_KEY_OFF || c.effect == effectNumber('K')) return 0;
        if (c.note != 0) return c.note;
    }
    return 0;
}

// Each token is an optional prefix, a note, a colon, a length in rows and optional suffixes, as in
// "/E-5:6~". "..." moves on without touching its cells. The result is the row after the last
// token, so phrases can be chained.
int melody(Score& s, const Voice& v, int startRow, const std::string& line) {
    std::istringstream in(line);
    std::string token;
    int row = startRow;
    while (in >> token) {
        const size_t colon = token.find(':');
        if (colon == std::string::npos) fail("melody token without length: " + token);
        std::string head = token.substr(0, colon);
        std::string tail = token.substr(colon + 1);
        size_t digits = 0;
        while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9')
            ++digits;
        if (digits == 0) fail("melody token without length: " + token);
        const int length = std::atoi(tail.substr(0, digits).c_str());
        const std::string suffix = tail.substr(digits);

        char prefix = 0;
        if (!head.empty() && (head[0] == '/' || head[0] == '&' || head[0] == '^')) {
            prefix = head[0];
            head = head.substr(1);
        }
        // In a legato voice a plain note joins the one before it; after a key-off or at the start
        // of the score nothing sounds, so it is struck with its instrument instead.
        if (prefix == 0 && v.legato && head != "---" && head != "..." &&
            soundingNote(s, row, v.channel) != 0) {
            prefix = '&';
        }
        if (head == "---") {
            keyOff(s, row, v.channel);
        } else if (head != "...") {
            const uint8_t n = transpose(note(head), v.transpose);
            xm::Cell& c = s.at(row, v.channel);
            c = xm::Cell{};
            c.note = n;
            const bool accent = suffix.find('!') != std::string::npos;
            // Slides and '&' notes leave the instrument column empty, which is how echo tells them
            // from struck notes. Accent and voice volume reach struck notes only.
            if (prefix == '/') {
                c.effect = effectNumber('3');
                c.param = v.portamento;
            } else if (prefix == '&') {
                c.volume = LEGATO;

            } else {
                c.instrument = v.instrument;
                if (accent) {
                    c.volume = setVolume(v.accentVolume);
                } else if (v.volume >= 0) {
                    c.volume = setVolume(v.volume);
                }
                if (prefix == '^') {
                    c.effect = effectNumber('E');
                    c.param = 0x23; // three fine steps flat ...
                    // With a length of 1 the next row belongs to the following token, so nothing
                    // is written there.
                    if (length > 1) putEffect(s, row + 1, v.channel, 'E', 0x13); // ... and back
                }
            }
            const bool vibrato = suffix.find('~') != std::string::npos;
            const bool fade = suffix.find('>') != std::string::npos;
            const bool stutter = suffix.find('*') != std::string::npos;
            for (int r = 1; r < length; ++r) {
                if (prefix == '^' && r == 1) continue; // the scoop's way back is there
                xm::Cell& held = s.at(row + r, v.channel);
                char effect = 0;
                uint8_t param = 0;
                if (prefix == '/') {
                    // The slide goes on; a fading slide turns into tone portamento with a
                    // volume slide for its last two thirds; vibrato only once it has arrived.
                    if (fade && r >= length / 3) {
                        effect = '5';
                        param = v.fade;
                    } else if (vibrato && r >= 3) {
                        effect = '4';
                        param = r == 3 ? v.vibrato : 0;
                    } else {
                        effect = '3';
                    }
                } else if (vibrato && fade && r >= 2) {
                    // For 12 rows with both suffixes, row 2 starts the vibrato and rows 3 to 11
                    // use effect 6, which continues it while the volume slides.
                    effect = r == 2 ? '4' : '6';
                    param = r == 2 ? v.vibrato : v.fade;
                } else if (vibrato && r >= 2 && v.columnVibrato) {
                    // The volume column takes speed and depth separately: a vibrato of 0x53
                    // becomes 0xA5 on row 2 and 0xB3 from row 3 on.
                    held.volume =
                        uint8_t(r == 2 ? 0xA0 | (v.vibrato >> 4) : 0xB0 | (v.vibrato & 15));
                } else if (vibrato && r >= 2) {
                    effect = '4';
                    param = r == 2 ? v.vibrato : 0;
                } else if (fade && r >= length / 3) {
                    effect = 'A';
                    param = v.fade;
                } else if (stutter) {
                    effect = 'T';
                    param = v.tremor;
                }
                if (effect != 0) {
                    held.effect = effectNumber(effect);
                    held.param = param;
                }
            }
        }
        row += length;
    }
    return row;
}

void steps(Score& s, int channel, int startRow, const std::string& pattern,
           const std::function<xm::Cell(char)>& cellFor) {
    // Blanks take up a row just as dots do, so they cannot serve as mere spacing.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '.' || pattern[i] == ' ') continue;
        s.at(startRow + int(i), channel) = cellFor(pattern[i]);
    }
}

// Echoes that would fall past the last row are dropped, and an empty source cell leaves the target
// cell as it was.
void echo(Score& s, int source, int target, int from, int to, int delay, int volume, uint8_t pan,
          bool pingPong) {
    bool mirrored = false;
    bool scooped = false; // the echo's note started in tune: leave out the scoop's way back
    for (int r = from; r < to && r + delay < s.rows; ++r) {
        const xm::Cell& in = s.at(r, source);
        if (in.empty()) continue;
        xm::Cell out;
        if (isNote(in.note) && in.instrument != 0) {
            scooped = in.effect == effectNumber('E') && (in.param >> 4) == 2;
            out.note = in.note;
            out.instrument = in.instrument;
            int v = volume;
            // A source volume of 44 gives `volume` itself: with volume 20, a note at 22 echoes at
            // 10. With volume 50, a note at 64 would reach 72, hence the cap.
            if (in.volume >= 0x10 && in.volume <= 0x50) v = volume * (in.volume - 0x10) / 44;
            if (v > 64) v = 64;
            if (pingPong) {
                // Pan takes the volume column here, in 16 steps, so the volume moves to effect C.
                // A pan of 64 gives side 4, then 11 for the next struck note; slides and legato
                // notes do not switch sides.
                const int side = mirrored ? 15 - pan / 16 : pan / 16;
                out.volume = setPan(side);
                out.effect = effectNumber('C');
                out.param = uint8_t(v);
                mirrored = !mirrored;
            } else {
                out.volume = setVolume(v);
                out.effect = effectNumber('8');
                out.param = pan;
            }
        } else {
            out = in;
            // An echo keeps its own volume: only slides and the portamento column follow.
            if (out.volume >= 0x10 && out.volume <= 0x50) out.volume = 0;
            // The struck echo has C or 8 in place of the source's fine slide down, so copying the
            // slide back up would leave it sharp.
            const bool scoopBack =
                scooped && out.effect == effectNumber('E') && (out.param >> 4) == 1;
            if (out.effect == effectNumber('C') || out.effect == effectNumber('8') || scoopBack) {
                out.effect = 0;
                out.param = 0;
            }
            scooped = false;
            if (out.empty()) continue;
        }
        s.at(r + delay, target) = out;
    }
}

std::vector<xm::Pattern> cutPatterns(const Score& s, std::vector<uint8_t>& orders) {
    std::vector<xm::Pattern> patterns;
    orders.clear();
    for (int start = 0; start < s.rows; start += ROWS_PER_PATTERN) {
        xm::Pattern p;
        p.rows = ROWS_PER_PATTERN;
        p.cells.assign(s.cells.begin() + ptrdiff_t(start) * CHANNELS,
                       s.cells.begin() + ptrdiff_t(start + ROWS_PER_PATTERN) * CHANNELS);
        // Equal patterns are stored once: A, B, A gives two patterns and orders 0, 1, 0. Without a
        // match, index ends at patterns.size(), the very place the new pattern then takes.
        size_t index = 0;
        while (index < patterns.size() && !(patterns[index].cells == p.cells))
            ++index;
        if (index == patterns.size()) patterns.push_back(std::move(p));
        orders.push_back(uint8_t(index));
    }
    return patterns;
}

} // namespace score
