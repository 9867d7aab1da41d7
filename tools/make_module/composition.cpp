#include "composition.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "instruments.h"
#include "score.h"

namespace {

using namespace score;

constexpr int PATTERN_COUNT = 23; // 147.2 s; the show ends at 144 s, in the silence of the last

// ---- harmony ------------------------------------------------------------------------------

struct Chord {
    uint8_t root;    // bass root, octave 1 or 2
    uint8_t pad[3];  // the three pad voices, channels 4 to 6
    uint8_t arp[4];  // root, third, fifth and a colour tone, for the arpeggios
    uint8_t shimmer; // arpeggio 0xy that spells the triad from the root
};

Chord makeChord(const char* root, const char* p0, const char* p1, const char* p2, const char* a0,
                const char* a1, const char* a2, const char* a3, uint8_t shimmer) {
    return {note(root),
            {note(p0), note(p1), note(p2)},
            {note(a0), note(a1), note(a2), note(a3)},
            shimmer};
}

const Chord& chordNamed(const std::string& name) {
    static const std::map<std::string, Chord> chords = {
        // The intro's colours: the ninth of A minor and of F in the arpeggio, F's major
        // seventh in the pad.
        {"Am9", makeChord("A-1", "A-3", "C-4", "E-4", "A-4", "C-5", "E-5", "B-5", 0x37)},
        {"Fmaj7", makeChord("F-1", "F-3", "C-4", "E-4", "F-4", "A-4", "C-5", "G-5", 0x47)},
        {"Am", makeChord("A-1", "A-3", "C-4", "E-4", "A-4", "C-5", "E-5", "A-5", 0x37)},
        {"F", makeChord("F-1", "A-3", "C-4", "F-4", "F-4", "A-4", "C-5", "F-5", 0x47)},
        {"C", makeChord("C-2", "G-3", "C-4", "E-4", "C-5", "E-5", "G-5", "C-6", 0x47)},
        {"G", makeChord("G-1", "G-3", "B-3", "D-4", "G-4", "B-4", "D-5", "G-5", 0x47)},
        {"Dm", makeChord("D-2", "A-3", "D-4", "F-4", "D-5", "F-5", "A-5", "D-6", 0x37)},
        {"Em", makeChord("E-1", "G-3", "B-3", "E-4", "E-4", "G-4", "B-4", "E-5", 0x37)},
        {"E", makeChord("E-1", "G#3", "B-3", "E-4", "E-4", "G#4", "B-4", "E-5", 0x47)},
        {"A", makeChord("A-1", "A-3", "C#4", "E-4", "A-4", "C#5", "E-5", "A-5", 0x47)},
    };
    const auto found = chords.find(name);
    if (found == chords.end()) {
        std::fprintf(stderr, "make_module: no chord %s\n", name.c_str());
        std::exit(1);
    }
    return found->second;
}

// One chord a bar. The main loop is Am - F - C - G; the intro rocks between Am(add9) and
// Fmaj7; the contrast section moves to Dm - Am - Em - F and ends on the dominant E, which
// leads back into A minor; the song ends on A major.
const Chord& chordOfBar(int bar) {
    static const char* const loop[4] = {"Am", "F", "C", "G"};
    static const char* const contrast[16] = {"Dm", "Am", "Em", "F", "Dm", "Am", "Em", "F",
                                             "Dm", "Am", "Em", "F", "Dm", "Am", "F",  "E"};
    static const char* const ending[4] = {"F", "G", "E", "A"};
    if (bar < 8) return chordNamed(bar % 4 < 2 ? "Am9" : "Fmaj7");
    if (bar >= 48 && bar < 64) return chordNamed(contrast[bar - 48]);
    if (bar >= 84 && bar < 88) return chordNamed(ending[bar - 84]);
    if (bar >= 88) return chordNamed("A");
    return chordNamed(loop[bar % 4]);
}

// ---- parts shared by the sections -----------------------------------------------------------

const uint8_t PAD_PANS[3] = {0x70, 0x38, 0xC8}; // low voice a little left, the others wide

// The pad voices picked by the bits of `which` start the chord at `row`, from the start of
// their sample and envelope, at their place in the stereo field. Only where they are silent:
// a trigger cuts whatever the channel still plays, and that clicks.
void padStart(Score& s, int row, const Chord& c, int volume, unsigned which = 7) {
    for (int v = 0; v < 3; ++v) {
        if (!(which & (1u << v))) continue;
        putNote(s, row, PAD_CHANNEL + v, c.pad[v], PAD, setVolume(volume));
        putEffect(s, row, PAD_CHANNEL + v, '8', PAD_PANS[v]);
    }
}

// The sounding pad voices move to the chord at `row` without restarting (common tones are
// not touched), with `effect` on every picked voice: 'L' sets the envelope back so the chord
// swells again, '7' keeps a tremolo going, 'C' sets the volume.
void padMove(Score& s, int row, const Chord& c, unsigned which = 7, char effect = 0,
             uint8_t param = 0) {
    for (int v = 0; v < 3; ++v) {
        if (!(which & (1u << v))) continue;
        if (soundingNote(s, row, PAD_CHANNEL + v) != c.pad[v]) {
            xm::Cell& cell = s.at(row, PAD_CHANNEL + v);
            cell.note = c.pad[v];
            cell.volume = LEGATO;
        }
        if (effect != 0) putEffect(s, row, PAD_CHANNEL + v, effect, param);
    }
}

void padVolume(Score& s, int row, int volume, unsigned which = 7) {
    for (int v = 0; v < 3; ++v) {
        if (which & (1u << v)) putEffect(s, row, PAD_CHANNEL + v, 'C', uint8_t(volume));
    }
}

// A retriggered note cuts the one before it at full level. Where a new note follows a
// sounding one on `channel`, a note cut on the last tick of the row before lets the old one
// ramp down to silence first (the gain ramps over 128 frames).
void cutBeforeRetriggers(Score& s, int channel) {
    bool sounding = false;
    for (int r = 0; r < s.rows; ++r) {
        const xm::Cell& c = s.at(r, channel);
        if (c.note >= 1 && c.note <= 96 && c.instrument != 0 && sounding && r > 0) {
            xm::Cell& before = s.at(r - 1, channel);
            if (before.effect == 0 && before.param == 0) {
                before.effect = effectNumber('E');
                before.param = 0xC4;
            }
        }
        if (c.note == xm::NOTE_KEY_OFF || c.effect == effectNumber('K')) {
            sounding = false;
        } else if (c.note != 0) {
            sounding = true;
        }
    }
}

// Bass steps over one bar: 'R' root, 'r' soft root, 'O' octave, 'F' fifth, 'S' the root
// reached by a quick tone portamento, '-' key-off.
void bassBar(Score& s, int bar, const std::string& pattern) {
    const Chord& c = chordOfBar(bar);
    steps(s, BASS_CHANNEL, barRow(bar), pattern, [&](char step) {
        xm::Cell cell;
        cell.instrument = BASS;
        switch (step) {
        case 'R':
            cell.note = c.root;
            break;
        case 'r':
            cell.note = c.root;
            cell.volume = setVolume(24);
            break;
        case 'O':
            cell.note = transpose(c.root, 12);
            cell.volume = setVolume(31);
            break;
        case 'o':
            cell.note = transpose(c.root, 12);
            cell.volume = setVolume(22);
            break;
        case 'F':
            cell.note = transpose(c.root, 7);
            cell.volume = setVolume(31);
            break;
        case 'S':
            cell.note = c.root;
            cell.instrument = 0;
            cell.effect = effectNumber('3');
            cell.param = 0x20;
            break;
        case '-':
            cell = xm::Cell{};
            cell.note = xm::NOTE_KEY_OFF;
            break;
        default:
            std::fprintf(stderr, "make_module: bass step %c\n", step);
            std::exit(1);
        }
        return cell;
    });
}

xm::Cell drumHit(uint8_t instrument, const char* pitch, int volume = -1) {
    xm::Cell c;
    c.note = note(pitch);
    c.instrument = instrument;
    if (volume >= 0) c.volume = setVolume(volume);
    return c;
}

// Kick steps: 'x' kick, 'X' accented kick, 't' 'm' 'l' high, middle and low toms (the kick
// played higher).
void kickSteps(Score& s, int row, const std::string& pattern) {
    steps(s, KICK_CHANNEL, row, pattern, [](char step) {
        switch (step) {
        case 'x':
            return drumHit(KICK, "C-4");
        case 'X':
            return drumHit(KICK, "C-4", 64);
        case 't':
            return drumHit(KICK, "A-4", 44);
        case 'm':
            return drumHit(KICK, "F-4", 48);
        case 'l':
            return drumHit(KICK, "D-4", 52);
        default:
            std::fprintf(stderr, "make_module: kick step %c\n", step);
            std::exit(1);
        }
    });
}

// Snare steps: 'x' snare, 'X' accent, 'g' ghost (soft, started past its tone with a sample
// offset), 'v' variation (offset only), 'f' flam (note delayed by two ticks), 'R' a roll
// (multi retrigger, getting louder), 'q' the roll going on without a new note; '1'..'9'
// a crescendo of plain hits from soft to loud.
void snareSteps(Score& s, int row, const std::string& pattern) {
    steps(s, SNARE_CHANNEL, row, pattern, [](char step) {
        xm::Cell c = drumHit(SNARE, "C-4");
        switch (step) {
        case 'x':
            break;
        case 'X':
            c.volume = setVolume(64);
            break;
        case 'g':
            c.volume = setVolume(16);
            c.effect = effectNumber('9');
            c.param = 0x02;
            break;
        case 'v':
            c.volume = setVolume(38);
            c.effect = effectNumber('9');
            c.param = 0x01;
            break;
        case 'f':
            c.volume = setVolume(40);
            c.effect = effectNumber('E');
            c.param = 0xD2;
            break;
        case 'R':
            c.volume = setVolume(30);
            c.effect = effectNumber('R');
            c.param = 0xA2;
            break;
        case 'q':
            c = xm::Cell{};
            c.effect = effectNumber('R');
            break;
        default:
            if (step >= '1' && step <= '9') {
                c.volume = setVolume(16 + (step - '1') * 6);
                break;
            }
            std::fprintf(stderr, "make_module: snare step %c\n", step);
            std::exit(1);
        }
        return c;
    });
}

// Hat steps at a base volume: 'x' closed, 'X' accented, 'o' open, 'c' open and choked by a
// note cut, 's' closed and swung late by a note delay, 'r' closed with a retrigger roll,
// 'l' and 'y' closed, set left and right.
void hatSteps(Score& s, int row, const std::string& pattern, int volume) {
    steps(s, HATS_CHANNEL, row, pattern, [volume](char step) {
        xm::Cell c = drumHit(CLOSED_HAT, "C-4", volume);
        switch (step) {
        case 'x':
            break;
        case 'X':
            c.volume = setVolume(volume + 12);
            break;
        case 'o':
            c = drumHit(OPEN_HAT, "C-4", volume + 6);
            break;
        case 'c':
            c = drumHit(OPEN_HAT, "C-4", volume + 6);
            c.effect = effectNumber('E');
            c.param = 0xC4;
            break;
        case 's':
            c.effect = effectNumber('E');
            c.param = 0xD2;
            break;
        case 'r':
            c.effect = effectNumber('E');
            c.param = 0x92;
            break;
        case 'l':
            c.effect = effectNumber('E');
            c.param = 0x85;
            break;
        case 'y':
            c.effect = effectNumber('E');
            c.param = 0x8B;
            break;
        default:
            std::fprintf(stderr, "make_module: hat step %c\n", step);
            std::exit(1);
        }
        return c;
    });
}

// The slow arpeggio: eighth notes through root, fifth, colour tone and third.
void slowArpeggio(Score& s, int bar, int volume, int transposeBy = 0) {
    static const int figure[8] = {0, 2, 3, 2, 1, 2, 3, 2};
    const Chord& c = chordOfBar(bar);
    for (int i = 0; i < 8; ++i) {
        const int accent = i % 2 == 0 ? 4 : 0;
        putNote(s, barRow(bar, 2 * i), ARP_CHANNEL, transpose(c.arp[figure[i]], transposeBy), PLUCK,
                setVolume(volume + accent));
    }
}

// Sixteenth notes up and down the chord.
void runningArpeggio(Score& s, int bar, int volume) {
    static const int figure[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 2, 1};
    const Chord& c = chordOfBar(bar);
    for (int i = 0; i < 16; ++i) {
        putNote(s, barRow(bar, i), ARP_CHANNEL, c.arp[figure[i]], PLUCK,
                setVolume(volume + (i % 4 == 0 ? 6 : 0)));
    }
}

// The chip shimmer: a pluck every eighth on the root or its octave, with the arpeggio effect
// spelling the triad on every tick.
void shimmer(Score& s, int bar, int volume) {
    const Chord& c = chordOfBar(bar);
    for (int r = 0; r < ROWS_PER_BAR; ++r) {
        const int row = barRow(bar, r);
        if (r % 2 == 0) {
            const uint8_t n = (r / 2) % 4 == 2 ? transpose(c.arp[0], 12) : c.arp[0];
            putNote(s, row, ARP_CHANNEL, n, PLUCK, setVolume(volume + (r % 4 == 0 ? 4 : 0)));
        }
        putEffect(s, row, ARP_CHANNEL, '0', c.shimmer);
    }
}

void bellNote(Score& s, int row, const char* pitch, int volume) {
    putNote(s, row, BELL_CHANNEL, note(pitch), BELL, setVolume(volume));
}

void crash(Score& s, int row, int volume) {
    putNote(s, row, FX_CHANNEL, note("C-4"), CRASH, setVolume(volume));
}

// A noise riser on the effects channel: starts at `pitch` and `volume` and climbs by `speed`
// (portamento up) on every row; the volume column adds five on every `every`-th row.
void riser(Score& s, int from, int rows, const char* pitch, int volume, uint8_t speed, int every) {
    putNote(s, from, FX_CHANNEL, note(pitch), RISER, setVolume(volume));
    putEffect(s, from, FX_CHANNEL, '1', speed);
    for (int r = 1; r < rows; ++r) {
        putEffect(s, from + r, FX_CHANNEL, '1', 0);
        if (r % every == 0) putVolume(s, from + r, FX_CHANNEL, 0x71);
    }
}

// Melody lines given bar by bar; each bar must fill its sixteen rows.
void melodyBars(Score& s, const Voice& v, int firstBar, const std::vector<std::string>& bars) {
    for (size_t i = 0; i < bars.size(); ++i) {
        const int start = barRow(firstBar + int(i));
        const int end = melody(s, v, start, bars[i]);
        if (end != start + ROWS_PER_BAR) {
            std::fprintf(stderr, "make_module: bar %d of a melody has %d rows: %s\n",
                         firstBar + int(i), end - start, bars[i].c_str());
            std::exit(1);
        }
    }
}

// The note starts of a melody, without slides or ties, for an instrument that rings by itself.
void melodyStarts(Score& s, int channel, uint8_t instrument, int volume, int firstBar,
                  const std::vector<std::string>& bars) {
    Score scratch(PATTERN_COUNT);
    Voice v{channel, instrument};
    melodyBars(scratch, v, firstBar, bars);
    for (int r = barRow(firstBar); r < barRow(firstBar + int(bars.size())); ++r) {
        const xm::Cell& c = scratch.at(r, channel);
        if (c.note >= 1 && c.note <= 96)
            putNote(s, r, channel, c.note, instrument, setVolume(volume));
    }
}

// ---- the tune's lines -------------------------------------------------------------------------

// The lead melody over sixteen bars of Am - F - C - G: a question (bars 1-8) and its answer.
const std::vector<std::string> THEME = {
    "E-5:3 A-5:3 G-5:2 E-5:4 D-5:2 E-5:2",
    "C-5:6 A-4:2 C-5:4 D-5:4",
    "E-5:3 G-5:3 E-5:2 C-5:4 D-5:2 E-5:2",
    "D-5:8~ B-4:4 /D-5:4",
    "E-5:3 A-5:3 B-5:2 C-6:6~ B-5:2",
    "A-5:6 G-5:2 F-5:4 E-5:4",
    "G-5:6 E-5:2 C-5:4 E-5:2 G-5:2",
    "B-4:2 D-5:2 /G-5:12~",
    "A-5:2 G-5:2 A-5:2 C-6:2 B-5:2 A-5:2 G-5:2 E-5:2",
    "F-5:2 E-5:2 F-5:2 A-5:2 G-5:4 F-5:2 E-5:2",
    "E-5:2 D-5:2 E-5:2 G-5:2 C-6:4 B-5:2 G-5:2",
    "^B-5:6~ A-5:2 G-5:4 D-5:4",
    "E-5:3 A-5:3 G-5:2 E-5:4 D-5:2 E-5:2",
    "C-5:6 A-4:2 C-5:4 &F-5:4",
    "E-5:3 G-5:3 C-6:2 B-5:4 G-5:2 E-5:2",
    "D-5:4 /E-5:8~> ---:4",
};

// The climax plays the theme an octave up; its twelfth bar stutters and its last one holds.
std::vector<std::string> climaxTheme() {
    std::vector<std::string> bars = THEME;
    bars[11] = "B-5:6* A-5:2* G-5:4* D-5:4";
    bars[15] = "D-5:4 /E-5:10~ ---:2";
    return bars;
}

// The counter-melody of the contrast section, in the relative major's colours over
// Dm - Am - Em - F; it ends on B over the dominant, held through the held beat.
const std::vector<std::string> COUNTER = {
    "F-5:6 E-5:2 D-5:8~",      "C-5:6 D-5:2 E-5:8~",
    "B-4:4 E-5:4 G-5:8~",      "A-5:6 G-5:2 F-5:4 E-5:4",
    "D-5:6 F-5:2 A-5:8~",      "G-5:4 E-5:4 C-5:8~",
    "B-4:6 C-5:2 D-5:4 E-5:4", "C-5:12~ ---:4",
    "F-5:6 E-5:2 D-5:8~",      "C-5:6 D-5:2 E-5:8~",
    "G-5:6 A-5:2 B-5:8~",      "C-6:6 B-5:2 A-5:8~",
    "A-5:6 G-5:2 F-5:8~",      "E-5:16~",
    "F-5:6 E-5:2 C-5:8",       "B-4:13~ ...:3",
};

// ---- the sections ---------------------------------------------------------------------------

void intro(Score& s) {
    putEffect(s, 0, KICK_CHANNEL, 'G', 0x40); // full global volume, also when the song loops

    // The pad swells in on Am(add9); its upper voices hold while the low voice rocks A - F,
    // and they grow louder by fine slides bar after bar.
    padStart(s, 0, chordOfBar(0), 18);
    // The low voice moves and swells again from the end of the attack; so does the whole
    // chord when Am(add9) comes back.
    for (int bar = 2; bar < 8; bar += 2)
        padMove(s, barRow(bar), chordOfBar(bar), 1, 'L', 30);
    padMove(s, barRow(4), chordOfBar(4), 6, 'L', 30);
    for (int bar = 1; bar < 8; ++bar) {
        for (int v = 0; v < 3; ++v) {
            const int row = barRow(bar, s.at(barRow(bar), PAD_CHANNEL + v).effect != 0 ? 1 : 0);
            putEffect(s, row, PAD_CHANNEL + v, 'E', 0xA3);
        }
    }

    for (int bar = 1; bar < 8; ++bar)
        slowArpeggio(s, bar, 14 + 2 * bar);

    bellNote(s, barRow(1), "E-6", 26);
    bellNote(s, barRow(3), "A-5", 26);
    bellNote(s, barRow(5), "B-5", 28);
    bellNote(s, barRow(6, 8), "C-6", 28);
    bellNote(s, barRow(7), "E-6", 30);
    bellNote(s, barRow(7, 8), "G-5", 30);

    // Wind: the riser's noise played low, drifting from left to right, then back.
    putNote(s, 0, FX_CHANNEL, note("G-2"), RISER, setVolume(4));
    putEffect(s, 0, FX_CHANNEL, '8', 0x20);
    for (int r = 1; r < 64; ++r)
        putEffect(s, r, FX_CHANNEL, 'P', r == 1 ? 0x10 : 0);
    for (int r : {6, 12, 18, 24})
        putVolume(s, r, FX_CHANNEL, 0x71);
    for (int r : {40, 46, 52, 58})
        putVolume(s, r, FX_CHANNEL, 0x61);
    putNote(s, 64, FX_CHANNEL, note("A-2"), RISER, setVolume(4));
    putEffect(s, 64, FX_CHANNEL, '8', 0xE0);
    for (int r = 65; r < 128; ++r)
        putEffect(s, r, FX_CHANNEL, 'P', r == 65 ? 0x01 : 0);
    for (int r : {70, 76, 82, 88, 94})
        putVolume(s, r, FX_CHANNEL, 0x71);
    for (int r : {104, 110, 116, 122})
        putVolume(s, r, FX_CHANNEL, 0x61);

    keyOff(s, 128, FX_CHANNEL);
}

void build(Score& s) {
    // The pad swells anew on every chord.
    padVolume(s, barRow(8, 1), 26);
    for (int bar = 8; bar < 16; ++bar) {
        padMove(s, barRow(bar), chordOfBar(bar), 7, 'L', 0);
        if (bar < 12) {
            bassBar(s, bar, "R.r.R.r.R.r.R.r.");
            slowArpeggio(s, bar, 28);
        } else if (bar < 15) {
            bassBar(s, bar, "R.r.R.O.R.r.R.O.");
            runningArpeggio(s, bar, 20);
        } else {
            bassBar(s, bar, "R.r.R.O.-......R");
            runningArpeggio(s, bar, 22);
        }
    }
    // Closed hats come in on the off-beats, then on every eighth, then rolling into the fill.
    for (int bar = 8; bar < 10; ++bar)
        hatSteps(s, barRow(bar), "..x...x...x...x.", 20);
    for (int bar = 10; bar < 15; ++bar)
        hatSteps(s, barRow(bar), "x.X.x.X.x.X.x.X.", 18);
    hatSteps(s, barRow(15), "x.X.x.X.xxXxrrrr", 20);
    // The pad fades under the fill and leaves it room.
    for (int r = 8; r < 16; ++r) {
        for (int v = 0; v < 3; ++v)
            putEffect(s, barRow(15, r), PAD_CHANNEL + v, 'A', r == 8 ? 0x01 : 0);
    }

    // The fill of the last bar: snare crescendo into a roll, toms down, and the last hit on
    // the pattern's last row, where the scene's title appears.
    snareSteps(s, barRow(15), "....x...1234RqqX");
    kickSteps(s, barRow(15), "x.......t.m.l..X");

    bellNote(s, barRow(8), "E-6", 22);
    bellNote(s, barRow(12), "A-5", 24);

    // The riser climbs through the second pattern into the first crash of the groove.
    riser(s, barRow(12), 64, "C-3", 6, 0x02, 8);
}

// Word accents: the row of the pattern in which each word of the invitation appears.
struct Accent {
    int pattern, row;
    const char* bell;
    bool crash;
};
const Accent WORD_ACCENTS[] = {
    {4, 24, "A-5", true},  // INVITES
    {4, 54, "B-5", false}, // YOU
    {5, 10, "C-6", false}, // TO
    {5, 30, "A-6", true},  // Tremavolk 2001
    {6, 16, "A-5", true},  // Helsinki
    {6, 26, "C-6", false}, // Finland
    {6, 36, "E-6", false}, // 15..17
    {6, 46, "G-6", false}, // June
    {6, 56, "D-6", true},  // PC Demo
    {7, 2, "E-6", false},  // 64k intro
    {7, 12, "C-6", false}, // Oldsk00l
    {7, 22, "A-5", false}, // Linux demo
    {7, 32, "G-5", false}, // Tracked
    {7, 42, "E-5", false}, // Traced
    {7, 52, "D-5", false}, // Ansi
};

// A short chord stab on the lead: the note with the arpeggio effect, then key-off.
void leadStab(Score& s, int row, const char* pitch, uint8_t arpeggio) {
    putNote(s, row, LEAD_CHANNEL, note(pitch), LEAD, setVolume(40));
    for (int r = 0; r < 3; ++r)
        putEffect(s, row + r, LEAD_CHANNEL, '0', arpeggio);
    keyOff(s, row + 3, LEAD_CHANNEL);
}

// The pad of a section with a steady groove: the chord of its first bar swells in, the later
// chords follow legato, and every return of A minor swells again from the end of the attack.
void sectionPad(Score& s, int bar, int firstBar, int volume) {
    if (bar == firstBar) {
        padMove(s, barRow(bar), chordOfBar(bar), 7, 'L', 0);
        padVolume(s, barRow(bar, 1), volume);
    } else {
        padMove(s, barRow(bar), chordOfBar(bar), 7, bar % 4 == 0 ? 'L' : 0, 30);
    }
}

void groove(Score& s) {
    for (int bar = 16; bar < 32; ++bar) {
        const int i = bar - 16;
        sectionPad(s, bar, 16, 22);
        shimmer(s, bar, 16);
        bassBar(s, bar, i % 4 == 3 ? "R.RR..O.R.FRO.FO" : "R..R..O.R.F.O.F.");
        kickSteps(s, barRow(bar), i % 2 == 0 ? "x.........x....." : "x.....x...x.....");
        if (bar == 23) {
            snareSteps(s, barRow(bar), "....x.......x2xX");
        } else if (bar == 31) {
            snareSteps(s, barRow(bar), "....x...x.xxRqqX");
        } else {
            snareSteps(s, barRow(bar), i % 2 == 1 ? "....x.......x..g" : "....x.......x...");
        }
        hatSteps(s, barRow(bar), i % 4 == 3 ? "x.X.x.X.x.X.x.o." : "x.X.x.X.x.X.x.X.", 30);
    }
    putVolume(s, barRow(16), KICK_CHANNEL, setVolume(64));
    crash(s, barRow(16), 44);

    for (const Accent& a : WORD_ACCENTS) {
        const int row = patternRow(a.pattern, a.row);
        putNote(s, row, BELL_CHANNEL, note(a.bell), BELL);
        putEffect(s, row, BELL_CHANNEL, 'C', 44); // the accent's own volume
        if (a.crash) crash(s, row, 34);
    }
    leadStab(s, patternRow(4, 24), "A-5", 0x38);
    leadStab(s, patternRow(5, 30), "F-5", 0x47);
    leadStab(s, patternRow(6, 16), "C-6", 0x59);
    leadStab(s, patternRow(6, 56), "D-6", 0x57);
    echo(s, LEAD_CHANNEL, ECHO_CHANNEL, barRow(16), barRow(32), 3, 24, 0xD0, false);

    riser(s, barRow(31), 16, "C-4", 10, 0x04, 3);
}

void knots(Score& s) {
    for (int bar = 32; bar < 48; ++bar) {
        const int i = bar - 32;
        sectionPad(s, bar, 32, 20);
        shimmer(s, bar, 15);
        bassBar(s, bar, i % 4 == 3 ? "R.RR..O.R.FRO.FO" : "R..R..O.R.F.O.F.");
        kickSteps(s, barRow(bar), i % 2 == 0 ? "x.....x...x....." : "x.....x...x...x.");
        if (bar == 39) {
            snareSteps(s, barRow(bar), "....x.......xgxX");
        } else if (bar == 47) {
            snareSteps(s, barRow(bar), "....x...x.x.RqqX");
        } else {
            snareSteps(s, barRow(bar), i % 2 == 1 ? "....x..g....x..g" : "....x.......x...");
        }
        hatSteps(s, barRow(bar), i % 2 == 1 ? "x.X.x.Xxx.X.x.c." : "x.X.x.Xxx.X.x.Xx", 28);
    }
    Voice lead{LEAD_CHANNEL, LEAD};
    melodyBars(s, lead, 32, THEME);
    echo(s, LEAD_CHANNEL, ECHO_CHANNEL, barRow(32), barRow(48), 3, 22, 0xD0, false);

    bellNote(s, barRow(40), "E-6", 22);
    bellNote(s, barRow(44), "C-6", 22);

    crash(s, barRow(32), 44);
    crash(s, barRow(40), 36);
    // A noise sweep falls and fades into the calmer section.
    putNote(s, barRow(47), FX_CHANNEL, note("C-6"), RISER, setVolume(26));
    for (int r = 0; r < 16; ++r) {
        putEffect(s, barRow(47, r), FX_CHANNEL, '2', r == 0 ? 0x06 : 0);
        if (r >= 6 && r % 2 == 0) putVolume(s, barRow(47, r), FX_CHANNEL, 0x62);
    }
}

void contrast(Score& s) {
    const int heldRow = barRow(63); // pattern 15, row 48
    for (int bar = 48; bar < 63; ++bar) {
        const int i = bar - 48;
        // The ping-pong pad with a slow tremolo on every row. The tremolo never pauses: a
        // row without it would leave its last offset in the volume.
        if (bar == 48) {
            padMove(s, barRow(bar), chordOfBar(bar), 7, 'C', 24);
        } else {
            padMove(s, barRow(bar), chordOfBar(bar), 7, '7', 0);
        }
        for (int r = 1; r < ROWS_PER_BAR; ++r) {
            for (int v = 0; v < 3; ++v) {
                putEffect(s, barRow(bar, r), PAD_CHANNEL + v, '7', r == 1 ? 0x34 + 0x10 * v : 0);
            }
        }
        bassBar(s, bar,
                (bar == 52 || bar == 56 || bar == 60) ? "S.......F......." : "R.......F.......");
        kickSteps(s, barRow(bar), i % 4 == 3 ? "x..........x..x." : "x..........x....");
        snareSteps(s, barRow(bar), i % 2 == 1 ? "........x.....g." : "........x.......");
        hatSteps(s, barRow(bar), "x.s.x.s.x.s.x.s.", 22);
        if (bar >= 52 && bar < 60) {
            // The arpeggio swings with the hats: its off-beat eighths come two ticks late.
            slowArpeggio(s, bar, 14, -12);
            for (int r = 2; r < ROWS_PER_BAR; r += 4)
                putEffect(s, barRow(bar, r), ARP_CHANNEL, 'E', 0xD2);
        }
    }
    // A touch of tape wow on the top pad voice: a few extra-fine steps sharp, then back.
    for (int bar = 50; bar < 63; bar += 4) {
        putEffect(s, barRow(bar, 8), PAD_CHANNEL + 2, 'X', 0x13);
        putEffect(s, barRow(bar, 12), PAD_CHANNEL + 2, 'X', 0x23);
    }

    Voice flute{BELL_CHANNEL, FLUTE};
    flute.vibrato = 0x42;
    flute.columnVibrato = true;
    flute.legato = true;
    melodyBars(s, flute, 48, COUNTER);
    // Its echo, two rows and two ticks later, on the echo channel.
    for (int r = barRow(48); r < heldRow + 13 - 2; ++r) {
        const xm::Cell& in = s.at(r, BELL_CHANNEL);
        xm::Cell out;
        if (in.note >= 1 && in.note <= 96 && in.instrument == 0) {
            out.note = in.note; // legato
            out.volume = in.volume;
        } else if (in.note >= 1 && in.note <= 96) {
            out.note = in.note;
            out.instrument = FLUTE;
            out.volume = setVolume(18);
            out.effect = effectNumber('E');
            out.param = 0xD2;
        } else if (in.note == xm::NOTE_KEY_OFF) {
            out.note = in.note;
        } else if (in.volume >= 0xA0 && in.volume < 0xC0) {
            out.volume = in.volume; // the vibrato of the volume column
        }
        s.at(r + 2, ECHO_CHANNEL) = out;
    }

    crash(s, barRow(48), 26);

    // The held beat: the dominant chord with a crash and a snare roll lasts four rows (a
    // pattern delay of three), and a pattern break after row 60 skips the last three rows,
    // so the climax still starts on time.
    padMove(s, heldRow, chordOfBar(63), 7, '7', 0);
    for (int r = 1; r <= 12; ++r) {
        for (int v = 0; v < 3; ++v)
            putEffect(s, heldRow + r, PAD_CHANNEL + v, '7', 0);
    }
    putNote(s, heldRow, BASS_CHANNEL, chordOfBar(63).root, BASS);
    putNote(s, heldRow + 8, BASS_CHANNEL, transpose(chordOfBar(63).root, 12), BASS, setVolume(44));
    // The crash goes on the lead's channel, silent here: the riser holds the effects channel.
    putNote(s, heldRow, LEAD_CHANNEL, note("C-4"), CRASH, setVolume(40));
    kickSteps(s, heldRow, "X.....t.m.l.X");
    snareSteps(s, heldRow, "R...x.x.3579X");
    putEffect(s, heldRow, HATS_CHANNEL, 'E', 0xE3);
    putEffect(s, heldRow + 12, HATS_CHANNEL, 'D', 0x00);
    // The flute and its echo fall silent on the last tick, before the climax's notes.
    putEffect(s, heldRow + 12, BELL_CHANNEL, 'E', 0xC4);
    putEffect(s, heldRow + 12, ECHO_CHANNEL, 'E', 0xC4);
    putEffect(s, heldRow + 12, BASS_CHANNEL, 'E', 0xC4); // row 63, where it would go, is skipped

    // The riser climbs over the last two bars, through the held beat.
    riser(s, barRow(62), 16 + 13, "C-3", 8, 0x03, 4);
}

void climax(Score& s) {
    for (int bar = 64; bar < 80; ++bar) {
        const int i = bar - 64;
        const Chord& c = chordOfBar(bar);
        // Two pad voices hold the chord; the low one plays off-beat stabs that jump straight
        // into the sustained part of the envelope, shimmer, and are cut.
        if (bar == 64) {
            padMove(s, barRow(bar), c, 6, 'L', 0);
            padVolume(s, barRow(bar, 1), 30, 6);
            putEffect(s, barRow(bar), PAD_CHANNEL, 'E', 0xC4); // silent before its first stab
        } else {
            padMove(s, barRow(bar), c, 6);
        }
        for (int r : {2, 10}) {
            const int row = barRow(bar, r);
            putNote(s, row, PAD_CHANNEL, c.arp[0], PAD, setVolume(34));
            putEffect(s, row, PAD_CHANNEL, 'L', 70);
            putEffect(s, row + 1, PAD_CHANNEL, '0', c.shimmer);
            putEffect(s, row + 2, PAD_CHANNEL, 'E', 0xC2);
        }
        shimmer(s, bar, 21);
        bassBar(s, bar, i % 2 == 1 ? "R.RR..O.R.FRO.FO" : "R..R..O.R.F.O.F.");
        kickSteps(s, barRow(bar), i % 2 == 0 ? "x.....x...x....x" : "x.....x.x.x.....");
        if (bar == 71) {
            snareSteps(s, barRow(bar), "....x...x.x.RqqX");
        } else if (bar == 79) {
            snareSteps(s, barRow(bar), "....x...RqqqRqqX");
        } else {
            snareSteps(s, barRow(bar), i % 2 == 1 ? "....x..g....x.g." : "....x.......x..v");
        }
        // Double-time hats, thrown left and right, with rolls at the end of each phrase.
        hatSteps(s, barRow(bar), i % 4 == 3 ? "lyXylyXylyXyrrro" : "lyXylyXylyXylyXo", 30);
    }
    Voice lead{LEAD_CHANNEL, LEAD};
    lead.transpose = 12;
    lead.volume = 56;
    melodyBars(s, lead, 64, climaxTheme());
    echo(s, LEAD_CHANNEL, ECHO_CHANNEL, barRow(64), barRow(80), 3, 24, 0x30, true);
    // The bell doubles the theme an octave below the lead.
    melodyStarts(s, BELL_CHANNEL, BELL, 18, 64, THEME);

    crash(s, barRow(64), 48);
    riser(s, barRow(71), 16, "C-4", 8, 0x05, 3);
    crash(s, barRow(72), 40);
    riser(s, barRow(79), 16, "G-3", 10, 0x05, 3);
}

void outro(Score& s) {
    // Thinning out: the last turn of the main loop with fewer drums.
    const int hatVolumes[4] = {28, 24, 20, 17};
    // The stabs are over and the low voice starts again; the chord swells on every change.
    padStart(s, barRow(80), chordOfBar(80), 26, 1);
    padMove(s, barRow(80), chordOfBar(80), 6, 'L', 0);
    padVolume(s, barRow(80, 1), 26, 6);
    for (int bar = 80; bar < 84; ++bar) {
        if (bar > 80) padMove(s, barRow(bar), chordOfBar(bar), 7, 'L', 0);
        slowArpeggio(s, bar, 22 - 2 * (bar - 80));
        bassBar(s, bar, "R.......O.......");
        kickSteps(s, barRow(bar), "x.......x.......");
        snareSteps(s, barRow(bar), "............x...");
        hatSteps(s, barRow(bar), "x.x.x.x.x.x.x.x.", hatVolumes[bar - 80]);
    }
    crash(s, barRow(80), 36);
    Voice lead{LEAD_CHANNEL, LEAD};
    lead.fade = 0x01;
    melodyBars(s, lead, 80, {"E-5:3 A-5:3 G-5:2 E-5:8~", "C-5:6 A-4:2 C-5:8~>"});
    bellNote(s, barRow(82), "E-6", 24);
    bellNote(s, barRow(83), "D-6", 24);

    // F - G - E, and A major on the last hit at 139.2 s; the drums stop there.
    for (int bar = 84; bar < 87; ++bar) {
        padMove(s, barRow(bar), chordOfBar(bar), 7, 'L', 0);
        slowArpeggio(s, bar, 16);
    }
    bassBar(s, 84, "R.......O.......");
    bassBar(s, 85, "R.......O.......");
    bassBar(s, 86, "R...R...R.R.R.R.");
    kickSteps(s, barRow(84), "x.......x.......");
    kickSteps(s, barRow(85), "x.......x.......");
    kickSteps(s, barRow(86), "x...x...x.x.x.x.");
    snareSteps(s, barRow(84), "............x...");
    snareSteps(s, barRow(85), "............x...");
    snareSteps(s, barRow(86), "....x.......x.56");
    hatSteps(s, barRow(84), "x.x.x.x.x.x.x.x.", 15);
    hatSteps(s, barRow(85), "x...x...x...x...", 12);
    melodyBars(s, lead, 84, {"A-5:6 G-5:2 F-5:8~", "D-5:6 G-5:2 B-5:8~", "B-5:8~ G#5:8~"});

    const int last = barRow(87);
    padMove(s, last, chordOfBar(87), 7, 'L', 30);

    putNote(s, last, BASS_CHANNEL, chordOfBar(87).root, BASS);
    kickSteps(s, last, "X");
    for (int r = 1; r < 4; ++r)
        putEffect(s, last + r, KICK_CHANNEL, '2', r == 1 ? 0x08 : 0);
    crash(s, last, 44);
    bellNote(s, last, "A-5", 34);
    bellNote(s, last + 6, "E-6", 26);
    static const char* const rising[8] = {"A-4", "C#5", "E-5", "A-5", "C#6", "E-6", "A-6", "E-6"};
    for (int k = 0; k < 8; ++k) {
        putNote(s, last + 2 * k, ARP_CHANNEL, note(rising[k]), PLUCK, setVolume(26 - 2 * k));
    }
    melodyBars(s, lead, 87, {"C#6:16~>"});
    echo(s, LEAD_CHANNEL, ECHO_CHANNEL, barRow(80), barRow(88), 3, 20, 0xD0, false);

    // 140.8 s: every held voice lets go (key-off, or Kxx on the bass) and fades out; the
    // global volume follows it down to nothing by 143.2 s and is closed at 144 s.
    const int release = barRow(88);
    for (int v = 0; v < 3; ++v)
        keyOff(s, release, PAD_CHANNEL + v);
    putEffect(s, release, BASS_CHANNEL, 'K', 0);
    keyOff(s, release, LEAD_CHANNEL);
    keyOff(s, release + 3, ECHO_CHANNEL);
    for (int r = 8; r < 24; ++r)
        putEffect(s, release + r, FX_CHANNEL, 'H', r == 8 ? 0x01 : 0);
    putEffect(s, release + 32, FX_CHANNEL, 'G', 0x00);
}

} // namespace

xm::Module composeShow() {
    Score s(PATTERN_COUNT);
    intro(s);
    build(s);
    groove(s);
    knots(s);
    contrast(s);
    climax(s);
    outro(s);

    xm::Module m;
    m.name = "Tremavolk Invite";
    m.tracker = "make_module";
    m.channels = CHANNELS;
    m.linearFrequencies = true;
    m.speed = 5;
    m.bpm = 125;
    m.restart = 0;
    cutBeforeRetriggers(s, BASS_CHANNEL);
    m.patterns = cutPatterns(s, m.orders);

    m.instruments = makeInstruments();

    return m;
}
