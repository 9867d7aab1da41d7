// Glyph outlines on Linux: fontconfig finds the face, FreeType reads its outlines in design
// units, which are scaled here to an em of 1 and flattened into straight segments.
#include "platform/glyph_outline.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace platform {

struct GlyphFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool unicode = false; // the face has a Unicode character map
    double scale = 1.0;   // ems per design unit
    std::string name;
};

namespace {

// Windows-1252 codes 0x80 to 0x9F as Unicode; 0 where the set assigns no character.
const unsigned short CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character of a byte code, or 0 for the control codes and the unassigned ones.
unsigned characterOf(unsigned char code) {
    if (code < 0x20 || code == 0x7F) return 0;
    if (code >= 0x80 && code < 0xA0) return CP1252_HIGH[code - 0x80];
    return code; // ASCII and 0xA0 to 0xFF are Latin-1
}

// A curve is cut into as many straight pieces as it takes for none of them to stray from it
// by more than one design unit of the font, the finest deviation the Windows outlines offer.
// On the largest word of the show (about 290 pixels to the em) that is under a fifth of a
// pixel, while the hundreds of tiny curves of a face like Lato Black cost only a few points.
const int MAX_CURVE_STEPS = 64;

struct Flattener {
    GlyphOutline* out;
    double scale;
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

    // Pieces for a curve whose control polygon has second differences of at most `bend`
    // (design units); the chord error of n pieces is at most k * bend / n^2 design units.
    static int stepsFor(double bend, double k) {
        double n = std::ceil(std::sqrt(k * bend));
        return std::clamp(static_cast<int>(n), 1, MAX_CURVE_STEPS);
    }
};

double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

Flattener& flattener(void* user) {
    return *static_cast<Flattener*>(user);
}

int moveTo(const FT_Vector* to, void* user) {
    Flattener& f = flattener(user);
    f.endContour();
    f.penX = to->x;
    f.penY = to->y;
    f.add(f.penX, f.penY);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    Flattener& f = flattener(user);
    f.penX = to->x;
    f.penY = to->y;
    f.add(f.penX, f.penY);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Flattener& f = flattener(user);
    double x0 = f.penX, y0 = f.penY;
    double x1 = control->x, y1 = control->y;
    double x2 = to->x, y2 = to->y;
    int steps = f.stepsFor(length(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), 0.25);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps, u = 1.0 - t;
        f.add(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    f.penX = x2;
    f.penY = y2;
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    Flattener& f = flattener(user);
    double x0 = f.penX, y0 = f.penY;
    double x1 = control1->x, y1 = control1->y;
    double x2 = control2->x, y2 = control2->y;
    double x3 = to->x, y3 = to->y;
    double bend = std::max(length(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                           length(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    int steps = f.stepsFor(bend, 0.75);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps, u = 1.0 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        f.add(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    f.penX = x3;
    f.penY = y3;
    return 0;
}

// Reverses the point order of every contour.
void reverseContours(GlyphOutline* outline) {
    int start = 0;
    for (int end : outline->contourEnds) {
        std::reverse(outline->points.begin() + start, outline->points.begin() + end);
        start = end;
    }
}

bool hasName(FcPattern* pattern, const char* object, const char* name) {
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(pattern, object, n, &value) == FcResultMatch; ++n)
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name)) == 0) return true;
    return false;
}

// One step of the search: the family to ask for, the weight to ask for, and the lowest
// weight accepted (0: any).
struct FaceRequest {
    const char* family;
    int weight;
    int minimumWeight;
};

// The installed face that fontconfig matches with `request`, as a file and a face index.
// fontconfig answers any family it does not know with its default face, so the family of its
// answer is checked, and its weight where the request names one.
bool findFace(const FaceRequest& request, std::string* file, int* index) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.weight);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;

    bool ok =
        hasName(match, FC_FAMILY, request.family) || hasName(match, FC_FULLNAME, request.family);
    int weight = 0;
    if (ok && request.minimumWeight > 0)
        ok = FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
             weight >= request.minimumWeight;
    FcBool outline = FcFalse;
    if (ok) ok = FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
    FcChar8* path = nullptr;
    if (ok) ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (ok) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

// Whether the face gives an outline for every letter and digit. A file whose glyph data is
// damaged still opens and names itself, but its characters then fail to load or come empty.
bool givesItsLetters(FT_Face face, bool unicode) {
    for (unsigned c = '0'; c <= 'z'; ++c) {
        if (!(std::isalnum(static_cast<int>(c)))) continue;
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0 && !unicode) continue; // a symbol font's own codes need not be letters
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_contours <= 0)
            return false;
    }
    return true;
}

GlyphFace* openFile(const std::string& file, int index) {
    GlyphFace* face = new GlyphFace;
    if (FT_Init_FreeType(&face->library) != 0) {
        delete face;
        return nullptr;
    }
    if (FT_New_Face(face->library, file.c_str(), index, &face->face) != 0 ||
        !FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
        if (face->face) FT_Done_Face(face->face);
        FT_Done_FreeType(face->library);
        delete face;
        return nullptr;
    }
    face->unicode = FT_Select_Charmap(face->face, FT_ENCODING_UNICODE) == 0;
    if (!givesItsLetters(face->face, face->unicode)) {
        FT_Done_Face(face->face);
        FT_Done_FreeType(face->library);
        delete face;
        return nullptr;
    }
    face->scale = 1.0 / face->face->units_per_EM;
    if (face->face->family_name) face->name = face->face->family_name;
    if (face->face->style_name) {
        if (!face->name.empty()) face->name += ' ';
        face->name += face->face->style_name;
    }
    return face;
}

} // namespace

// SDL and FreeType build no lists: the font tessellates the outlines itself.
bool buildGlyphLists(const char*, float, unsigned, int, GlyphListMetrics*) {
    return false;
}

bool hasSystemFonts() {
    return true;
}

GlyphFace* openGlyphFace(const char* faceName) {
    const FaceRequest requests[] = {
        {faceName, FC_WEIGHT_BOLD, 0},
        {"Lato", FC_WEIGHT_BLACK, FC_WEIGHT_HEAVY},
        {"DejaVu Sans", FC_WEIGHT_BOLD, FC_WEIGHT_BOLD},
    };
    for (const FaceRequest& request : requests) {
        if (!request.family || !*request.family) continue;
        std::string file;
        int index = 0;
        if (!findFace(request, &file, &index)) continue;
        if (GlyphFace* face = openFile(file, index)) return face;
    }
    return nullptr;
}

void closeGlyphFace(GlyphFace* face) {
    if (!face) return;
    FT_Done_Face(face->face);
    FT_Done_FreeType(face->library);
    delete face;
}

const char* glyphFaceName(const GlyphFace* face) {
    return face ? face->name.c_str() : "";
}

bool loadGlyphOutline(GlyphFace* face, unsigned char code, GlyphOutline* outline) {
    outline->points.clear();
    outline->contourEnds.clear();
    outline->advance = 0.0f;
    if (!face) return false;
    unsigned character = characterOf(code);
    if (character == 0) return false;
    // Without a Unicode map (symbol fonts) the face's own map is asked for the code itself.
    FT_UInt glyph = FT_Get_Char_Index(face->face, face->unicode ? character : code);
    if (glyph == 0) return false;
    if (FT_Load_Glyph(face->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    Flattener flattener{outline, face->scale};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &flattener) != 0) {
        outline->points.clear();
        outline->contourEnds.clear();
        return false;
    }
    flattener.endContour();
    // TrueType fills to the right of its contours, PostScript outlines to the left.
    if (FT_Outline_Get_Orientation(&slot->outline) == FT_ORIENTATION_TRUETYPE)
        reverseContours(outline);
    outline->advance = static_cast<float>(slot->advance.x * face->scale);
    return true;
}

} // namespace platform
