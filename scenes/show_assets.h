#pragma once
// The program-wide graphics assets, created and released by the show's entry in a fixed
// order. The scenes draw with them. Main thread only.
#include "gfx/enneper_mesh.h"
#include "gfx/knot_mesh.h"
#include "gfx/outline_font.h"
#include "gfx/texture.h"
#include "gfx/tga_image.h"

// The pictures from resources 114, 115 and 116, in that order.
extern TgaImage* images[3];
// textures[i] is made from images[i].
extern Texture* textures[3];
// The three tube knots and the three Enneper surfaces: static objects with their defaults,
// built once at start-up after the entry has set the knots' parameters.
extern KnotMesh knots[3];
extern EnneperMesh surfaces[3];
// The 3-D letters of every word of the show, made after the textures.
extern OutlineFont* font;
