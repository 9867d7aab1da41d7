#include "gfx/glyph_flattening.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::GlyphCurves;
using platform::GlyphOutline;
using platform::GlyphPoint;

// One design unit is the finest deviation the Windows outlines offer. On the largest word of
// the show (about 290 pixels to the em) that is under a fifth of a pixel, while the hundreds of
// tiny curves of a face like Lato Black cost only a few points.
const int MAX_CURVE_STEPS = 64;

struct Flattener {
    GlyphOutline* out;
    double scale;                  // ems per design unit
    double penX = 0.0, penY = 0.0; // design units
    int contourStart = 0;

    void add(double x, double y) {
        GlyphPoint p = {static_cast<float>(x * scale), static_cast<float>(y * scale)};
        if (static_cast<int>(out->points.size()) > contourStart) {
            const GlyphPoint& last = out->points.back();
            if (last.x == p.x && last.y == p.y) return; // no zero-length segments
        }
        out->points.push_back(p);
    }

    // Closes the contour being built: drops the point that repeats its start, and the whole
    // contour when it encloses no area.
    void endContour() {
        int end = static_cast<int>(out->points.size());
        if (end - contourStart >= 2) {
            const GlyphPoint& first = out->points[contourStart];
            const GlyphPoint& last = out->points.back();
            if (first.x == last.x && first.y == last.y) --end;
        }
        if (end - contourStart >= 3) {
            out->points.resize(end);
            out->contourEnds.push_back(end);
        } else {
            out->points.resize(contourStart);
        }
        contourStart = static_cast<int>(out->points.size());
    }

    void moveTo(double x, double y) {
        endContour();
        lineTo(x, y);
    }

    void lineTo(double x, double y) {
        penX = x;
        penY = y;
        add(penX, penY);
    }

    void conicTo(double x1, double y1, double x2, double y2) {
        const double x0 = penX, y0 = penY;
        const int steps = stepsFor(length(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), 0.25);
        for (int i = 1; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps, u = 1.0 - t;
            add(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
        }
        penX = x2;
        penY = y2;
    }

    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        const double x0 = penX, y0 = penY;
        const double bend = std::max(length(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                                     length(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
        const int steps = stepsFor(bend, 0.75);
        for (int i = 1; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps, u = 1.0 - t;
            double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            add(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
        }
        penX = x3;
        penY = y3;
    }

    static double length(double x, double y) { return std::sqrt(x * x + y * y); }

    // Pieces for a curve whose control polygon has second differences of at most `bend`
    // (design units); the chord error of n pieces is at most k * bend / n^2 design units.
    static int stepsFor(double bend, double k) {
        double n = std::ceil(std::sqrt(k * bend));
        return std::clamp(static_cast<int>(n), 1, MAX_CURVE_STEPS);
    }
};

// Reverses the point order of every contour.
void reverseContours(GlyphOutline* outline) {
    int start = 0;
    for (int end : outline->contourEnds) {
        std::reverse(outline->points.begin() + start, outline->points.begin() + end);
        start = end;
    }
}

} // namespace

void flattenGlyph(const GlyphCurves& curves, GlyphOutline* outline) {
    *outline = GlyphOutline{};
    const double scale = 1.0 / curves.unitsPerEm;
    Flattener f{outline, scale};
    const std::vector<int>& c = curves.coordinates;
    std::size_t at = 0;
    for (unsigned char step : curves.steps) {
        switch (step) {
        case GlyphCurves::MOVE:
            f.moveTo(c[at], c[at + 1]);
            at += 2;
            break;
        case GlyphCurves::LINE:
            f.lineTo(c[at], c[at + 1]);
            at += 2;
            break;
        case GlyphCurves::CONIC:
            f.conicTo(c[at], c[at + 1], c[at + 2], c[at + 3]);
            at += 4;
            break;
        default:
            f.cubicTo(c[at], c[at + 1], c[at + 2], c[at + 3], c[at + 4], c[at + 5]);
            at += 6;
            break;
        }
    }
    f.endContour();
    if (curves.fillsRight) reverseContours(outline);
    outline->advance = static_cast<float>(curves.advance * scale);
}
