#include "gfx/knot_mesh.h"

#include "gfx/knot_geometry.h"

#include <GL/gl.h>

void KnotMesh::build() {
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const KnotVertex& vertex : knotVertices(*this)) {
        glTexCoord2f(vertex.s, vertex.t);
        glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
        glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
    }
    glEnd();
    glEndList();
}

void KnotMesh::draw() {
    // Light 0 and the material keep OpenGL's defaults: the program sets none of them.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glCallList(displayList);
}
