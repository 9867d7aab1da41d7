// make-glyph-table: writes the letters built into the program (gfx/glyph_table.h), which the
// font draws where no system face can be used and the web page, which reads no font files,
// always. For every byte code the outline comes from the native platform layer (the face the
// Linux build chooses, flattened the same way) and its filled area from the GLU tessellator
// with the settings of the font (non-zero winding, normal +z, plain triangles only), recorded
// as the tessellator's callbacks deliver it: the vertices it adds where contours cross, then
// the vertex of each triangle corner in order.
//
//   make-glyph-table FACE OUT.cpp
//
// The outlines are snapped to the table's grid before they are tessellated, so the triangles
// are exactly those GLU makes of the outlines the table holds.
#include "gfx/glyph_tessellation.h"
#include "platform/glyph_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/glyph_table.h"

namespace {

const int GLYPH_COUNT = GLYPH_TABLE_CODES; // codes 0 to 254, as the font builds them

// The outline's points on the table's grid (GLYPH_TABLE_UNITS to the em, a few hundredths of
// a pixel on the largest word), so that the web build's outlines are exactly those that were
// tessellated here.
void snapToGrid(platform::GlyphOutline* outline) {
    auto snap = [](float v) {
        return static_cast<float>(std::lround(v * GLYPH_TABLE_UNITS)) / GLYPH_TABLE_UNITS;
    };
    std::vector<platform::GlyphPoint> points;
    std::vector<int> ends;
    int start = 0;
    for (int end : outline->contourEnds) {
        const std::size_t first = points.size();
        for (int i = start; i < end; ++i) {
            const platform::GlyphPoint p = {snap(outline->points[i].x), snap(outline->points[i].y)};
            // Points that fall together on the grid would make zero-length segments.
            if (points.size() > first && points.back().x == p.x && points.back().y == p.y) continue;
            points.push_back(p);
        }
        if (points.size() > first + 1 && points.back().x == points[first].x &&
            points.back().y == points[first].y)
            points.pop_back();
        if (points.size() < first + 3)
            points.resize(first); // a contour too small for the grid
        else
            ends.push_back(static_cast<int>(points.size()));
        start = end;
    }
    outline->points = points;
    outline->contourEnds = ends;
}

// Corner indices as bytes: the difference from the previous corner of the glyph when it fits
// in -127..127, else the marker -128 and the index in two bytes, low byte first.
void encodeCorners(const std::vector<int>& corners, std::vector<int>* out) {
    int previous = 0;
    for (int index : corners) {
        const int difference = index - previous;
        if (difference >= -127 && difference <= 127) {
            out->push_back(difference);
        } else {
            out->push_back(-128);
            out->push_back(static_cast<signed char>(index & 0xFF));
            out->push_back(static_cast<signed char>(index >> 8));
        }
        previous = index;
    }
}

// Floats written so that they read back bit for bit.
void putFloats(std::FILE* f, const char* name, const std::vector<float>& values) {
    std::fprintf(f, "const float %s[] = {", name);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::fprintf(f, "%s%.9g,", i % 8 == 0 ? "\n    " : " ", static_cast<double>(values[i]));
    std::fprintf(f, "%s0};\n", values.empty() ? "" : "\n    ");
}

void putInts(std::FILE* f, const char* type, const char* name, const std::vector<int>& values) {
    std::fprintf(f, "const %s %s[] = {", type, name);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::fprintf(f, "%s%d,", i % 16 == 0 ? "\n    " : " ", values[i]);
    std::fprintf(f, "%s0};\n", values.empty() ? "" : "\n    ");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-glyph-table FACE OUT.cpp\n");
        return 2;
    }
    platform::GlyphFace* face = platform::openGlyphFace(argv[1]);
    if (!face) {
        std::fprintf(stderr, "make-glyph-table: no face for \"%s\" nor its fallbacks\n", argv[1]);
        return 1;
    }
    GLUtesselator* tess = newGlyphTessellator();
    if (!tess) return 1;

    std::vector<float> combined, advances;
    std::size_t triangles = 0;
    std::vector<int> points, contourEnds, corners, entries;
    for (int code = 0; code < GLYPH_COUNT; ++code) {
        platform::GlyphOutline outline;
        GlyphTessellation r;
        const bool present =
            platform::loadGlyphOutline(face, static_cast<unsigned char>(code), &outline);
        snapToGrid(&outline);
        if (present) tessellateGlyph(tess, outline, &r);
        const std::size_t added =
            r.vertices.size() - std::min(r.vertices.size(), outline.points.size());
        // present, failed, points, contours, combined vertices, corners
        entries.insert(entries.end(),
                       {present ? 1 : 0, r.failed ? 1 : 0, static_cast<int>(outline.points.size()),
                        static_cast<int>(outline.contourEnds.size()), static_cast<int>(added),
                        static_cast<int>(r.corners.size())});
        encodeCorners(r.corners, &corners);
        triangles += r.corners.size() / 3;
        advances.push_back(outline.advance);
        for (const platform::GlyphPoint& p : outline.points) {
            points.push_back(static_cast<int>(std::lround(p.x * GLYPH_TABLE_UNITS)));
            points.push_back(static_cast<int>(std::lround(p.y * GLYPH_TABLE_UNITS)));
        }
        contourEnds.insert(contourEnds.end(), outline.contourEnds.begin(),
                           outline.contourEnds.end());
        for (std::size_t i = r.vertices.size() - added; i < r.vertices.size(); ++i) {
            combined.push_back(r.vertices[i].x);
            combined.push_back(r.vertices[i].y);
        }
    }
    gluDeleteTess(tess);

    const std::string temporary = std::string(argv[2]) + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "make-glyph-table: cannot write %s\n", argv[2]);
        platform::closeGlyphFace(face);
        return 1;
    }
    std::fprintf(f, "// Generated by make-glyph-table; do not edit.\n"
                    "#include \"gfx/glyph_table.h\"\n\n");
    std::fprintf(f, "const char glyphTableFace[] = \"%s\";\n", platform::glyphFaceName(face));
    putInts(f, "int", "glyphTableEntries", entries);
    putFloats(f, "glyphTableAdvances", advances);
    putInts(f, "short", "glyphTablePoints", points);
    putInts(f, "unsigned short", "glyphTableContourEnds", contourEnds);
    putFloats(f, "glyphTableCombined", combined);
    putInts(f, "signed char", "glyphTableCorners", corners);
    bool ok = std::ferror(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), argv[2]) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "make-glyph-table: cannot write %s\n", argv[2]);
        platform::closeGlyphFace(face);
        return 1;
    }
    std::printf("make-glyph-table: %s, %zu points, %zu triangles\n", platform::glyphFaceName(face),
                points.size() / 2, triangles);
    platform::closeGlyphFace(face);
    return 0;
}
