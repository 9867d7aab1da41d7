// The OpenGL 1.1 calls of the show, over WebGL 1. The drawing code is written against the
// fixed-function pipeline; this reproduces it with one shader program: immediate mode,
// display lists recorded once into buffers (with the state calls inside them), the three
// matrix stacks, texture generation (object-linear with the default planes, sphere map)
// computed per vertex, light 0 with the default light and material, GL_NORMALIZE, the
// texture environments modulate, replace and blend, and the framebuffer state that WebGL has
// itself (blending, depth, culling, clear, viewport). Main thread, context current.
// The shader is compiled once for each combination of those switches that is drawn with, the
// switches as constants: a software rasteriser (SwiftShader, where a browser has no GPU) pays
// for every branch of a general shader at every pixel, and that was most of a frame's time.
#include <GL/gl.h>
#include <webgl/webgl1.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- matrices ---------------------------------------------------------------------------------

struct Matrix {
    float m[16]; // column-major, as OpenGL stores it
};

Matrix identity() {
    Matrix r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

// ---- state ------------------------------------------------------------------------------------

const int ATTRIBUTE_POSITION = 0, ATTRIBUTE_COLOR = 1, ATTRIBUTE_NORMAL = 2, ATTRIBUTE_TEXCOORD = 3;
const int VERTEX_FLOATS = 14; // position 3, colour 4, normal 3, texture coordinate 4

struct Vertex {
    float position[3];
    float color[4];
    float normal[3];
    float texcoord[4];
};
static_assert(sizeof(Vertex) == VERTEX_FLOATS * sizeof(float), "packed vertex");

// Which of a list's vertex attributes the list gives itself; the others come from the
// current values when the list runs.
const unsigned HAS_COLOR = 1, HAS_NORMAL = 2, HAS_TEXCOORD = 4;

struct TextureInfo {
    bool hasImage = false;
    bool hasAlpha = false;
};

// One triangle batch recorded in a display list.
struct Batch {
    GLuint buffer = 0;
    int count = 0;
    unsigned given = 0; // HAS_* of the attributes the list gave
    Vertex last = {};   // the attribute values current at its glEnd, for those it gave
};

using Command = std::function<void()>;

struct DisplayList {
    std::vector<Command> commands;
    std::vector<GLuint> buffers;
};

// The switches a program is compiled for, packed in one number (see programKey).
using ProgramKey = unsigned;

// One compiled program and what it was last sent: uniforms belong to their program.
struct Program {
    GLuint id = 0;
    GLint uMatrices[3] = {-1, -1, -1}; // model-view, projection, texture
    GLint uNormalMatrix = -1;
    bool sentAny = false;
    Matrix sentMatrices[3];
};

struct State {
    bool initialised = false;
    GLuint streamBuffer = 0;
    std::unordered_map<ProgramKey, Program> programs;
    Program* program = nullptr; // the one in use

    std::vector<Matrix> stacks[3] = {{identity()}, {identity()}, {identity()}};
    int matrixMode = 0; // 0 model-view, 1 projection, 2 texture

    Vertex current = {{0, 0, 0}, {1, 1, 1, 1}, {0, 0, 1}, {0, 0, 0, 1}};
    bool lighting = false, light0 = false, normalize = false, texture2D = false;
    bool genS = false, genT = false;
    GLenum genModeS = GL_EYE_LINEAR, genModeT = GL_EYE_LINEAR;
    GLenum envMode = GL_MODULATE;
    GLuint boundTexture = 0;
    std::unordered_map<GLuint, TextureInfo> textures;

    // glBegin / glEnd
    bool inside = false;
    GLenum primitive = GL_TRIANGLES;
    std::vector<Vertex> primitiveVertices;
    unsigned givenInBatch = 0;

    // display lists
    std::unordered_map<GLuint, DisplayList> lists;
    GLuint nextList = 1;
    GLuint listBase = 0;
    GLuint compiling = 0; // the list being recorded, 0 when none
    DisplayList recording;
    Vertex listCurrent = {}; // attribute values the list being recorded has set so far
    unsigned listGiven = 0;
    int callDepth = 0;
};

State gl;

// What the vertex arrays were last given (a program keeps what it was sent itself). A WebGL
// call costs more than the comparison (in Chromium every call crosses to the GPU process, and
// a glyph's few triangles are drawn in a handful of batches), so a draw sends only what
// changed since the last one.
struct Sent {
    bool valid = false;
    unsigned enabledArrays = 0; // bit i: array i is enabled
    GLuint arrayBuffer = 0;     // the buffer the enabled arrays point into
    float constants[4][4];      // the values of the attributes without an array
    GLuint boundBuffer = 0;     // GL_ARRAY_BUFFER's binding
};

Sent sent;

// Deleted buffers are no longer bound, and no array points into them.
void deleteBuffers(const std::vector<GLuint>& buffers) {
    if (buffers.empty()) return;
    emscripten_glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (GLuint buffer : buffers) {
        if (sent.boundBuffer == buffer) sent.boundBuffer = 0;
        if (sent.arrayBuffer == buffer) sent.arrayBuffer = 0;
    }
}

void bindArrayBuffer(GLuint buffer) {
    if (sent.valid && sent.boundBuffer == buffer) return;
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, buffer);
    sent.boundBuffer = buffer;
}

// What glPushAttrib saves: the whole of the state this layer and WebGL hold for the show,
// whatever groups are asked for (saving more than asked restores the same picture).
struct Attributes {
    bool lighting, light0, normalize, texture2D, genS, genT;
    GLenum genModeS, genModeT, envMode;
    GLuint boundTexture;
    Vertex current;
    GLboolean blend, depthTest, cullFace, scissorTest;
    GLint blendSource, blendDestination, depthFunc, frontFace, cullMode, viewport[4];
    GLboolean colorMask[4];
};

std::vector<Attributes> attributeStack;

std::vector<Matrix>& currentStack() {
    return gl.stacks[gl.matrixMode];
}
Matrix& top() {
    return currentStack().back();
}

// While a list is recorded its commands are stored instead of run.
bool recorded(Command command) {
    if (gl.compiling == 0) return false;
    gl.recording.commands.push_back(std::move(command));
    return true;
}

// ---- the shader program -----------------------------------------------------------------------

// The shaders, specialised by the switches defined before them: LIGHTING and LIGHT0, NORMALIZE,
// GEN_S and GEN_T (0 none, 1 object linear, 2 sphere map), TEXTURING, ENV_MODE (0 modulate,
// 1 replace, 2 blend, 3 decal) and TEXTURE_HAS_ALPHA.
const char* const VERTEX_SHADER = R"(
attribute vec3 aPosition;
attribute vec4 aColor;
attribute vec3 aNormal;
attribute vec4 aTexCoord;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform mat4 uTextureMatrix;
varying vec4 vColor;
varying vec3 vTexCoord;
void main() {
    vec4 eye = uModelView * vec4(aPosition, 1.0);
    gl_Position = uProjection * eye;
#if LIGHTING || GEN_S == 2 || GEN_T == 2
    vec3 normal = uNormalMatrix * aNormal;
#if NORMALIZE
    normal = normalize(normal);
#endif
#endif
#if LIGHTING
    // Default material (ambient 0.2, diffuse 0.8, no specular or emission), the default
    // scene ambient of 0.2, and light 0 as OpenGL defines it: white, from +z of eye space.
#if LIGHT0
    float diffuse = max(normal.z, 0.0);
#else
    float diffuse = 0.0;
#endif
    vColor = vec4(clamp(vec3(0.04 + 0.8 * diffuse), 0.0, 1.0), 1.0);
#else
    vColor = aColor;
#endif
#if TEXTURING
    vec4 st = aTexCoord;
#if GEN_S == 2 || GEN_T == 2
    vec3 u = normalize(eye.xyz);
    vec3 r = u - 2.0 * normal * dot(normal, u);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
#endif
#if GEN_S == 1
    st.s = aPosition.x;
#elif GEN_S == 2
    st.s = r.x / m + 0.5;
#endif
#if GEN_T == 1
    st.t = aPosition.y;
#elif GEN_T == 2
    st.t = r.y / m + 0.5;
#endif
    vec4 t = uTextureMatrix * st;
    vTexCoord = vec3(t.s, t.t, t.q);
#else
    vTexCoord = vec3(0.0);
#endif
}
)";

const char* const FRAGMENT_SHADER = R"(
precision highp float;
uniform sampler2D uSampler;
varying vec4 vColor;
varying vec3 vTexCoord;
void main() {
    vec4 color = vColor;
#if TEXTURING
    vec4 texel = texture2DProj(uSampler, vTexCoord);
#if !TEXTURE_HAS_ALPHA
    texel.a = 1.0;
#endif
#if ENV_MODE == 0
    color = color * texel;
#elif ENV_MODE == 1
#if TEXTURE_HAS_ALPHA
    color = texel;
#else
    color = vec4(texel.rgb, color.a);
#endif
#elif ENV_MODE == 2
    // The environment colour stays OpenGL's default (0, 0, 0, 0).
    color = vec4(color.rgb * (vec3(1.0) - texel.rgb), color.a * texel.a);
#else
    color = vec4(mix(color.rgb, texel.rgb, texel.a), color.a);
#endif
#endif
    gl_FragColor = color;
}
)";

GLuint compile(GLenum type, const std::string& defines, const char* body) {
    const std::string text = defines + body;
    const char* source = text.c_str();
    GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

void initialise() {
    if (gl.initialised) return;
    gl.initialised = true;
    emscripten_glGenBuffers(1, &gl.streamBuffer);
}

// The inverse transpose of the model-view's upper 3 x 3, which carries normals to eye space.
void normalMatrix(const Matrix& mv, float out[9]) {
    const float* m = mv.m;
    float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    float s = det != 0.0f ? 1.0f / det : 0.0f;
    // (M^-1)^T is the cofactor matrix over the determinant; stored column-major.
    out[0] = A * s, out[1] = D * s, out[2] = G * s;
    out[3] = B * s, out[4] = E * s, out[5] = H * s;
    out[6] = C * s, out[7] = F * s, out[8] = I * s;
}

int genCode(bool enabled, GLenum mode) {
    if (!enabled) return 0;
    if (mode == GL_SPHERE_MAP) return 2;
    return 1; // object linear; eye linear with the default planes is not used by the show
}

int envCode(GLenum mode) {
    switch (mode) {
    case GL_REPLACE:
        return 1;
    case GL_BLEND:
        return 2;
    case GL_DECAL:
        return 3;
    default:
        return 0;
    }
}

// The switches of the current state that the shaders are compiled for.
ProgramKey programKey() {
    auto found = gl.textures.find(gl.boundTexture);
    const bool complete = found != gl.textures.end() && found->second.hasImage;
    const bool texturing = gl.texture2D && complete;
    const bool lighting = gl.lighting;
    const bool spheres =
        texturing && (genCode(gl.genS, gl.genModeS) == 2 || genCode(gl.genT, gl.genModeT) == 2);
    ProgramKey key = 0;
    key |= lighting ? 1u : 0u;
    key |= lighting && gl.light0 ? 2u : 0u;
    key |= (lighting || spheres) && gl.normalize ? 4u : 0u;
    if (texturing) {
        key |= 8u;
        key |= static_cast<unsigned>(genCode(gl.genS, gl.genModeS)) << 4;
        key |= static_cast<unsigned>(genCode(gl.genT, gl.genModeT)) << 6;
        key |= static_cast<unsigned>(envCode(gl.envMode)) << 8;
        key |= found->second.hasAlpha ? 1u << 10 : 0u;
    }
    return key;
}

Program makeProgram(ProgramKey key) {
    std::string defines;
    auto define = [&](const char* name, unsigned value) {
        defines += "#define " + std::string(name) + " " + std::to_string(value) + "\n";
    };
    define("LIGHTING", key & 1u);
    define("LIGHT0", (key >> 1) & 1u);
    define("NORMALIZE", (key >> 2) & 1u);
    define("TEXTURING", (key >> 3) & 1u);
    define("GEN_S", (key >> 4) & 3u);
    define("GEN_T", (key >> 6) & 3u);
    define("ENV_MODE", (key >> 8) & 3u);
    define("TEXTURE_HAS_ALPHA", (key >> 10) & 1u);
    Program program;
    program.id = emscripten_glCreateProgram();
    emscripten_glAttachShader(program.id, compile(GL_VERTEX_SHADER, defines, VERTEX_SHADER));
    emscripten_glAttachShader(program.id, compile(GL_FRAGMENT_SHADER, defines, FRAGMENT_SHADER));
    emscripten_glBindAttribLocation(program.id, ATTRIBUTE_POSITION, "aPosition");
    emscripten_glBindAttribLocation(program.id, ATTRIBUTE_COLOR, "aColor");
    emscripten_glBindAttribLocation(program.id, ATTRIBUTE_NORMAL, "aNormal");
    emscripten_glBindAttribLocation(program.id, ATTRIBUTE_TEXCOORD, "aTexCoord");
    emscripten_glLinkProgram(program.id);
    emscripten_glUseProgram(program.id);
    program.uMatrices[0] = emscripten_glGetUniformLocation(program.id, "uModelView");
    program.uMatrices[1] = emscripten_glGetUniformLocation(program.id, "uProjection");
    program.uMatrices[2] = emscripten_glGetUniformLocation(program.id, "uTextureMatrix");
    program.uNormalMatrix = emscripten_glGetUniformLocation(program.id, "uNormalMatrix");
    const GLint sampler = emscripten_glGetUniformLocation(program.id, "uSampler");
    if (sampler >= 0) emscripten_glUniform1i(sampler, 0);
    return program;
}

// The program for the current state, in use, with the matrices it needs sent.
void loadUniforms() {
    initialise();
    const ProgramKey key = programKey();
    auto found = gl.programs.find(key);
    if (found == gl.programs.end()) {
        found = gl.programs.emplace(key, makeProgram(key)).first;
        gl.program = nullptr; // makeProgram left it in use
    }
    Program& program = found->second;
    if (gl.program != &program) {
        if (gl.program) emscripten_glUseProgram(program.id);
        gl.program = &program;
    }
    for (int i = 0; i < 3; ++i) {
        if (program.uMatrices[i] < 0) continue;
        const Matrix& m = gl.stacks[i].back();
        if (program.sentAny && std::memcmp(m.m, program.sentMatrices[i].m, sizeof m.m) == 0)
            continue;
        emscripten_glUniformMatrix4fv(program.uMatrices[i], 1, GL_FALSE, m.m);
        program.sentMatrices[i] = m;
        if (i == 0 && program.uNormalMatrix >= 0) {
            float n[9];
            normalMatrix(m, n);
            emscripten_glUniformMatrix3fv(program.uNormalMatrix, 1, GL_FALSE, n);
        }
    }
    program.sentAny = true;
}

// Draws `count` vertices from the bound array buffer; the attributes not in `given` take the
// current values.
void drawBound(int count, unsigned given) {
    loadUniforms();
    const GLsizei stride = sizeof(Vertex);
    struct Attribute {
        int index, size, offset;
        unsigned flag;
        const float* current;
    } attributes[] = {
        {ATTRIBUTE_POSITION, 3, 0, 0, nullptr},
        {ATTRIBUTE_COLOR, 4, 3, HAS_COLOR, gl.current.color},
        {ATTRIBUTE_NORMAL, 3, 7, HAS_NORMAL, gl.current.normal},
        {ATTRIBUTE_TEXCOORD, 4, 10, HAS_TEXCOORD, gl.current.texcoord},
    };
    const bool all = !sent.valid;
    const bool sameBuffer = !all && sent.arrayBuffer == sent.boundBuffer;
    for (const Attribute& a : attributes) {
        const unsigned bit = 1u << a.index;
        if (a.flag == 0 || (given & a.flag)) {
            if (all || !(sent.enabledArrays & bit)) emscripten_glEnableVertexAttribArray(a.index);
            // An array points into the buffer that was bound when it was set.
            if (!sameBuffer || !(sent.enabledArrays & bit))
                emscripten_glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, stride,
                                                 reinterpret_cast<void*>(a.offset * sizeof(float)));
            sent.enabledArrays |= bit;
        } else {
            if (all || (sent.enabledArrays & bit)) emscripten_glDisableVertexAttribArray(a.index);
            const bool wasArray = all || (sent.enabledArrays & bit);
            sent.enabledArrays &= ~bit;
            if (!wasArray &&
                std::memcmp(sent.constants[a.index], a.current, a.size * sizeof(float)) == 0)
                continue;
            if (a.size == 4)
                emscripten_glVertexAttrib4fv(a.index, a.current);
            else
                emscripten_glVertexAttrib3fv(a.index, a.current);
            std::memcpy(sent.constants[a.index], a.current, a.size * sizeof(float));
        }
    }
    sent.arrayBuffer = sent.boundBuffer;
    sent.valid = true;
    emscripten_glDrawArrays(GL_TRIANGLES, 0, count);
}

// The primitive's vertices as separate triangles.
std::vector<Vertex> triangles(GLenum primitive, const std::vector<Vertex>& v) {
    std::vector<Vertex> out;
    const std::size_t n = v.size();
    auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
        out.push_back(v[a]);
        out.push_back(v[b]);
        out.push_back(v[c]);
    };
    switch (primitive) {
    case GL_TRIANGLES:
        for (std::size_t i = 0; i + 2 < n; i += 3)
            add(i, i + 1, i + 2);
        break;
    case GL_QUADS:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            add(i, i + 1, i + 2);
            add(i, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (std::size_t i = 0; i + 3 < n; i += 2) {
            add(i, i + 1, i + 3);
            add(i, i + 3, i + 2);
        }
        break;
    case GL_TRIANGLE_STRIP:
        for (std::size_t i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0)
                add(i, i + 1, i + 2);
            else
                add(i + 1, i, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (std::size_t i = 1; i + 1 < n; ++i)
            add(0, i, i + 1);
        break;
    default:
        break; // points and lines are not drawn by the show
    }
    return out;
}

void runList(GLuint name) {
    auto found = gl.lists.find(name);
    if (found == gl.lists.end() || gl.callDepth >= 64) return;
    ++gl.callDepth;
    const std::vector<Command>& commands = found->second.commands;
    for (std::size_t i = 0; i < commands.size(); ++i)
        commands[i]();
    --gl.callDepth;
}

void setCap(GLenum cap, bool on) {
    switch (cap) {
    case GL_LIGHTING:
        gl.lighting = on;
        return;
    case GL_LIGHT0:
        gl.light0 = on;
        return;
    case GL_NORMALIZE:
        gl.normalize = on;
        return;
    case GL_TEXTURE_2D:
        gl.texture2D = on;
        return;
    case GL_TEXTURE_GEN_S:
        gl.genS = on;
        return;
    case GL_TEXTURE_GEN_T:
        gl.genT = on;
        return;
    case GL_BLEND:
    case GL_DEPTH_TEST:
    case GL_CULL_FACE:
    case GL_SCISSOR_TEST:
    case GL_DITHER:
        if (on)
            emscripten_glEnable(cap);
        else
            emscripten_glDisable(cap);
        return;
    default:
        return; // the rest (auto normals, ...) changes nothing the show draws
    }
}

} // namespace

extern "C" {

// ---- immediate mode ---------------------------------------------------------------------------

void glBegin(GLenum mode) {
    gl.inside = true;
    gl.primitive = mode;
    gl.primitiveVertices.clear();
    gl.givenInBatch = gl.compiling ? gl.listGiven : (HAS_COLOR | HAS_NORMAL | HAS_TEXCOORD);
}

void glEnd() {
    if (!gl.inside) return;
    gl.inside = false;
    std::vector<Vertex> vertices = triangles(gl.primitive, gl.primitiveVertices);
    gl.primitiveVertices.clear();
    if (vertices.empty()) return;
    initialise();
    if (gl.compiling) {
        Batch batch;
        emscripten_glGenBuffers(1, &batch.buffer);
        bindArrayBuffer(batch.buffer);
        emscripten_glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(),
                                GL_STATIC_DRAW);
        batch.count = static_cast<int>(vertices.size());
        batch.given = gl.givenInBatch;
        batch.last = gl.listCurrent;
        gl.recording.buffers.push_back(batch.buffer);
        gl.recording.commands.push_back([batch] {
            bindArrayBuffer(batch.buffer);
            drawBound(batch.count, batch.given);
            // What the list set stays current after it, as in OpenGL.
            if (batch.given & HAS_COLOR)
                std::memcpy(gl.current.color, batch.last.color, sizeof batch.last.color);
            if (batch.given & HAS_NORMAL)
                std::memcpy(gl.current.normal, batch.last.normal, sizeof batch.last.normal);
            if (batch.given & HAS_TEXCOORD)
                std::memcpy(gl.current.texcoord, batch.last.texcoord, sizeof batch.last.texcoord);
        });
        return;
    }
    bindArrayBuffer(gl.streamBuffer);
    // New data in the buffer the arrays point into: the pointers stay right.
    emscripten_glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(),
                            GL_STREAM_DRAW);
    drawBound(static_cast<int>(vertices.size()), HAS_COLOR | HAS_NORMAL | HAS_TEXCOORD);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!gl.inside) return;
    Vertex v = gl.compiling ? gl.listCurrent : gl.current;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    gl.primitiveVertices.push_back(v);
}

void glVertex3i(GLint x, GLint y, GLint z) {
    glVertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void glVertex2f(GLfloat x, GLfloat y) {
    glVertex3f(x, y, 0.0f);
}

// Attribute calls. While a list is recorded they set the list's own values (and, outside
// glBegin/glEnd, are recorded as commands); otherwise the current values.
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    if (gl.compiling) {
        const float c[4] = {r, g, b, a};
        std::memcpy(gl.listCurrent.color, c, sizeof c);
        gl.listGiven |= HAS_COLOR;
        gl.givenInBatch |= HAS_COLOR;
        if (!gl.inside) recorded([=] { glColor4f(r, g, b, a); });
        return;
    }
    gl.current.color[0] = r;
    gl.current.color[1] = g;
    gl.current.color[2] = b;
    gl.current.color[3] = a;
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    glColor4f(r, g, b, 1.0f);
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    if (gl.compiling) {
        const float n[3] = {x, y, z};
        std::memcpy(gl.listCurrent.normal, n, sizeof n);
        gl.listGiven |= HAS_NORMAL;
        gl.givenInBatch |= HAS_NORMAL;
        if (!gl.inside) recorded([=] { glNormal3f(x, y, z); });
        return;
    }
    gl.current.normal[0] = x;
    gl.current.normal[1] = y;
    gl.current.normal[2] = z;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    if (gl.compiling) {
        const float c[4] = {s, t, 0.0f, 1.0f};
        std::memcpy(gl.listCurrent.texcoord, c, sizeof c);
        gl.listGiven |= HAS_TEXCOORD;
        gl.givenInBatch |= HAS_TEXCOORD;
        if (!gl.inside) recorded([=] { glTexCoord2f(s, t); });
        return;
    }
    gl.current.texcoord[0] = s;
    gl.current.texcoord[1] = t;
    gl.current.texcoord[2] = 0.0f;
    gl.current.texcoord[3] = 1.0f;
}
void glTexCoord2i(GLint s, GLint t) {
    glTexCoord2f(static_cast<float>(s), static_cast<float>(t));
}

// ---- matrices ---------------------------------------------------------------------------------

void glMatrixMode(GLenum mode) {
    if (recorded([=] { glMatrixMode(mode); })) return;
    gl.matrixMode = mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0;
}

void glLoadIdentity() {
    if (recorded([] { glLoadIdentity(); })) return;
    top() = identity();
}

void glPushMatrix() {
    if (recorded([] { glPushMatrix(); })) return;
    std::vector<Matrix>& stack = currentStack();
    // OpenGL's smallest depths: 32 model-view, 2 projection and texture entries.
    const std::size_t depth = gl.matrixMode == 0 ? 32 : 2;
    if (stack.size() < depth) stack.push_back(stack.back());
}

void glPopMatrix() {
    if (recorded([] { glPopMatrix(); })) return;
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() > 1) stack.pop_back();
}

void glMultMatrixf(const GLfloat* m) {
    Matrix r;
    std::memcpy(r.m, m, sizeof r.m);
    if (recorded([r] { glMultMatrixf(r.m); })) return;
    top() = multiply(top(), r);
}

void glMultMatrixd(const GLdouble* m) {
    GLfloat f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<GLfloat>(m[i]);
    glMultMatrixf(f);
}

void glLoadMatrixf(const GLfloat* m) {
    Matrix r;
    std::memcpy(r.m, m, sizeof r.m);
    if (recorded([r] { glLoadMatrixf(r.m); })) return;
    top() = r;
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    glMultMatrixf(t.m);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Matrix s = identity();
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    glMultMatrixf(s.m);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * static_cast<float>(M_PI / 180.0);
    const float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
    Matrix r = identity();
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    glMultMatrixf(r.m);
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
               GLdouble zFar) {
    GLdouble m[16] = {};
    m[0] = 2.0 * zNear / (right - left);
    m[5] = 2.0 * zNear / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0;
    m[14] = -2.0 * zFar * zNear / (zFar - zNear);
    glMultMatrixd(m);
}

// ---- display lists ----------------------------------------------------------------------------

GLuint glGenLists(GLsizei range) {
    if (range <= 0) return 0;
    GLuint first = gl.nextList;
    gl.nextList += static_cast<GLuint>(range);
    for (GLsizei i = 0; i < range; ++i)
        gl.lists[first + static_cast<GLuint>(i)];
    return first;
}

void glNewList(GLuint list, GLenum) {
    if (list == 0 || gl.compiling) return;
    gl.compiling = list;
    gl.recording = DisplayList();
    gl.listCurrent = gl.current;
    gl.listGiven = 0;
}

void glEndList() {
    if (!gl.compiling) return;
    DisplayList& target = gl.lists[gl.compiling];
    deleteBuffers(target.buffers);
    target = std::move(gl.recording);
    gl.recording = DisplayList();
    gl.compiling = 0;
}

void glCallList(GLuint list) {
    if (gl.compiling) {
        // Attributes a called list gives are not known while recording; the caller's stay.
        gl.recording.commands.push_back([list] { runList(list); });
        return;
    }
    runList(list);
}

void glListBase(GLuint base) {
    if (recorded([=] { glListBase(base); })) return;
    gl.listBase = base;
}

void glCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
    if (type != GL_UNSIGNED_BYTE || n <= 0) return;
    const GLubyte* codes = static_cast<const GLubyte*>(lists);
    for (GLsizei i = 0; i < n; ++i)
        glCallList(gl.listBase + codes[i]);
}

void glDeleteLists(GLuint list, GLsizei range) {
    for (GLsizei i = 0; i < range; ++i) {
        auto found = gl.lists.find(list + static_cast<GLuint>(i));
        if (found == gl.lists.end()) continue;
        deleteBuffers(found->second.buffers);
        gl.lists.erase(found);
    }
}

// ---- state ------------------------------------------------------------------------------------

void glEnable(GLenum cap) {
    if (recorded([=] { glEnable(cap); })) return;
    setCap(cap, true);
}

void glDisable(GLenum cap) {
    if (recorded([=] { glDisable(cap); })) return;
    setCap(cap, false);
}

GLboolean glIsEnabled(GLenum cap) {
    switch (cap) {
    case GL_LIGHTING:
        return gl.lighting;
    case GL_LIGHT0:
        return gl.light0;
    case GL_NORMALIZE:
        return gl.normalize;
    case GL_TEXTURE_2D:
        return gl.texture2D;
    case GL_TEXTURE_GEN_S:
        return gl.genS;
    case GL_TEXTURE_GEN_T:
        return gl.genT;
    default:
        return emscripten_glIsEnabled(cap);
    }
}

void glFrontFace(GLenum mode) {
    if (recorded([=] { glFrontFace(mode); })) return;
    emscripten_glFrontFace(mode);
}

void glPushAttrib(GLbitfield) {
    Attributes a;
    a.lighting = gl.lighting;
    a.light0 = gl.light0;
    a.normalize = gl.normalize;
    a.texture2D = gl.texture2D;
    a.genS = gl.genS;
    a.genT = gl.genT;
    a.genModeS = gl.genModeS;
    a.genModeT = gl.genModeT;
    a.envMode = gl.envMode;
    a.boundTexture = gl.boundTexture;
    a.current = gl.current;
    a.blend = emscripten_glIsEnabled(GL_BLEND);
    a.depthTest = emscripten_glIsEnabled(GL_DEPTH_TEST);
    a.cullFace = emscripten_glIsEnabled(GL_CULL_FACE);
    a.scissorTest = emscripten_glIsEnabled(GL_SCISSOR_TEST);
    emscripten_glGetIntegerv(GL_BLEND_SRC_RGB, &a.blendSource);
    emscripten_glGetIntegerv(GL_BLEND_DST_RGB, &a.blendDestination);
    emscripten_glGetIntegerv(GL_DEPTH_FUNC, &a.depthFunc);
    emscripten_glGetIntegerv(GL_FRONT_FACE, &a.frontFace);
    emscripten_glGetIntegerv(GL_CULL_FACE_MODE, &a.cullMode);
    emscripten_glGetIntegerv(GL_VIEWPORT, a.viewport);
    emscripten_glGetBooleanv(GL_COLOR_WRITEMASK, a.colorMask);
    attributeStack.push_back(a);
}

void glPopAttrib() {
    if (attributeStack.empty()) return;
    const Attributes a = attributeStack.back();
    attributeStack.pop_back();
    gl.lighting = a.lighting;
    gl.light0 = a.light0;
    gl.normalize = a.normalize;
    gl.texture2D = a.texture2D;
    gl.genS = a.genS;
    gl.genT = a.genT;
    gl.genModeS = a.genModeS;
    gl.genModeT = a.genModeT;
    gl.envMode = a.envMode;
    gl.boundTexture = a.boundTexture;
    gl.current = a.current;
    emscripten_glBindTexture(GL_TEXTURE_2D, a.boundTexture);
    setCap(GL_BLEND, a.blend);
    setCap(GL_DEPTH_TEST, a.depthTest);
    setCap(GL_CULL_FACE, a.cullFace);
    setCap(GL_SCISSOR_TEST, a.scissorTest);
    emscripten_glBlendFunc(a.blendSource, a.blendDestination);
    emscripten_glDepthFunc(a.depthFunc);
    emscripten_glFrontFace(a.frontFace);
    emscripten_glCullFace(a.cullMode);
    emscripten_glViewport(a.viewport[0], a.viewport[1], a.viewport[2], a.viewport[3]);
    emscripten_glColorMask(a.colorMask[0], a.colorMask[1], a.colorMask[2], a.colorMask[3]);
}

void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    emscripten_glColorMask(r, g, b, a);
}
void glPolygonMode(GLenum, GLenum) {} // filled polygons, the only mode WebGL has

void glCullFace(GLenum mode) {
    emscripten_glCullFace(mode);
}
void glBlendFunc(GLenum source, GLenum destination) {
    emscripten_glBlendFunc(source, destination);
}
void glDepthFunc(GLenum func) {
    emscripten_glDepthFunc(func);
}
void glDepthRange(GLclampd nearValue, GLclampd farValue) {
    emscripten_glDepthRangef(static_cast<GLfloat>(nearValue), static_cast<GLfloat>(farValue));
}
void glDepthMask(GLboolean flag) {
    emscripten_glDepthMask(flag);
}
void glClearDepth(GLclampd depth) {
    emscripten_glClearDepthf(static_cast<GLfloat>(depth));
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    emscripten_glClearColor(r, g, b, a);
}
void glClear(GLbitfield mask) {
    emscripten_glClear(mask);
}
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    emscripten_glViewport(x, y, width, height);
}
void glShadeModel(GLenum) {}   // smooth shading, the only model the show uses
void glHint(GLenum, GLenum) {} // WebGL interpolates with perspective correction anyway
void glReadBuffer(GLenum) {}   // WebGL reads the drawing buffer
void glDrawBuffer(GLenum) {}
void glFlush() {
    emscripten_glFlush();
}
void glFinish() {
    emscripten_glFinish();
}
GLenum glGetError() {
    return emscripten_glGetError();
}

void glGetIntegerv(GLenum name, GLint* values) {
    if (name == GL_MATRIX_MODE) {
        *values = gl.matrixMode == 1   ? GL_PROJECTION
                  : gl.matrixMode == 2 ? GL_TEXTURE
                                       : GL_MODELVIEW;
        return;
    }
    emscripten_glGetIntegerv(name, values);
}

void glGetFloatv(GLenum name, GLfloat* values) {
    switch (name) {
    case GL_MODELVIEW_MATRIX:
        std::memcpy(values, gl.stacks[0].back().m, 64);
        return;
    case GL_PROJECTION_MATRIX:
        std::memcpy(values, gl.stacks[1].back().m, 64);
        return;
    case GL_TEXTURE_MATRIX:
        std::memcpy(values, gl.stacks[2].back().m, 64);
        return;
    case GL_CURRENT_COLOR:
        std::memcpy(values, gl.current.color, 16);
        return;
    case GL_CURRENT_TEXTURE_COORDS:
        std::memcpy(values, gl.current.texcoord, 16);
        return;
    case GL_CURRENT_NORMAL:
        std::memcpy(values, gl.current.normal, 12);
        return;
    default:
        emscripten_glGetFloatv(name, values);
    }
}

void glPixelStorei(GLenum name, GLint value) {
    if (name == GL_PACK_ALIGNMENT || name == GL_UNPACK_ALIGNMENT)
        emscripten_glPixelStorei(name, value);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels) {
    if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
        emscripten_glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) return;
    // WebGL reads RGBA only: read that, then drop the alpha.
    GLint alignment = 4;
    emscripten_glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    std::vector<GLubyte> rgba(std::size_t(width) * height * 4);
    emscripten_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    emscripten_glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    emscripten_glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const std::size_t row = (std::size_t(width) * 3 + alignment - 1) / alignment * alignment;
    GLubyte* out = static_cast<GLubyte*>(pixels);
    for (GLsizei j = 0; j < height; ++j)
        for (GLsizei i = 0; i < width; ++i)
            std::memcpy(out + j * row + i * 3, &rgba[(std::size_t(j) * width + i) * 4], 3);
}

// ---- textures ---------------------------------------------------------------------------------

void glGenTextures(GLsizei n, GLuint* names) {
    emscripten_glGenTextures(n, names);
    for (GLsizei i = 0; i < n; ++i)
        gl.textures[names[i]];
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
    emscripten_glDeleteTextures(n, names);
    for (GLsizei i = 0; i < n; ++i)
        gl.textures.erase(names[i]);
}

void glBindTexture(GLenum target, GLuint name) {
    if (recorded([=] { glBindTexture(target, name); })) return;
    gl.boundTexture = name;
    gl.textures[name];
    emscripten_glBindTexture(target, name);
}

void glTexImage2D(GLenum target, GLint level, GLint components, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    // OpenGL 1.1 takes a component count or a format; WebGL wants the format itself.
    GLenum internal = static_cast<GLenum>(components);
    if (components == 3) internal = GL_RGB;
    if (components == 4) internal = GL_RGBA;
    if (components == 1) internal = GL_LUMINANCE;
    if (components == 2) internal = GL_LUMINANCE_ALPHA;
    if (internal != format) return; // WebGL 1 converts nothing
    emscripten_glTexImage2D(target, level, internal, width, height, border, format, type, pixels);
    if (level == 0) {
        TextureInfo& info = gl.textures[gl.boundTexture];
        info.hasImage = width > 0 && height > 0;
        info.hasAlpha = format == GL_RGBA || format == GL_LUMINANCE_ALPHA;
    }
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const GLvoid* pixels) {
    emscripten_glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                         GLsizei width, GLsizei height) {
    emscripten_glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    if (recorded([=] { glTexParameteri(target, name, value); })) return;
    // WebGL has no GL_CLAMP: its edge clamp is what the show's full-screen copies need.
    if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP)
        value = GL_CLAMP_TO_EDGE;
    emscripten_glTexParameteri(target, name, value);
}

void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
    glTexParameteri(target, name, static_cast<GLint>(value));
}

void glTexEnvf(GLenum, GLenum name, GLfloat value) {
    if (recorded([=] { glTexEnvf(GL_TEXTURE_ENV, name, value); })) return;
    if (name == GL_TEXTURE_ENV_MODE) gl.envMode = static_cast<GLenum>(value);
}

void glTexEnvi(GLenum target, GLenum name, GLint value) {
    glTexEnvf(target, name, static_cast<GLfloat>(value));
}

void glTexGeni(GLenum coord, GLenum name, GLint value) {
    if (recorded([=] { glTexGeni(coord, name, value); })) return;
    if (name != GL_TEXTURE_GEN_MODE) return;
    if (coord == GL_S) gl.genModeS = static_cast<GLenum>(value);
    if (coord == GL_T) gl.genModeT = static_cast<GLenum>(value);
}

} // extern "C"
