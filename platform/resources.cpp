/*
 * Scans the embedded table from its start and hands out the stored pointer, copying no bytes.
 */
#include "platform/resources.h"

namespace platform {

bool findResource(unsigned id, const unsigned char** data, std::size_t* size) {
    for (const EmbeddedResource* r = embeddedResources; r->data; ++r) {
        if (r->id == id) {
            *data = r->data;
            *size = r->size;
            return true;
        }
    }
    // On a miss, `*data` and `*size` keep their old values.
    return false;
}

} // namespace platform
