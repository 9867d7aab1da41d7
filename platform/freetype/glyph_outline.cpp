// Glyph outlines on Linux: fontconfig finds the face, FreeType reads its outlines in design
// units.
#include "platform/glyph_outline.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cctype>
#include <initializer_list>
#include <string>

namespace platform {

struct GlyphFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool unicode = false; // the face has a Unicode character map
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

// The steps of FreeType's outline, as it walks them (implied on-curve points of TrueType
// made explicit, each contour closed back to its start).
GlyphCurves& curves(void* user) {
    return *static_cast<GlyphCurves*>(user);
}

void record(GlyphCurves& c, GlyphCurves::Step step,
            std::initializer_list<const FT_Vector*> points) {
    c.steps.push_back(step);
    for (const FT_Vector* p : points) {
        c.coordinates.push_back(static_cast<int>(p->x));
        c.coordinates.push_back(static_cast<int>(p->y));
    }
}

int moveTo(const FT_Vector* to, void* user) {
    record(curves(user), GlyphCurves::MOVE, {to});
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    record(curves(user), GlyphCurves::LINE, {to});
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    record(curves(user), GlyphCurves::CONIC, {control, to});
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    record(curves(user), GlyphCurves::CUBIC, {control1, control2, to});
    return 0;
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

bool loadGlyphCurves(GlyphFace* face, unsigned char code, GlyphCurves* curves) {
    *curves = GlyphCurves{};
    if (!face) return false;
    unsigned character = characterOf(code);
    if (character == 0) return false;
    // Without a Unicode map (symbol fonts) the face's own map is asked for the code itself.
    FT_UInt glyph = FT_Get_Char_Index(face->face, face->unicode ? character : code);
    if (glyph == 0) return false;
    if (FT_Load_Glyph(face->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    FT_Outline_Funcs funcs = {};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, curves) != 0) {
        *curves = GlyphCurves{};
        return false;
    }
    curves->unitsPerEm = face->face->units_per_EM;
    curves->advance = static_cast<int>(slot->advance.x);
    // TrueType fills to the right of its contours, PostScript outlines to the left.
    curves->fillsRight = FT_Outline_Get_Orientation(&slot->outline) == FT_ORIENTATION_TRUETYPE;
    return true;
}

} // namespace platform
