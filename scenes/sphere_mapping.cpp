/*
 * Switches texturing to sphere mapping with textures[0]; a caller wanting another picture binds it
 * afterwards.
 */
#include "scenes/sphere_mapping.h"

#include "scenes/show_assets.h"

#include <GL/gl.h>

void useSphereMapping() {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    // Keeps the black that fadeScreen leaves current from darkening the texels.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    textures[0]->bind();
}
