#include "gfx/knot_mesh.h"

#include "gfx/knot_geometry.h"

#include <GL/gl.h>
#include <utility>

namespace {

void emit(const KnotVertex& vertex) {
    glTexCoord2f(vertex.s, vertex.t);
    glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
    glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
}

// The names of the knot's lists: the forward list's and, when asked for, the reversed one's.
void takeListNames(KnotMesh& knot) {
    knot.displayList = glGenLists(1);
    if (knot.withReversedList) knot.reversedList = glGenLists(1);
}

// Records the lists under the names taken: white triangles with texture coordinates and
// normals, and, when asked for, the same triangles last first.
void recordLists(const KnotMesh& knot, const std::vector<KnotVertex>& vertices) {
    glNewList(knot.displayList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const KnotVertex& vertex : vertices)
        emit(vertex);
    glEnd();
    glEndList();
    if (!knot.withReversedList) return;

    glNewList(knot.reversedList, GL_COMPILE);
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

} // namespace

void KnotMesh::build() {
    record(knotVertices(*this));
}

void KnotMesh::record(const std::vector<KnotVertex>& vertices) {
    takeListNames(*this);
    recordLists(*this, vertices);
}

void KnotMesh::recordLater(std::vector<KnotVertex> vertices) {
    takeListNames(*this);
    unrecorded = std::make_shared<const std::vector<KnotVertex>>(std::move(vertices));
}

bool KnotMesh::recordPending() {
    if (!unrecorded) return false;
    const std::shared_ptr<const std::vector<KnotVertex>> vertices = std::move(unrecorded);
    recordLists(*this, *vertices);
    return true;
}

void KnotMesh::draw() {
    recordPending();
    // Light 0 and the material keep OpenGL's defaults: the program sets none of them.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glCallList(displayList);
}

void KnotMesh::drawReversed() {
    recordPending();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glCallList(reversedList);
}
