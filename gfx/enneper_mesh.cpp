/*
 * Records the patch into a display list and replays it. build computes the vertices and passes
 * them to record, which sets the list name that draw calls, so either must run before draw.
 */
#include "gfx/enneper_mesh.h"

#include "gfx/enneper_geometry.h"

#include <GL/gl.h>
#include <cstdio>

namespace {

bool vertexListing = true;

} // namespace

void setVertexListing(bool enabled) {
    vertexListing = enabled;
}

void EnneperMesh::build() {
    record(enneperVertices(*this));
}

void EnneperMesh::record(const std::vector<SurfaceVertex>& vertices) {
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const int corner = static_cast<int>(i % 6);
        // The list's only colour, given once per cell.
        if (corner == 0) glColor4f(0.033f, 0.033f, 0.033f, 1.0f);
        const SurfaceVertex& vertex = vertices[i];
        glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
        glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
        // printf runs during recording and is not stored in the list, so draw prints nothing and
        // setVertexListing must precede the build.
        if (vertexListing)
            std::printf(listingFormat(corner), vertex.position.x, vertex.position.y,
                        vertex.position.z);
    }
    glEnd();
    glEndList();
}

void EnneperMesh::draw() {
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The call nearest the list acts first: vertices turn about y by twice the angle, then about
    // x, then move back.
    glTranslatef(0.0f, 0.0f, -10.0f);
    glRotatef(angle, 1.0f, 0.0f, 0.0f);
    glRotatef(2.0f * angle, 0.0f, 1.0f, 0.0f);
    glCallList(displayList);
}
