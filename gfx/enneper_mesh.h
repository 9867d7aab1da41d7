#pragma once
// A patch of Enneper's minimal surface over a square of its two parameters, recorded once
// into a display list of dim grey triangles with a "normal" at every vertex derived from the
// vertex's position. While it builds it writes every vertex to standard output: the three
// builds of the program make its only text output. It draws itself additively, ten units in
// front of the eye, turned by its own angle. The program's three instances, surfaces, are
// static objects with these defaults, built by the entry after the knots; the scenes advance
// their angles and draw them. Main thread.
//
// normal is plain arithmetic (gfx/enneper_geometry.cpp, no OpenGL); build and draw need the
// current context.
#include "gfx/mesh_grid.h"

#include <vector>

struct SurfaceVertex;

struct EnneperMesh {
    float resolution = 6.0f; // the grid step in both parameters is pi / resolution
    float angle = 0.0f;      // degrees, applied by draw; advanced by the scenes
    float uStart = -2.0f;    // the inner grid parameter
    float uEnd = 2.0f;
    float vStart = -2.0f; // the outer grid parameter
    float vEnd = 2.0f;
    unsigned displayList = 0; // GL display-list name, set by build

    // The absolute values of the components of the unit vector along the surface point
    // P(u, v): not the surface normal, and never negative. Sphere mapping derives the
    // surfaces' texture coordinates from it. (0, 0, 0) where P is the origin.
    Vec3 normal(float u, float v) const;

    // Records the display list (grey 0.033 triangles, no texture coordinates) and prints
    // every vertex on standard output, as it goes.
    void build();
    // The same from the vertices enneperVertices gave for this surface, so that the
    // arithmetic can run elsewhere first.
    void record(const std::vector<SurfaceVertex>& vertices);
    // Additive blending (SRC_ALPHA, ONE), depth test, lighting and culling off, 2-D texturing
    // on; replaces the model-view matrix by its own placement and calls the list. Restores
    // nothing; the texture environment, generation and binding are the caller's.
    void draw();
};

// Whether build prints the vertex listing (on by default: it is the show's only text output).
// The capture tool turns it off, since its standard output is for its own lines.
void setVertexListing(bool enabled);
