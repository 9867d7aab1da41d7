/*
 * Gives song loading one file interface over five replaceable callbacks, and supplies
 * memory-backed functions that read a block as if it were a file. The songFile functions wrap the
 * handle that the open callback returns and pass each call on to the callback set installed at
 * that moment, so the set must stay the same from a file's open to its close. For the memory
 * functions, setMemoryBlock has to come before memoryOpen, which takes the block's pointer and
 * size as they are then.
 */
#include "music/module_source.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

FileCallbacks fileCallbacks = {nullptr, nullptr, nullptr, nullptr, nullptr};

void setFileCallbacks(FileOpenFunction open, FileCloseFunction close, FileReadFunction read,
                      FileSeekFunction seek, FileTellFunction tell) {
    // All or nothing: a single null argument clears the whole set.
    if (open && close && read && seek && tell)
        fileCallbacks = {open, close, read, seek, tell};
    else
        fileCallbacks = {nullptr, nullptr, nullptr, nullptr, nullptr};
}

bool fileCallbacksInstalled() {
    return fileCallbacks.open && fileCallbacks.close && fileCallbacks.read && fileCallbacks.seek &&
           fileCallbacks.tell;
}

namespace {

const uint8_t* blockBytes = nullptr;
int32_t blockSize = 0;

MemoryFile* newMemoryFile(const uint8_t* bytes, int32_t size) {
    auto* file = static_cast<MemoryFile*>(std::calloc(1, sizeof(MemoryFile)));
    if (!file) return nullptr;
    file->size = bytes ? size : 0;
    file->cursor = 0;
    file->bytes = bytes;
    return file;
}

// The end itself is a valid position, so the cursor stays within 0..size and memoryRead never gets
// a negative remainder.
int32_t clampToFile(int64_t position, int32_t size) {
    if (position < 0) return 0;
    if (position > size) return size;
    return static_cast<int32_t>(position);
}

} // namespace

void* memoryOpen(const char* /*name*/) {
    return newMemoryFile(blockBytes, blockSize);
}

void memoryClose(void* file) {
    std::free(file);
}

int32_t memoryRead(uint8_t* buffer, int32_t length, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (length <= 0) return 0;
    int32_t n = length;
    // Summed in 64 bits because cursor + length can pass the int32_t range. With size 100 and
    // cursor 90, a request for 20 gives 10, and the next one 0.
    if (static_cast<int64_t>(file->cursor) + n >= file->size) n = file->size - file->cursor;
    if (n > 0) std::memcpy(buffer, file->bytes + file->cursor, static_cast<std::size_t>(n));
    file->cursor += n;
    return n;
}

void memorySeek(void* handle, int32_t offset, int32_t origin) {
    auto* file = static_cast<MemoryFile*>(handle);
    int64_t cursor = file->cursor;
    // Only the low byte counts: 0 from the start, 1 from the cursor, 2 from the end; others leave
    // the cursor in place.
    switch (origin & 0xFF) {
    case 0:
        cursor = offset;
        break;
    case 1:
        cursor += offset;
        break;
    case 2:
        cursor = static_cast<int64_t>(file->size) + offset;
        break;
    default:
        break;
    }
    file->cursor = clampToFile(cursor, file->size);
}

int32_t memoryTell(void* handle) {
    return static_cast<MemoryFile*>(handle)->cursor;
}

// The bytes are not copied, so they must outlive every file opened on them. Files already open
// keep their old block.
void setMemoryBlock(const uint8_t* bytes, int32_t size) {
    blockBytes = bytes;
    blockSize = bytes && size > 0 ? size : 0;
}

SongFile* songFileOpen(const char* name) {
    if (!fileCallbacks.open) return nullptr;
    // Allocated before the callback runs, so a failed allocation leaves no open handle behind.
    auto* file = static_cast<SongFile*>(std::calloc(1, sizeof(SongFile)));
    if (!file) return nullptr;
    file->handle = fileCallbacks.open(name);
    if (!file->handle) {
        std::free(file);
        return nullptr;
    }
    return file;
}

void songFileClose(SongFile* file) {
    if (!file) return;
    // The set may have been cleared while the file was open; then the handle cannot be closed.
    if (fileCallbacks.close) fileCallbacks.close(file->handle);
    std::free(file);
}

int32_t songFileRead(void* buffer, int32_t length, SongFile* file) {
    if (!file || !fileCallbacks.read) return 0;
    return fileCallbacks.read(static_cast<uint8_t*>(buffer), length, file->handle);
}

void songFileSeek(SongFile* file, int32_t offset, int32_t origin) {
    if (!file || !fileCallbacks.seek) return;
    fileCallbacks.seek(file->handle, offset, origin);
}

int32_t songFileTell(SongFile* file) {
    if (!file || !fileCallbacks.tell) return 0;
    return fileCallbacks.tell(file->handle);
}
