/*
 * Packs the curves of all byte codes into a compact byte string and unpacks it again. The encoder
 * splits each glyph into contours and writes a contour either in full or, when the same shape came
 * earlier in the table, as that contour's number and a new position. Numbers take as few seven-bit
 * groups as they need, and points are stored as differences. Both directions must stay in step:
 * each carries one pen from contour start to contour start through the whole table and numbers the
 * contours alike.
 */
#include "gfx/glyph_table_format.h"

#include <map>

namespace {

using platform::GlyphCurves;

// How a step after a contour's MOVE is stored, two bits each.
enum StoredStep : unsigned char {
    STORED_LINE,
    STORED_CONIC,
    STORED_CONIC_TO_MIDDLE, // ends halfway to the next curve's control point, which is implied
    STORED_CUBIC,
};

struct Point {
    int x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// One contour: its steps after the MOVE and all its points, the MOVE's first.
struct Contour {
    std::vector<unsigned char> steps;
    std::vector<Point> points;
};

// Coordinate pairs a step takes, controls first and its end last.
int pointsOf(unsigned char step) {
    return step == GlyphCurves::CUBIC ? 3 : step == GlyphCurves::CONIC ? 2 : 1;
}

// Where TrueType's implied on-curve point between two controls lies, as FreeType finds it.
Point middle(Point a, Point b) {
    // Integer division drops the fraction toward zero: 3 and 4 give 3, -3 and -4 give -3. The
    // writer tests ends with this same function, so an end is left out only where the reader gets
    // it back exactly.
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

std::vector<Contour> contoursOf(const GlyphCurves& curves) {
    std::vector<Contour> contours;
    std::size_t at = 0;
    for (unsigned char step : curves.steps) {
        if (step == GlyphCurves::MOVE || contours.empty()) contours.emplace_back();
        Contour& c = contours.back();
        if (step != GlyphCurves::MOVE) c.steps.push_back(step);
        for (int i = 0; i < pointsOf(step); ++i, at += 2)
            c.points.push_back({curves.coordinates[at], curves.coordinates[at + 1]});
    }
    return contours;
}

// A contour's shape wherever it lies: its steps, then its points from its first.
std::vector<int> shapeOf(const Contour& c) {
    std::vector<int> key(c.steps.begin(), c.steps.end());
    // No step is negative, so -1 marks where the steps end, and contours with different steps
    // cannot share a key.
    key.push_back(-1);
    for (const Point& p : c.points) {
        key.push_back(p.x - c.points[0].x);
        key.push_back(p.y - c.points[0].y);
    }
    return key;
}

class Writer {
  public:
    std::vector<unsigned char> bytes;

    // Low seven bits first, the top bit set on each byte but the last: 300 becomes 0xAC, 0x02.
    void put(unsigned value) {
        for (; value >= 0x80; value >>= 7)
            bytes.push_back(static_cast<unsigned char>(value | 0x80));
        bytes.push_back(static_cast<unsigned char>(value));
    }
    // The sign goes into the lowest bit so that small negatives stay short: 3 is stored as 6, -3
    // as 5.
    void putSigned(int value) {
        put(value < 0 ? ~(static_cast<unsigned>(value) << 1) : static_cast<unsigned>(value) << 1);
    }
    void putDifference(Point p, Point* from) {
        putSigned(p.x - from->x);
        putSigned(p.y - from->y);
        *from = p;
    }
};

class Reader {
  public:
    Reader(const unsigned char* bytes, std::size_t size) : at(bytes), end(bytes + size) {}
    // Once false it stays false, and failed reads give 0, so callers can make several reads and
    // check once.
    bool ok = true;

    unsigned get() {
        unsigned value = 0;
        // Five groups cover 32 bits; a fifth byte that still announces another is refused.
        for (int shift = 0; shift < 35; shift += 7) {
            if (at == end) {
                ok = false;
                return 0;
            }
            const unsigned char b = *at++;
            value |= static_cast<unsigned>(b & 0x7F) << shift;
            if (!(b & 0x80)) return value;
        }
        ok = false;
        return 0;
    }
    int getSigned() {
        const unsigned v = get();
        return v & 1 ? static_cast<int>(~(v >> 1)) : static_cast<int>(v >> 1);
    }
    unsigned getByte() {
        if (at == end) {
            ok = false;
            return 0;
        }
        return *at++;
    }
    Point getDifference(Point* from) {
        from->x += getSigned();
        from->y += getSigned();
        return *from;
    }

  private:
    const unsigned char* at;
    const unsigned char* end;
};

void writeContour(const Contour& c, Point* pen, Writer* w) {
    const std::size_t n = c.steps.size();
    // A contour ending on its start leaves that last point out. The square (0,0), (10,0), (10,10),
    // (0,10), (0,0) has four lines, so its header is 4 << 1 | 1 = 9, and for the points after the
    // start only the differences (10,0), (0,10), (-10,0) are written.
    const bool closes = n > 0 && c.points.back() == c.points[0];
    w->put(static_cast<unsigned>(n << 1 | (closes ? 1 : 0)));
    w->putDifference(c.points[0], pen);
    // The steps' kinds, four to a byte; a conic whose end is implied by the next conic's
    // control point leaves that end out.
    std::vector<bool> implied(c.points.size(), false);
    std::vector<unsigned char> kinds(n);
    std::size_t at = 1;
    for (std::size_t i = 0; i < n; ++i) {
        kinds[i] = c.steps[i] == GlyphCurves::LINE    ? STORED_LINE
                   : c.steps[i] == GlyphCurves::CUBIC ? STORED_CUBIC
                                                      : STORED_CONIC;
        const std::size_t endAt = at + pointsOf(c.steps[i]) - 1;
        // With controls (0,10) and (10,10), an end at (5,10) is left out. The last step never
        // qualifies, having no next control in this contour.
        if (c.steps[i] == GlyphCurves::CONIC && i + 1 < n && c.steps[i + 1] == GlyphCurves::CONIC &&
            c.points[endAt] == middle(c.points[at], c.points[endAt + 1])) {
            kinds[i] = STORED_CONIC_TO_MIDDLE;
            implied[endAt] = true;
        }
        at = endAt + 1;
    }
    for (std::size_t i = 0; i < n; i += 4) {
        unsigned packed = 0;
        for (std::size_t k = 0; k < 4 && i + k < n; ++k)
            packed |= kinds[i + k] << (2 * k);
        w->bytes.push_back(static_cast<unsigned char>(packed));
    }
    if (closes) implied.back() = true;
    // Omitted points do not move from, so each difference counts from the last point actually
    // written, as in readContour.
    Point from = c.points[0];
    for (std::size_t i = 1; i < c.points.size(); ++i)
        if (!implied[i]) w->putDifference(c.points[i], &from);
}

bool readContour(Reader* r, Point* pen, Contour* c) {
    const unsigned header = r->get();
    const std::size_t n = header >> 1;
    const bool closes = header & 1;
    // Limits what a damaged header can make the vectors below allocate.
    if (!r->ok || n > 65536) return false;
    c->points.push_back(r->getDifference(pen));
    std::vector<unsigned char> kinds(n);
    for (std::size_t i = 0; i < n; i += 4) {
        const unsigned packed = r->getByte();
        for (std::size_t k = 0; k < 4 && i + k < n; ++k)
            kinds[i + k] = (packed >> (2 * k)) & 3;
    }
    Point from = c->points[0];
    std::size_t pendingMiddle = 0; // the point still to be placed halfway, if any (0: none)
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char kind = kinds[i];
        c->steps.push_back(kind == STORED_LINE    ? GlyphCurves::LINE
                           : kind == STORED_CUBIC ? GlyphCurves::CUBIC
                                                  : GlyphCurves::CONIC);
        const int points = pointsOf(c->steps.back());
        for (int k = 0; k < points; ++k) {
            const bool last = k == points - 1;
            if (last && kind == STORED_CONIC_TO_MIDDLE) {
                // Holds the end's place, keeping the points in order, until the next control is
                // read. Index 0 can mean none because the contour's start lies there.
                c->points.push_back({0, 0});
                pendingMiddle = c->points.size() - 1;
            } else if (last && closes && i == n - 1) {
                c->points.push_back(c->points[0]);
            } else {
                c->points.push_back(r->getDifference(&from));
                if (pendingMiddle) {
                    // The implied end lies between the previous control and this one.
                    if (k != 0 || c->steps.back() != GlyphCurves::CONIC) return false;
                    c->points[pendingMiddle] =
                        middle(c->points[pendingMiddle - 1], c->points.back());
                    pendingMiddle = 0;
                }
            }
        }
    }
    // An implied end still waiting here had no conic after it.
    return r->ok && pendingMiddle == 0;
}

void appendContour(const Contour& c, GlyphCurves* curves) {
    curves->steps.push_back(GlyphCurves::MOVE);
    curves->steps.insert(curves->steps.end(), c.steps.begin(), c.steps.end());
    for (const Point& p : c.points) {
        curves->coordinates.push_back(p.x);
        curves->coordinates.push_back(p.y);
    }
}

} // namespace

std::vector<unsigned char> encodeGlyphTable(const std::vector<TableGlyph>& glyphs) {
    Writer w;
    // One em size serves the whole table, taken from the first present glyph, so all present
    // glyphs must share it. With none present it stays 1, as the decoder refuses 0.
    int unitsPerEm = 1;
    for (const TableGlyph& g : glyphs)
        if (g.present) {
            unitsPerEm = g.curves.unitsPerEm;
            break;
        }
    w.put(static_cast<unsigned>(unitsPerEm));
    std::map<std::vector<int>, unsigned> earlier; // a contour's shape -> its number
    unsigned contourCount = 0;
    Point pen = {0, 0};
    for (const TableGlyph& g : glyphs) {
        if (!g.present) {
            w.put(0);
            continue;
        }
        const std::vector<Contour> contours = contoursOf(g.curves);
        // Bit 0 marks the glyph present, so that even a space without contours differs from the 0
        // of an absent code. Two contours filled on the right give 1 | 2 | 8 = 11.
        w.put(static_cast<unsigned>(1 | (g.curves.fillsRight ? 2 : 0) | contours.size() << 2));
        w.putSigned(g.curves.advance);
        for (const Contour& c : contours) {
            const std::vector<int> shape = shapeOf(c);
            const auto same = earlier.find(shape);
            if (same != earlier.end()) {
                // One more than the number, since 0 announces a contour in full.
                w.put(same->second + 1);
                w.putDifference(c.points[0], &pen);
            } else {
                w.put(0);
                writeContour(c, &pen, &w);
                earlier.emplace(shape, contourCount);
            }
            // Repeats are numbered too, because the decoder adds every contour to its list, copied
            // or not.
            ++contourCount;
        }
    }
    return w.bytes;
}

bool decodeGlyphTable(const unsigned char* bytes, std::size_t size,
                      std::vector<TableGlyph>* glyphs) {
    // The loop below reads one header per entry, so the table must have been encoded from
    // GLYPH_TABLE_CODES glyphs. After a failure, glyphs decoded so far remain in the output.
    glyphs->assign(GLYPH_TABLE_CODES, TableGlyph{});
    Reader r(bytes, size);
    const int unitsPerEm = static_cast<int>(r.get());
    if (!r.ok || unitsPerEm <= 0) return false;
    std::vector<Contour> contours;
    Point pen = {0, 0};
    for (TableGlyph& g : *glyphs) {
        const unsigned header = r.get();
        if (!r.ok) return false;
        if (header == 0) continue;
        g.present = true;
        g.curves.unitsPerEm = unitsPerEm;
        g.curves.fillsRight = header & 2;
        g.curves.advance = r.getSigned();
        // A count too large for the data ends at the first read past the end, since each contour
        // takes at least one byte and ok is checked every time.
        for (unsigned n = header >> 2; n > 0; --n) {
            const unsigned same = r.get();
            Contour c;
            if (same == 0) {
                if (!readContour(&r, &pen, &c)) return false;
            } else {
                if (same > contours.size()) return false;
                c = contours[same - 1];
                const Point from = c.points[0];
                const Point to = r.getDifference(&pen);
                // Shifting the finished points, instead of working out the middles again, keeps
                // the shape exact: rounding toward zero can differ on the other side of zero.
                for (Point& p : c.points)
                    p = {p.x - from.x + to.x, p.y - from.y + to.y};
            }
            if (!r.ok) return false;
            appendContour(c, &g.curves);
            contours.push_back(std::move(c));
        }
    }
    return r.ok;
}
