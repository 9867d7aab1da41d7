#pragma once
// Where the module loader's bytes come from: five pluggable file operations that the host
// installs before anything else, a read cursor over a block of memory that the caller owns
// (the embedded module, or a module of a tool or a test), and the thin SongFile layer through
// which the loader calls the installed operations.
//
// Main thread only, during start-up, before the mixing thread exists; nothing is locked.
#include <cstdint>

using FileOpenFunction = void* (*)(const char* name);
using FileCloseFunction = void (*)(void* handle);
using FileReadFunction = int32_t (*)(uint8_t* buffer, int32_t length, void* handle);
using FileSeekFunction = void (*)(void* handle, int32_t offset, int32_t origin);
using FileTellFunction = int32_t (*)(void* handle);

// The argument orders differ between members (the buffer first for read, the handle first for
// seek); they are part of the interface.
struct FileCallbacks {
    FileOpenFunction open;   // opaque handle, or null on failure
    FileCloseFunction close; // releases the handle
    FileReadFunction read;   // copies up to length bytes from the cursor; returns the count
    FileSeekFunction seek;   // origin 0 start, 1 current, 2 end (only its low byte counts)
    FileTellFunction tell;   // cursor in bytes from the start
};

// The installed set; all null until installed.
extern FileCallbacks fileCallbacks;

// Whether all five operations are installed, as a play needs them.
bool fileCallbacksInstalled();

// Installs the five operations when all are non-null; otherwise clears all five, so a partial
// set is never installed.
void setFileCallbacks(FileOpenFunction open, FileCloseFunction close, FileReadFunction read,
                      FileSeekFunction seek, FileTellFunction tell);

// The handle of the memory operations: a read cursor over read-only bytes it does not own.
struct MemoryFile {
    int32_t size;
    int32_t cursor; // always within 0..size
    const uint8_t* bytes;
};

// The memory operations: memoryOpen opens a cursor over the block last given to
// setMemoryBlock, whatever the name. The block is the caller's, who keeps it alive while it
// may be opened (the show hands it the embedded module; tools and tests a module of their
// own). No block, or a size of 0 or less, gives a file of size 0. Null only when memory runs
// out.
void setMemoryBlock(const uint8_t* bytes, int32_t size);
void* memoryOpen(const char* name);
void memoryClose(void* file);
int32_t memoryRead(uint8_t* buffer, int32_t length, void* file);
void memorySeek(void* file, int32_t offset, int32_t origin);
int32_t memoryTell(void* file);

// The loader's handle of an open source.
struct SongFile {
    void* handle; // what the installed open returned
};

// Null when no operations are installed, the open fails or memory runs out.
SongFile* songFileOpen(const char* name);
void songFileClose(SongFile* file);                                 // null: nothing
int32_t songFileRead(void* buffer, int32_t length, SongFile* file); // null: 0
void songFileSeek(SongFile* file, int32_t offset, int32_t origin);  // null: nothing
int32_t songFileTell(SongFile* file);                               // null: 0
