#pragma once
// Embedded read-only assets, found by their numeric id (resource_ids.h names them). The bytes
// live as long as the process. Any thread may call this.
#include "resources/resource_ids.h"

#include <cstddef>

struct EmbeddedResource {
    unsigned id;
    const unsigned char* data;
    std::size_t size;
};

// The build's table of assets, ended by an entry with a null data pointer.
extern const EmbeddedResource embeddedResources[];

namespace platform {

// Finds resource `id`; false when the program holds no such resource.
bool findResource(unsigned id, const unsigned char** data, std::size_t* size);

} // namespace platform
