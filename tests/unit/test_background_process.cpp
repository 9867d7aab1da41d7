// The background copy of the program (the shader warm-up runs in one): where it runs, how it
// is heard, and that it never outlives the process that made it.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string reportPath; // where the copy says what it found

// Writes "PID NICE NULLS" (NULLS: how many of descriptors 0-2 are /dev/null) to reportPath.
void report() {
    struct stat null, fd;
    int nulls = 0;
    if (stat("/dev/null", &null) == 0)
        for (int i = 0; i <= 2; ++i)
            if (fstat(i, &fd) == 0 && fd.st_rdev == null.st_rdev && S_ISCHR(fd.st_mode)) ++nulls;
    const std::string temporary = reportPath + ".new";
    std::ofstream(temporary) << getpid() << ' ' << getpriority(PRIO_PROCESS, 0) << ' ' << nulls;
    std::rename(temporary.c_str(), reportPath.c_str());
}

void reportAndReturn() {
    report();
}

void reportAndWaitForever() {
    report();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

struct Report {
    long pid = 0;
    int nice = 0;
    int nulls = 0;
};

// Waits up to five seconds for the copy's report.
bool readReport(Report* r) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(reportPath);
        if (in >> r->pid >> r->nice >> r->nulls) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether process `pid` has ended (gone, or a zombie nobody has collected yet).
bool ended(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    if (!(stat >> ignored)) return true;
    // The name in parentheses may hold spaces: the state follows the last ')'.
    std::string rest((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = rest.rfind(')');
    if (close == std::string::npos || close + 2 >= rest.size()) return true;
    state = rest.substr(close + 2, 1);
    return state == "Z" || state == "X";
}

bool endsWithin(long pid, int milliseconds) {
    for (int i = 0; i < milliseconds / 10; ++i) {
        if (ended(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended(pid);
}

class BackgroundProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/background-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        reportPath = dir + "/report";
    }
    void TearDown() override {
        platform::endBackgroundProcess();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};

TEST_F(BackgroundProcessTest, TheWorkRunsInACopyAtTheLowestPriorityWithItsStreamsOnNull) {
    ASSERT_TRUE(platform::startBackgroundProcess(reportAndReturn));
    Report r;
    ASSERT_TRUE(readReport(&r));
    EXPECT_NE(r.pid, long(getpid()));
    EXPECT_EQ(r.nice, 19);
    EXPECT_EQ(r.nulls, 3);
    EXPECT_TRUE(endsWithin(r.pid, 5000)) << "the copy ends when its work returns";
    platform::endBackgroundProcess();
    EXPECT_NE(getpriority(PRIO_PROCESS, 0), 19) << "this process keeps its priority";
}

TEST_F(BackgroundProcessTest, AnEndedCopyIsReapedAtOnceNotLeftAZombie) {
    ASSERT_TRUE(platform::startBackgroundProcess(reportAndReturn));
    Report r;
    ASSERT_TRUE(readReport(&r));
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = access(("/proc/" + std::to_string(r.pid)).c_str(), F_OK) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the copy " << r.pid << " stays a zombie until the program ends";
}

TEST_F(BackgroundProcessTest, OneAtATimeAndEndingStopsWorkThatNeverReturns) {
    ASSERT_TRUE(platform::startBackgroundProcess(reportAndWaitForever));
    Report r;
    ASSERT_TRUE(readReport(&r));
    EXPECT_FALSE(platform::startBackgroundProcess(reportAndReturn));
    platform::endBackgroundProcess();
    EXPECT_TRUE(ended(r.pid));
    // Once ended, another may start.
    std::remove(reportPath.c_str());
    ASSERT_TRUE(platform::startBackgroundProcess(reportAndReturn));
    EXPECT_TRUE(readReport(&r));
}

TEST_F(BackgroundProcessTest, TheCopyEndsWithTheProcessThatMadeIt) {
    const pid_t maker = fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        if (!platform::startBackgroundProcess(reportAndWaitForever)) _exit(3);
        Report r;
        _exit(readReport(&r) ? 0 : 4); // ends without ending its copy
    }
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Report r;
    ASSERT_TRUE(readReport(&r));
    EXPECT_TRUE(endsWithin(r.pid, 5000)) << "the copy " << r.pid << " outlived its maker";
}

} // namespace
