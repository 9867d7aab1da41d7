// Children that the program makes with fork, itself or through a library (SDL's question box
// helper, zenity): they take the stop signals that the program keeps blocked, they die with
// the program however it ends, and none starts once a stop signal has come.
#include "platform/process.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The mask of blocked signals of this process, from /proc/self/status.
unsigned long long blockedSignals() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return ~0ull;
}

bool blocked(unsigned long long mask, int signal) {
    return (mask >> (signal - 1)) & 1;
}

} // namespace

TEST(ChildProcesses, TakeTheStopSignalsAndEndWithTheProgram) {
    platform::installStopSignals();
    ASSERT_TRUE(blocked(blockedSignals(), SIGTERM)) << "the program keeps SIGTERM blocked";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const unsigned long long mask = blockedSignals();
        int deathSignal = 0;
        prctl(PR_GET_PDEATHSIG, &deathSignal);
        _exit((blocked(mask, SIGINT) ? 1 : 0) | (blocked(mask, SIGTERM) ? 2 : 0) |
              (deathSignal == SIGKILL ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "SIGINT stays blocked in the child";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "SIGTERM stays blocked in the child";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "the child outlives a program killed outright";
}

TEST(ChildProcesses, NoneStartsOnceAStopSignalHasCome) {
    platform::installStopSignals();
    kill(getpid(), SIGTERM);
    for (int i = 0; i < 500 && platform::stopSignal() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(platform::stopSignal(), SIGTERM);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0); // a helper's box would come up here
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "a child made after the stop ran its course";
}
