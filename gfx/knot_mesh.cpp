#include "gfx/knot_mesh.h"

#include "gfx/knot_geometry.h"

#include <GL/gl.h>

namespace {

void emit(const KnotVertex& vertex) {
    glTexCoord2f(vertex.s, vertex.t);
    glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
    glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
}

} // namespace

void KnotMesh::build() {
    record(knotVertices(*this));
}

void KnotMesh::record(const std::vector<KnotVertex>& vertices) {
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const KnotVertex& vertex : vertices)
        emit(vertex);
    glEnd();
    glEndList();
    if (!withReversedList) return;

    reversedList = glGenLists(1);
    glNewList(reversedList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (std::size_t end = vertices.size() / 3 * 3; end >= 3; end -= 3)
        for (std::size_t i = end - 3; i < end; ++i)
            emit(vertices[i]);
    glEnd();
    // The current attributes as the forward list leaves them.
    if (!vertices.empty()) {
        const KnotVertex& last = vertices.back();
        glTexCoord2f(last.s, last.t);
        glNormal3f(last.normal.x, last.normal.y, last.normal.z);
    }
    glEndList();
}

void KnotMesh::draw() {
    // Light 0 and the material keep OpenGL's defaults: the program sets none of them.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glCallList(displayList);
}

void KnotMesh::drawReversed() {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glCallList(reversedList);
}
