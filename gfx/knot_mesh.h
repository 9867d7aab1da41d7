#pragma once
// A tube of triangles around a closed space curve, recorded once into a display list with a
// normal and a texture coordinate (the raw parameters u, v) at every vertex. The curve winds
// twice around the vertical axis while its radius swells five times and its height rises
// three times, closing after u has run through 4 pi. The program's three instances, knots,
// are static objects with these defaults; the entry changes a few parameters and builds each
// once, after the context exists; the scenes draw them. Main thread.
//
// position and normal are plain arithmetic (gfx/knot_geometry.cpp, no OpenGL); build and
// draw need the current context.
#include "gfx/mesh_grid.h"

#include <memory>
#include <vector>

struct KnotVertex;

struct KnotMesh {
    float resolution = 10.0f;     // the grid step in both parameters is pi / resolution
    float angle = 0.0f;           // read by no operation of the knot
    float baseRadius = 1.0f;      // R: mean horizontal radius of the centre curve
    float radiusRipple = 0.3f;    // r: amplitude of the radius modulation
    float heightAmplitude = 0.5f; // h: amplitude of the curve's height
    float tubeRadius = 0.2f;      // a: radius of the tube around the curve
    float uStart = 0.0f;          // the parameter along the curve
    float uEnd = 12.566371f;      // 4 pi
    float vStart = 0.0f;          // the parameter around the tube
    float vEnd = 6.2831855f;      // 2 pi
    float radiusScale = 1.0f;     // S: factor on the centre curve's horizontal radius
    unsigned displayList = 0;     // GL display-list name, set by build
    // Whether build also records reversedList: the same triangles, last first.
    bool withReversedList = false;
    unsigned reversedList = 0; // GL display-list name, set by build when asked for; else 0
    // The vertices of lists whose names are taken but which are not recorded yet (recordLater).
    std::shared_ptr<const std::vector<KnotVertex>> unrecorded;

    // The surface point at (u, v), radians.
    Vec3 position(float u, float v) const;
    // The vertex normal at (u, v); not of unit length in general (GL_NORMALIZE rescales it).
    Vec3 normal(float u, float v) const;

    // Records the display list: white triangles with texture coordinates and normals. With
    // withReversedList, also the reversed list.
    void build();
    // The same from the vertices knotVertices gave for this knot, so that the arithmetic can
    // run elsewhere first.
    void record(const std::vector<KnotVertex>& vertices);
    // Takes the lists' names now and records them later from `vertices`: when recordPending
    // is called, or at the first draw, so that a start-up need not wait for them.
    void recordLater(std::vector<KnotVertex> vertices);
    // Records what recordLater left. False when nothing was left.
    bool recordPending();
    // Turns on 2-D texturing, lighting and light 0 and calls the list. Changes no matrix and
    // restores nothing.
    void draw();
    // The same with the reversed list: each triangle as in the list, the triangles from the
    // last to the first. Afterwards the current texture coordinate and normal are those the
    // list leaves, as if draw had run. Needs a knot built with withReversedList.
    void drawReversed();
};

// Sets up knots[index] of the show (0 to 2) as start-up builds it: the first with the
// defaults (and its reversed list, for the knot trio), the second four times as wide, the
// third with a height amplitude and a tube radius of 1. Start-up, the tests and the benchmarks all
// take the show's knots from here.
void setUpShowKnot(KnotMesh& knot, int index);
