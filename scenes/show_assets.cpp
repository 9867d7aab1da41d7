/*
 * Defines the shared assets: pointers start null, meshes are constructed statically.
 */
#include "scenes/show_assets.h"

TgaImage* images[3] = {nullptr, nullptr, nullptr};
Texture* textures[3] = {nullptr, nullptr, nullptr};
KnotMesh knots[3];
EnneperMesh surfaces[3];
OutlineFont* font = nullptr;
