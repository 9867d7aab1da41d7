// The module data source: installing the five file operations, the memory cursor, and the
// SongFile layer the loader reads through.
#include "music/module_source.h"
#include "music/sound_output.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests module data access at two levels: the memory operations called directly on a cursor, and
// the songFile functions going through the five operations that setFileCallbacks installed. Fake
// operations write what they receive into the shared `calls` record, which the tests compare with
// what they passed in. The installed operations and the memory block are global, so the fixture
// clears them between tests. A test that reads memory through the songFile functions sets the
// block and installs the operations before it opens.
void uninstall() {
    setFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void installMemoryBlock() {
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
}

// Fake operations that record how they were called.
struct Calls {
    int opens = 0, closes = 0, reads = 0, seeks = 0, tells = 0;
    std::string openedName;
    void* lastHandle = nullptr;
    uint8_t* lastBuffer = nullptr;
    int32_t lastLength = 0, lastOffset = 0, lastOrigin = 0;
    // An input, not a record: a test sets it to make fakeOpen return null.
    bool openFails = false;
} calls;
// Only its address matters, as a non-null handle the tests can recognise; its value is never read.
int handleObject;

void* fakeOpen(const char* name) {
    ++calls.opens;
    calls.openedName = name;
    return calls.openFails ? nullptr : &handleObject;
}
void fakeClose(void* handle) {
    ++calls.closes;
    calls.lastHandle = handle;
}
int32_t fakeRead(uint8_t* buffer, int32_t length, void* handle) {
    ++calls.reads;
    calls.lastBuffer = buffer;
    calls.lastLength = length;
    calls.lastHandle = handle;
    // Half the request, so a caller that returns the operation's count can be told from one that
    // echoes the length: 4 asked gives 2.
    return length / 2;
}
void fakeSeek(void* handle, int32_t offset, int32_t origin) {
    ++calls.seeks;
    calls.lastHandle = handle;
    calls.lastOffset = offset;
    calls.lastOrigin = origin;
}
int32_t fakeTell(void* handle) {
    ++calls.tells;
    calls.lastHandle = handle;
    return 1234;
}

class ModuleSource : public ::testing::Test {
  protected:
    void SetUp() override {
        // Also puts openFails back to false, so a failing open does not carry over into the next
        // test.
        calls = Calls{};
        uninstall();
    }
    void TearDown() override {
        uninstall();
        // The blocks are arrays local to the test bodies, which have ended by now, so the pointer
        // must not stay set for the next test.
        setMemoryBlock(nullptr, 0);
    }
};

TEST_F(ModuleSource, AFullSetIsInstalledAndAnyNullMemberClearsAllFive) {
    setFileCallbacks(fakeOpen, fakeClose, fakeRead, fakeSeek, fakeTell);
    EXPECT_EQ(fileCallbacks.open, &fakeOpen);
    EXPECT_EQ(fileCallbacks.close, &fakeClose);
    EXPECT_EQ(fileCallbacks.read, &fakeRead);
    EXPECT_EQ(fileCallbacks.seek, &fakeSeek);
    EXPECT_EQ(fileCallbacks.tell, &fakeTell);

    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        // A full set goes in first each round, so the nulls checked below come from this round's
        // missing member and not from the round before.
        setFileCallbacks(fakeOpen, fakeClose, fakeRead, fakeSeek, fakeTell);
        setFileCallbacks(missing == 0 ? nullptr : fakeOpen, missing == 1 ? nullptr : fakeClose,
                         missing == 2 ? nullptr : fakeRead, missing == 3 ? nullptr : fakeSeek,
                         missing == 4 ? nullptr : fakeTell);
        EXPECT_EQ(fileCallbacks.open, nullptr);
        EXPECT_EQ(fileCallbacks.close, nullptr);
        EXPECT_EQ(fileCallbacks.read, nullptr);
        EXPECT_EQ(fileCallbacks.seek, nullptr);
        EXPECT_EQ(fileCallbacks.tell, nullptr);
        EXPECT_FALSE(initOutput(44100));
    }
    // Installing only stores the pointers, and the refused initOutput calls none of them either.
    EXPECT_EQ(calls.opens + calls.closes + calls.reads + calls.seeks + calls.tells, 0);
}

// One step on a 10-byte file: a read of `length` or a seek, and the expected outcome.
struct CursorCase {
    const char* name;
    int32_t startCursor;
    bool isRead;
    // The length when isRead is set, otherwise the seek offset.
    int32_t lengthOrOffset;
    // Seeks only: 0 counts from the start, 1 from the cursor, 2 from the end; other low bytes move
    // nothing.
    int32_t origin;
    int32_t expectedCount; // reads only
    int32_t expectedCursor;
};

TEST_F(ModuleSource, MemoryReadAndSeekKeepTheCursorInsideTheFile) {
    const uint8_t bytes[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // Seek targets are clamped to 0..10: from the end, -4 gives 10 - 4 = 6, and from cursor 3, -4
    // gives -1 and so 0. INT32_MAX from cursor 3 must end at 10 although the plain 32-bit sum
    // would overflow. Origin 0x101 has low byte 1, so offset 2 gives 3 + 2 = 5.
    const CursorCase cases[] = {
        {"read within the file", 2, true, 3, 0, 3, 5},
        {"read exactly what remains", 4, true, 6, 0, 6, 10},
        {"read at the end", 10, true, 1, 0, 0, 10},
        {"read past the end is shortened", 7, true, 100, 0, 3, 10},
        {"read of a huge length", 3, true, INT32_MAX, 0, 7, 10},
        {"negative length copies nothing", 3, true, -5, 0, 0, 3},
        {"zero length", 3, true, 0, 0, 0, 3},
        {"seek from the start", 3, false, 7, 0, 0, 7},
        {"seek from the start, negative", 3, false, -1, 0, 0, 0},
        {"seek from the start, past the end", 3, false, 11, 0, 0, 10},
        {"seek from the current position", 3, false, 4, 1, 0, 7},
        {"seek from the current position, backwards past 0", 3, false, -4, 1, 0, 0},
        {"seek from the current position, large", 3, false, INT32_MAX, 1, 0, 10},
        {"seek to the end", 3, false, 0, 2, 0, 10},
        {"seek from the end, backwards", 3, false, -4, 2, 0, 6},
        {"seek from the end, before the start", 3, false, INT32_MIN, 2, 0, 0},
        {"origin 3 leaves the cursor", 3, false, 5, 3, 0, 3},
        {"origin -1 leaves the cursor", 3, false, 5, -1, 0, 3},
        {"only the low byte of the origin counts: 0x101 is 1", 3, false, 2, 0x101, 0, 5},
        {"only the low byte of the origin counts: 0x7FFFFF02 is 2", 3, false, -1, 0x7FFFFF02, 0, 9},
    };
    setMemoryBlock(bytes, sizeof bytes);
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* file = static_cast<MemoryFile*>(memoryOpen("x"));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->size, 10);
        // Placed by hand, so a read case does not depend on memorySeek working.
        file->cursor = c.startCursor;
        if (c.isRead) {
            // Smaller than some requested lengths, so those cases rely on the read being cut to
            // what the file has left.
            uint8_t buffer[16] = {};
            int32_t n = memoryRead(buffer, c.lengthOrOffset, file);
            EXPECT_EQ(n, c.expectedCount);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(buffer[i], bytes[c.startCursor + i]);
            // No file byte is 0 and the buffer starts zeroed, so a 0 here shows that the copy
            // stopped after n bytes.
            EXPECT_EQ(buffer[n], 0);
        } else {
            memorySeek(file, c.lengthOrOffset, c.origin);
        }
        EXPECT_EQ(file->cursor, c.expectedCursor);
        EXPECT_EQ(memoryTell(file), c.expectedCursor);
        memoryClose(file);
    }
}

TEST_F(ModuleSource, ReadingToTheEndThenReadingAgainGivesNothing) {
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    setMemoryBlock(bytes, sizeof bytes);
    installMemoryBlock();
    SongFile* file = songFileOpen("module");
    ASSERT_NE(file, nullptr);
    uint8_t buffer[8] = {};
    EXPECT_EQ(songFileRead(buffer, 5, file), 5);
    EXPECT_EQ(std::memcmp(buffer, bytes, 5), 0);
    EXPECT_EQ(songFileTell(file), 5);
    EXPECT_EQ(songFileRead(buffer, 1, file), 0);
    // Two before the end of 5 bytes is cursor 3, so the read of 8 finds only the bytes 4 and 5.
    songFileSeek(file, -2, 2);
    EXPECT_EQ(songFileRead(buffer, 8, file), 2);
    EXPECT_EQ(buffer[0], 4);
    songFileClose(file);
}

TEST_F(ModuleSource, SongFileCallsTheInstalledOperationsWithTheirArgumentOrder) {
    setFileCallbacks(fakeOpen, fakeClose, fakeRead, fakeSeek, fakeTell);
    SongFile* file = songFileOpen("tune.xm");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(calls.openedName, "tune.xm");
    EXPECT_EQ(file->handle, &handleObject);

    uint8_t buffer[4];
    // The 2 is fakeRead's own count, passed back unchanged.
    EXPECT_EQ(songFileRead(buffer, 4, file), 2);
    EXPECT_EQ(calls.lastBuffer, buffer);
    EXPECT_EQ(calls.lastLength, 4);
    EXPECT_EQ(calls.lastHandle, &handleObject);

    // The file comes first here but last in songFileRead, matching the operations' own order.
    songFileSeek(file, -7, 2);
    EXPECT_EQ(calls.lastOffset, -7);
    EXPECT_EQ(calls.lastOrigin, 2);
    EXPECT_EQ(songFileTell(file), 1234);

    // The read, seek and tell above left this same handle behind; without the reset the last check
    // would pass even if close received none.
    calls.lastHandle = nullptr;
    songFileClose(file);
    EXPECT_EQ(calls.closes, 1);
    EXPECT_EQ(calls.lastHandle, &handleObject);
}

TEST_F(ModuleSource, OpeningFailsWithoutOperationsOrWhenTheOpenFails) {
    // SetUp left no operations installed, so the open fails before any fake could be called.
    EXPECT_EQ(songFileOpen("tune.xm"), nullptr);
    EXPECT_EQ(calls.opens, 0);

    setFileCallbacks(fakeOpen, fakeClose, fakeRead, fakeSeek, fakeTell);
    calls.openFails = true;
    EXPECT_EQ(songFileOpen("tune.xm"), nullptr);
    EXPECT_EQ(calls.opens, 1);
    // A failed open yields no handle, so there is nothing to close.
    EXPECT_EQ(calls.closes, 0);
}

TEST_F(ModuleSource, ANullSongFileReadsNothingAndIgnoresSeekAndClose) {
    // With a full set installed, the zero counts below show that the null file itself stops the
    // calls, not missing operations.
    setFileCallbacks(fakeOpen, fakeClose, fakeRead, fakeSeek, fakeTell);
    uint8_t buffer[4] = {7, 7, 7, 7};
    EXPECT_EQ(songFileRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(songFileTell(nullptr), 0);
    songFileSeek(nullptr, 5, 0);
    songFileClose(nullptr);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(calls.reads + calls.seeks + calls.tells + calls.closes, 0);
}

TEST_F(ModuleSource, AFileOpenedBeforeTheOperationsWereClearedIsStillSafeToUse) {
    const uint8_t bytes[3] = {1, 2, 3};
    setMemoryBlock(bytes, sizeof bytes);
    installMemoryBlock();
    SongFile* file = songFileOpen("module");
    ASSERT_NE(file, nullptr);
    // The file keeps its handle, but reads and tells now give 0 because the operations are looked
    // up at each call.
    uninstall();
    uint8_t buffer[3] = {};
    EXPECT_EQ(songFileRead(buffer, 3, file), 0);
    EXPECT_EQ(songFileTell(file), 0);
    songFileSeek(file, 1, 0);
    // Nothing is called through a null pointer; the handle is left to its owner.
    void* handle = file->handle;
    songFileClose(file);
    // With no close operation installed, songFileClose could not pass the handle on, so the test
    // closes it from the copy taken beforehand.
    memoryClose(handle);
}

} // namespace
