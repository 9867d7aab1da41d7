// The warm-up's note beside the shader cache and the folder it goes in: the note is read only
// from a small regular file and never blocks, written whole or not at all and never through a
// link; the folder is the one Mesa fills, found by Mesa's own rules; the cache's entries are
// counted.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CacheNote : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::string(INVITE_BINARY_DIR "/cache_note_test/") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    }
    std::string dir;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST_F(CacheNote, OnlyASmallRegularFileIsReadAndNothingWaits) {
    const std::string note = dir + "/note";
    std::ofstream(note) << "llvmpipe\n4.5 Mesa\n123 45.6\n19\n";
    std::ofstream(dir + "/long") << std::string(641, 'x');
    { std::ofstream(dir + "/huge"); }
    ASSERT_EQ(truncate((dir + "/huge").c_str(), 4LL << 30), 0); // 4 GiB, sparse
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
    ASSERT_EQ(symlink(note.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0); // nobody writes it
    struct Case {
        const char* name;
        bool read;
    };
    const Case cases[] = {{"note", true},  {"long", false}, {"huge", false}, {"zero", false},
                          {"link", false}, {"fifo", false}, {"none", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "untouched";
        EXPECT_EQ(platform::readNote(dir + "/" + c.name, 640, &text), c.read);
        EXPECT_EQ(text, c.read ? contents(note) : "untouched");
    }
    std::string text;
    EXPECT_TRUE(platform::readNote(dir + "/long", 641, &text));
    EXPECT_EQ(text.size(), 641u);
}

// A link planted at the temporary's name, or at the note's own, is replaced, never written
// through: the file it leads to stays as it was.
TEST_F(CacheNote, TheNoteIsWrittenWholeAndNeverThroughALink) {
    const std::string note = dir + "/note", victim = dir + "/victim";
    std::ofstream(victim) << "someone else's";
    for (const std::string& planted : {note + ".partial", note}) {
        SCOPED_TRACE(planted);
        std::remove(note.c_str());
        std::remove((note + ".partial").c_str());
        ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        EXPECT_TRUE(platform::writeNote(note, "driver\nversion\n"));
        EXPECT_EQ(contents(victim), "someone else's");
        struct stat st;
        ASSERT_EQ(lstat(note.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(contents(note), "driver\nversion\n");
        EXPECT_FALSE(exists(note + ".partial"));
    }
    // A temporary left by a copy that was killed is taken over.
    std::ofstream(note + ".partial") << "half";
    EXPECT_TRUE(platform::writeNote(note, "whole\n"));
    EXPECT_EQ(contents(note), "whole\n");
    EXPECT_FALSE(exists(note + ".partial"));
}

// A write that fails (a full disk, here a file size limit) leaves no temporary and the old
// note as it was.
TEST_F(CacheNote, AFailedWriteLeavesNoTemporary) {
    const std::string note = dir + "/note";
    std::ofstream(note) << "old\n";
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = platform::writeNote(note, std::string(100, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(exists(note + ".partial"));
    EXPECT_EQ(contents(note), "old\n");
}

// Sets or unsets an environment variable for the scope, restoring it after.
struct Variable {
    std::string name;
    std::optional<std::string> saved;
    Variable(const char* n, std::optional<std::string> value) : name(n) {
        if (const char* v = std::getenv(n)) saved = v;
        if (value)
            setenv(n, value->c_str(), 1);
        else
            unsetenv(n);
    }
    ~Variable() {
        if (saved)
            setenv(name.c_str(), saved->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(ShaderCacheFolder, FollowsMesasRules) {
    const std::string home = std::string(getpwuid(getuid())->pw_dir) + "/.cache";
    using V = std::optional<std::string>;
    struct Case {
        V shader, glsl, xdg, homeVariable;
        std::string folder;
    };
    const Case cases[] = {
        {"/m", "/g", "/x", "/h", "/m"}, {"relative", {}, "/x", {}, "relative"},
        {"", {}, "/x", {}, ""}, // set to nothing: no cache at all
        {{}, "/g", "/x", {}, "/g"},     {{}, {}, "/x", "/h", "/x"},
        {{}, {}, "", "/h", ""},         {{}, {}, {}, "/somewhere/else", home}, // HOME plays no part
        {{}, {}, {}, {}, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Variable shader("MESA_SHADER_CACHE_DIR", c.shader), glsl("MESA_GLSL_CACHE_DIR", c.glsl),
            xdg("XDG_CACHE_HOME", c.xdg), homeVariable("HOME", c.homeVariable);
        EXPECT_EQ(platform::shaderCacheFolder(), c.folder);
    }
}

TEST_F(CacheNote, TheCacheEntriesAreTheFilesOfItsSubfolders) {
    EXPECT_EQ(platform::shaderCacheEntries(dir), 0);
    const std::string cache = dir + "/mesa_shader_cache";
    ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
    std::ofstream(cache + "/index") << std::string(100, 'i');
    EXPECT_EQ(platform::shaderCacheEntries(dir), 0);
    for (const char* part : {"/0e", "/4d"}) {
        ASSERT_EQ(mkdir((cache + part).c_str(), 0755), 0);
        for (const char* entry : {"/a1", "/b2", "/c3"})
            std::ofstream(cache + part + entry) << "compiled";
    }
    EXPECT_EQ(platform::shaderCacheEntries(dir), 6);
}

} // namespace
