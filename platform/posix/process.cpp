// The process on POSIX systems. The stop signals are blocked in every thread and taken with
// sigwait by a thread of their own, so they interrupt nothing and no handler runs inside a
// library call: the program looks at stopSignal where it can stop cleanly. SDL shows its
// question boxes in a child process (its own box, or zenity) and waits for it; on a stop the
// child is killed, so the wait ends and the program can go on to its own orderly end.
//
// Every child made by fork, by the program or by a library in it, goes with the program
// however that ends (SIGKILL too), takes the stop signals as any program does (the blocked
// mask would pass to zenity and keep it from ending on kill), and after a stop is not started
// at all: SDL would otherwise put up its next helper's box in place of the one just ended.
#include "platform/process.h"
#include "platform/process_state.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool outputWasClosed = false;
pid_t backgroundPid = -1; // the process startBackgroundProcess made
// Its waiter: it reaps the copy as soon as the copy ends. backgroundEnded (under
// backgroundLock) tells endBackgroundProcess that the pid may no longer be signalled.
std::thread backgroundWaiter;
std::mutex backgroundLock;
bool backgroundEnded = false;

pid_t forkingProcess = 0; // set before each fork: a child whose parent has changed is orphaned
std::atomic<unsigned> forks{0};

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void beforeFork() {
    forkingProcess = getpid();
    ++forks;
}

// In a child just made by `parent`: the child is killed when its parent ends.
void endWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above: nothing would kill this child then.
    if (getppid() != parent) raise(SIGKILL);
}

void inChild() {
    endWithParent(forkingProcess);
    if (stopSignal() != 0) raise(SIGKILL);
    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    // Ignored signals stay ignored across exec: a program started here gets the default.
    std::signal(SIGPIPE, SIG_DFL);
}

// Kills our child processes: every pid in /proc/self/task/*/children.
void killChildren() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        long pid = 0;
        while (std::fscanf(f, "%ld", &pid) == 1)
            if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
        std::fclose(f);
    }
    closedir(tasks);
}

void waitForSignals(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        // Recorded before the box's helper process is ended, so that its caller, whose wait
        // then returns, finds the stop.
        recordStopSignal(signal);
        killChildren();
    }
}

} // namespace

unsigned childrenStarted() {
    return forks.load();
}

void ensureStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) outputWasClosed = true;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open takes the lowest free descriptor, which is fd itself here.
        if (opened > 2) close(opened);
    }
}

bool standardOutputWasClosed() {
    return outputWasClosed;
}

void installStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_atfork(beforeFork, nullptr, inChild);
    std::thread(waitForSignals, signals).detach();
}

bool startBackgroundProcess(void (*work)()) {
    if (backgroundPid > 0) return false;
    const pid_t parent = getpid();
    std::fflush(nullptr); // nothing buffered here is written twice
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid > 0) {
        backgroundPid = pid;
        backgroundEnded = false;
        try {
            backgroundWaiter = std::thread([pid] {
                // Waits without reaping, so that the pid stays the copy's until it is marked.
                siginfo_t info;
                while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
                       errno == EINTR) {
                }
                std::lock_guard<std::mutex> hold(backgroundLock);
                waitpid(pid, nullptr, 0);
                backgroundEnded = true;
            });
        } catch (const std::system_error&) {
            // No thread to reap it early: endBackgroundProcess reaps it.
        }
        return true;
    }
    // The copy: it goes with this process, however that ends, also in a program that takes no
    // stop signals (where inChild has not run).
    endWithParent(parent);
    setpriority(PRIO_PROCESS, 0, 19);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null, fd);
        if (null > 2) close(null);
    }
    work();
    // No exit handlers: they belong to the program this is a copy of.
    _exit(0);
}

void endBackgroundProcess() {
    if (backgroundPid <= 0) return;
    {
        std::lock_guard<std::mutex> hold(backgroundLock);
        if (!backgroundEnded) kill(backgroundPid, SIGKILL);
    }
    if (backgroundWaiter.joinable())
        backgroundWaiter.join();
    else
        while (waitpid(backgroundPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    backgroundPid = -1;
}

std::string shaderCacheFolder() {
    for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"})
        if (const char* folder = std::getenv(name)) return folder;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry, *found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || !found->pw_dir[0]) return "";
    return std::string(found->pw_dir) + "/.cache";
}

long shaderCacheEntries(const std::string& folder) {
    const std::string cache = folder + "/mesa_shader_cache";
    DIR* top = opendir(cache.c_str());
    if (!top) return 0;
    long entries = 0;
    while (dirent* sub = readdir(top)) {
        if (sub->d_name[0] == '.') continue;
        DIR* part = opendir((cache + "/" + sub->d_name).c_str());
        if (!part) continue; // a file of the cache's own, such as its index
        while (dirent* file = readdir(part))
            if (file->d_name[0] != '.') ++entries;
        closedir(part);
    }
    closedir(top);
    return entries;
}

bool readNote(const std::string& path, std::size_t most, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat file;
    bool ok = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size >= 0 &&
              static_cast<unsigned long long>(file.st_size) <= most;
    // Read one byte more than allowed: a file that has grown since is no note either.
    std::vector<char> bytes(most + 1);
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    close(fd);
    if (!ok || got > most) return false;
    text->assign(bytes.data(), got);
    return true;
}

bool writeNote(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = open(partial.c_str(), flags, 0644);
    // Left by a copy that was killed, or planted: the name itself goes (a link, not what it
    // leads to), and the temporary is made anew.
    if (fd < 0 && errno == EEXIST && unlink(partial.c_str()) == 0)
        fd = open(partial.c_str(), flags, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    ok = close(fd) == 0 && ok;
    ok = ok && rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) unlink(partial.c_str());
    return ok;
}

std::string programFileIdentity() {
    struct stat file;
    if (stat("/proc/self/exe", &file) != 0) return "";
    return std::to_string(static_cast<long long>(file.st_size)) + " " +
           std::to_string(static_cast<long long>(file.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(file.st_mtim.tv_nsec));
}

bool standardInputIsTerminal() {
    return isatty(0) == 1;
}

} // namespace platform
