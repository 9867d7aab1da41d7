// The tools' output files and command lines, below the programs: what an unfinished or failed
// write leaves, where the bytes go for each kind of target, and how options are read.
#include "text/numbers.h"
#include "tools/common/arguments.h"
#include "tools/common/output_file.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/output-file-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

TEST_F(OutputFileTest, TheTargetChangesOnlyWhenTheFileIsComplete) {
    const std::string path = dir + "/a.bin";
    std::ofstream(path) << "old";
    chmod(path.c_str(), 0640);
    {
        tools::OutputFile out;
        ASSERT_TRUE(out.open(path)) << out.error();
        EXPECT_FALSE(out.direct());
        // More than one gathering buffer, so that some of it has reached the temporary.
        const std::string big(3 << 20, 'x');
        ASSERT_TRUE(out.write(big.data(), big.size()));
        EXPECT_EQ(slurp(path), "old");
        EXPECT_TRUE(exists(out.writePath()));
        // Never committed: the destructor removes the temporary.
    }
    EXPECT_EQ(slurp(path), "old");
    EXPECT_FALSE(exists(path + ".partial"));

    tools::OutputFile out;
    ASSERT_TRUE(out.open(path));
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(slurp(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the target's permissions are kept";
    EXPECT_FALSE(exists(path + ".partial"));
}

TEST_F(OutputFileTest, ALinkLeadsToItsFileAndADeviceIsWrittenInto) {
    std::ofstream(dir + "/real.bin") << "old";
    ASSERT_EQ(symlink("real.bin", (dir + "/link.bin").c_str()), 0);
    tools::OutputFile out;
    ASSERT_TRUE(out.open(dir + "/link.bin")) << out.error();
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit());
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(dir + "/real.bin"), "new");

    tools::OutputFile full;
    ASSERT_TRUE(full.open("/dev/full")) << full.error();
    EXPECT_TRUE(full.direct());
    full.write("x", 1); // gathered; the device refuses it when it is written out
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(full.error(), "cannot write /dev/full: No space left on device");
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsRefusedWithTheReason) {
    tools::OutputFile out;
    EXPECT_FALSE(out.open(dir + "/missing/a.bin"));
    EXPECT_EQ(out.error(), "cannot write " + dir + "/missing/a.bin: No such file or directory");
    EXPECT_FALSE(out.open(dir));
    EXPECT_EQ(out.error(), "cannot write " + dir + ": Is a directory");
    std::string why;
    EXPECT_FALSE(tools::checkWritable(dir + "/missing/a.bin", &why));
    EXPECT_EQ(why, "cannot write " + dir + "/missing/a.bin: No such file or directory");
    EXPECT_TRUE(tools::checkWritable(dir + "/new.bin", &why));
    EXPECT_FALSE(exists(dir + "/new.bin")) << "a check leaves nothing behind";
}

TEST_F(OutputFileTest, AStopRemovesTheOpenTemporaries) {
    tools::OutputFile a, b;
    ASSERT_TRUE(a.open(dir + "/a.bin"));
    ASSERT_TRUE(b.open(dir + "/b.bin"));
    EXPECT_NE(a.writePath(), b.writePath());
    tools::removeTemporaries();
    EXPECT_FALSE(exists(a.writePath()));
    EXPECT_FALSE(exists(b.writePath()));
    a.discard();
    b.discard();
}

// A stop arriving while files are written one after another, as the capture writes its
// frames: whether the signal comes while a temporary is being made or between the removal and
// the end of the process, nothing is left behind. Each run is a child process that writes
// until its own SIGINT ends it.
TEST_F(OutputFileTest, AStopWhileFilesAreBeingWrittenLeavesNoTemporary) {
    for (int run = 0; run < 40; ++run) {
        const std::string folder = dir + "/run" + std::to_string(run);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            platform::installStopSignals();
            tools::endOnStopSignal();
            for (int i = 0;; ++i) {
                tools::OutputFile out;
                if (!out.open(folder + "/f" + std::to_string(i % 3))) _exit(3);
                out.write("frame", 5);
                if (i == 50 + run) kill(getpid(), SIGINT);
                if (!out.commit()) _exit(4);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run;
        ASSERT_EQ(WEXITSTATUS(status), 130) << "run " << run;
    }
    EXPECT_EQ(std::system(("test -z \"$(find '" + dir + "' -name '*.partial*')\"").c_str()), 0);
}

// What sits at NAME.partial: a file a killed run left is taken over (and gone after the
// commit); a link or a folder there is nobody's temporary and is left as it is.
TEST_F(OutputFileTest, OnlyAnAbandonedTemporaryIsTakenOver) {
    const std::string path = dir + "/t.bin";
    std::ofstream(dir + "/victim") << "victim";
    const struct {
        const char* what;
        std::string make;
        bool takenOver;
    } cases[] = {
        {"a file left behind", "echo stale >'" + path + ".partial'", true},
        {"a link", "ln -s victim '" + path + ".partial'", false},
        {"a folder", "mkdir '" + path + ".partial'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(c.make.c_str()), 0);
        tools::OutputFile out;
        ASSERT_TRUE(out.open(path)) << out.error();
        EXPECT_EQ(out.writePath(), c.takenOver ? path + ".partial" : path + ".partial1");
        ASSERT_TRUE(out.write("new", 3));
        ASSERT_TRUE(out.commit()) << out.error();
        EXPECT_EQ(slurp(path), "new");
        EXPECT_EQ(exists(path + ".partial"), !c.takenOver);
        EXPECT_FALSE(exists(path + ".partial1"));
        EXPECT_EQ(slurp(dir + "/victim"), "victim");
        std::system(("rm -rf '" + path + ".partial'").c_str());
    }
}

TEST_F(OutputFileTest, SeekingGoesBackToFillInAHeader) {
    tools::OutputFile out;
    ASSERT_TRUE(out.open(dir + "/h.bin"));
    ASSERT_TRUE(out.write("....body", 8));
    long long at = -1;
    ASSERT_TRUE(out.seek(0, SEEK_SET, &at));
    EXPECT_EQ(at, 0);
    ASSERT_TRUE(out.write("head", 4));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(slurp(dir + "/h.bin"), "headbody");
}

TEST(ToolArguments, OptionsTakeTheirValueAttachedOrNext) {
    const char* argv[] = {"tool", "--rate=8000", "--seconds", "2", "--all=x", "-", "--wav"};
    tools::Arguments args(7, const_cast<char**>(argv));
    std::string v;
    EXPECT_EQ(args.take(), "--rate");
    EXPECT_TRUE(args.hasAttachedValue());
    ASSERT_TRUE(args.value(&v));
    EXPECT_EQ(v, "8000");
    EXPECT_EQ(args.take(), "--seconds");
    EXPECT_FALSE(args.hasAttachedValue());
    ASSERT_TRUE(args.value(&v));
    EXPECT_EQ(v, "2");
    EXPECT_EQ(args.take(), "--all");
    EXPECT_TRUE(args.hasAttachedValue()) << "a flag given a value can be refused";
    const std::string name = args.take();
    EXPECT_EQ(name, "-");
    EXPECT_FALSE(tools::isOption(name)) << "- names standard output";
    EXPECT_EQ(args.take(), "--wav");
    EXPECT_FALSE(args.value(&v));
    EXPECT_TRUE(args.done());
}

TEST(ToolArguments, NumbersAreTheWholeTextAndFinite) {
    double d = 0;
    long n = 0;
    EXPECT_TRUE(parseNumber("1e-9", &d));
    EXPECT_DOUBLE_EQ(d, 1e-9);
    for (const char* bad : {"", " 1", "1 ", "1s", "inf", "nan", "0x"})
        EXPECT_FALSE(parseNumber(bad, &d)) << bad;
    EXPECT_TRUE(parseWhole("60", &n));
    EXPECT_EQ(n, 60);
    for (const char* bad : {"", "6.0", "60fps", "99999999999999999999"})
        EXPECT_FALSE(parseWhole(bad, &n)) << bad;
}

} // namespace
