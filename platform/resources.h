#pragma once
// Embedded read-only assets, found by their numeric id (the module is 109, the pictures
// 114, 115 and 116). The bytes live as long as the process. Any thread may call this.
#include <cstddef>

// The module's name in the show's resource script. The module is found by its id; the name
// only travels through loadMusic and loadSong, which pass it on unread.
constexpr const char* MODULE_RESOURCE_NAME = "IDR_DATA4";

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
