// Embedded assets on Windows: RCDATA resources of the program's own module, compiled in from
// the resource script. The locked bytes are read-only and live as long as the process.
#include "platform/resources.h"

#include "platform/win32/win_native.h"

namespace platform {

bool findResource(unsigned id, const unsigned char** data, std::size_t* size) {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_RCDATA));
    if (!found) return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded) return false;
    const void* bytes = LockResource(loaded);
    if (!bytes) return false;
    *data = static_cast<const unsigned char*>(bytes);
    *size = SizeofResource(nullptr, found);
    return true;
}

} // namespace platform
