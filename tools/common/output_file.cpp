#include "tools/common/output_file.h"

#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace tools {

namespace {

constexpr std::size_t GATHER_BYTES = 1 << 20;

// The temporaries now open, for the stop handler. A slot is held (CLAIMING, its name
// published) while the file is created and becomes ready once the file is ours; it is held
// again while the file is renamed into place, and freed after that or its removal. The stop
// handler first sets `stopping`, then waits out every slot held and removes what is ready: a
// writer that holds a slot afterwards sees `stopping` and neither creates nor renames, so no
// temporary is made between the removal and the end of the process, one being created is
// never missed, and no rename fails because the handler took its file away.
constexpr int SLOTS = 8;
constexpr std::size_t NAME_BYTES = 4096;
enum SlotState { FREE, CLAIMING, READY };
struct Slot {
    std::atomic<int> state{FREE};
    char name[NAME_BYTES];
};
Slot slots[SLOTS];
std::atomic<bool> stopping{false};

// A slot for `name`, or -1 when none is free (the temporary then goes unlisted).
int publish(const std::string& name) {
    if (name.size() >= NAME_BYTES) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        int expected = FREE;
        if (slots[i].state.compare_exchange_strong(expected, CLAIMING)) {
            std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
            return i;
        }
    }
    return -1;
}

// Called with the slot held (CLAIMING) just before a step that the stop handler must not
// overlap: making the temporary, renaming it into place. Once a stop has begun, the process
// is about to end on the handler's thread, so this thread leaves the slot as `restore` for the
// handler and waits for that end, instead of making a file nobody would remove or reporting
// the failure of a file the handler has removed.
void awaitStopIfStopping(int slot, SlotState restore) {
    if (!stopping.load()) return;
    if (slot >= 0) slots[slot].state.store(restore);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

void markReady(int slot) {
    if (slot >= 0) slots[slot].state.store(READY);
}

void withdraw(int slot) {
    if (slot >= 0) slots[slot].state.store(FREE);
}

std::string reasonOf(int error) {
    return std::strerror(error);
}

#ifndef _WIN32
// Follows symbolic links from `path` to the name of the file they lead to, which need not
// exist yet. False with errno set when a link cannot be read or the chain does not end.
bool followLinks(std::string path, std::string* out) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            *out = path; // a new file
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *out = path;
            return true;
        }
        std::vector<char> link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return false;
        std::string next(link.data(), std::size_t(n));
        if (!next.empty() && next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    errno = ELOOP;
    return false;
}

bool sameFileAsStandardOutput(const struct stat& st) {
    struct stat out;
    return fstat(1, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}
#endif

// Opens `name` as a new file of our own; the umask applies as to any new file.
int createNew(const std::string& name) {
#ifdef _WIN32
    return ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
#endif
}

#ifndef _WIN32
// Whether the file at `name` is a temporary that nobody writes any more: a regular file of
// ours whose lock no running writer holds (every writer locks its temporary from creation to
// the rename). On true the file is locked through *lockFd, so nobody else can take it over.
bool lockAbandoned(const std::string& name, int* lockFd) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat held, named;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid() ||
        flock(fd, LOCK_EX | LOCK_NB) != 0 || stat(name.c_str(), &named) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        ::close(fd);
        return false;
    }
    *lockFd = fd;
    return true;
}
#endif

// Creates the temporary `name`, taking over one that a run killed before it could finish
// left behind. Its fd, or -1 with errno set; *busy when a writer still running holds the name,
// so that the caller tries another. On POSIX systems *lockFd holds the temporary's lock (until
// the file has been renamed into place); on Windows a writer's open file cannot be removed,
// which tells a live temporary from an abandoned one.
int claimTemporary(const std::string& name, bool* busy, int* lockFd) {
    *busy = false;
#ifdef _WIN32
    (void)lockFd;
#endif
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = createNew(name);
        if (fd >= 0) {
#ifndef _WIN32
            // In the instant after the creation another run may have locked it as abandoned.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
                (*lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) {
                ::close(fd);
                *busy = true;
                return -1;
            }
#endif
            return fd;
        }
        if (errno != EEXIST) return -1;
#ifdef _WIN32
        if (std::remove(name.c_str()) != 0) break;
#else
        int stale = -1;
        if (!lockAbandoned(name, &stale)) break;
        const bool removed = ::unlink(name.c_str()) == 0;
        ::close(stale);
        if (!removed) break;
#endif
    }
    *busy = true;
    errno = EEXIST;
    return -1;
}

bool replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

void stopHandler(int signal) {
    stopping.store(true);
    removeTemporaries();
    char line[160];
    const int n =
        std::snprintf(line, sizeof line, "%s: interrupted by %s\n", platform::programName(),
                      signal == SIGINT    ? "SIGINT"
                      : signal == SIGTERM ? "SIGTERM"
                                          : "a signal");
    if (n > 0) {
        const ssize_t ignored = ::write(2, line, std::size_t(n));
        (void)ignored;
    }
    _exit(platform::stopExitCode(signal));
}

} // namespace

bool isStandardOutput(const std::string& path) {
    if (path == "-") return true;
#ifdef _WIN32
    return false;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && sameFileAsStandardOutput(st);
#endif
}

#ifdef _WIN32
namespace {
// The volume and the file's index on it; false when the handle names no file.
bool fileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info) != 0;
}
bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = fileIdentity(handle, info);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
}
} // namespace

bool sameFile(const std::string& output, const std::string& input) {
    BY_HANDLE_FILE_INFORMATION out, in;
    const bool outKnown = output == "-"
                              ? fileIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(1)), &out)
                              : fileIdentity(output, &out);
    return outKnown && fileIdentity(input, &in) &&
           out.dwVolumeSerialNumber == in.dwVolumeSerialNumber &&
           out.nFileIndexHigh == in.nFileIndexHigh && out.nFileIndexLow == in.nFileIndexLow;
}
#else
bool sameFile(const std::string& output, const std::string& input) {
    struct stat out, in;
    const int known = output == "-" ? fstat(1, &out) : stat(output.c_str(), &out);
    return known == 0 && stat(input.c_str(), &in) == 0 && out.st_dev == in.st_dev &&
           out.st_ino == in.st_ino;
}
#endif

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(const std::string& reason) {
    if (failure.empty()) failure = "cannot write " + shownName + ": " + reason;
    return false;
}

bool OutputFile::open(const std::string& path) {
    discard();
    failure.clear();
    shownName = path;
    buffer.clear();
    buffer.reserve(GATHER_BYTES);
    writesDirectly = false;
    keepMode = false;
    openedName.clear();
    if (path.empty()) return fail("no file name");
    if (path == "-") {
#ifdef _WIN32
        _setmode(1, _O_BINARY);
        fd = _dup(1);
#else
        fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
#endif
        shownName = "standard output";
        // What went there would be lost: the descriptor is /dev/null, put in place at start.
        if (platform::standardOutputWasClosed()) {
            if (fd >= 0) ::close(fd);
            fd = -1;
            return fail("it is closed");
        }
        if (fd < 0) return fail(reasonOf(errno));
        writesDirectly = true;
        return true;
    }
#ifdef _WIN32
    target = path;
    // A device (NUL, CON, COM1) or a pipe is written into: Windows opens it under its name
    // though it is no file that _stat finds.
    fd = ::_open(target.c_str(), _O_WRONLY | _O_BINARY);
    if (fd >= 0 && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
        writesDirectly = true;
        openedName = target;
        return true;
    }
    if (fd >= 0) ::_close(fd);
    fd = -1;
    struct _stat st;
    const bool exists = _stat(target.c_str(), &st) == 0;
    if (exists && (st.st_mode & _S_IFMT) != _S_IFREG) {
        fd = ::_open(target.c_str(), _O_WRONLY | _O_BINARY);
        if (fd < 0) return fail(reasonOf(errno));
        writesDirectly = true;
        openedName = target;
        return true;
    }
    if (exists && !(st.st_mode & _S_IWRITE)) return fail(reasonOf(EACCES));
#else
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(reasonOf(errno));
    if (exists && (!S_ISREG(st.st_mode) || sameFileAsStandardOutput(st))) {
        // Written into, not replaced; standard output at its current position. The name is
        // opened as given: links into /proc (/dev/stdout) name no file of their own.
        if (S_ISDIR(st.st_mode)) return fail(reasonOf(EISDIR));
        fd = sameFileAsStandardOutput(st) ? fcntl(1, F_DUPFD_CLOEXEC, 3)
                                          : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return fail(reasonOf(errno));
        writesDirectly = true;
        openedName = path;
        return true;
    }
    // A regular file, or none yet: the temporary goes beside the file the links lead to.
    if (!followLinks(path, &target)) return fail(reasonOf(errno));
    exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        // What the user could not write is not replaced either.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) return fail(reasonOf(errno));
        ::close(probe);
        keepMode = true;
        mode = st.st_mode & 07777;
    }
#endif
    // NAME.partial, or where another run is writing the same target at this moment the next
    // free NAME.partialN. A temporary left by a killed run is taken over, so killed runs leave
    // at most one behind, and the next run that completes removes it.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name = target + ".partial";
        if (attempt > 0) name += std::to_string(attempt);
        bool busy = false;
        slot = publish(name);
        awaitStopIfStopping(slot, FREE);
        fd = claimTemporary(name, &busy, &lockFd);
        if (fd >= 0) {
            openedName = name;
            markReady(slot);
            break;
        }
        const int error = errno;
        withdraw(slot);
        slot = -1;
        if (!busy) return fail(reasonOf(error));
    }
    if (fd < 0) return fail(reasonOf(EEXIST));
#ifndef _WIN32
    if (keepMode && fchmod(fd, mode) != 0) {
        const int error = errno;
        discard();
        return fail(reasonOf(error));
    }
#endif
    return true;
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (done < buffer.size()) {
#ifdef _WIN32
        const int n = ::_write(fd, buffer.data() + done, unsigned(buffer.size() - done));
#else
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            buffer.clear();
            return fail(reasonOf(error));
        }
        done += std::size_t(n);
    }
    buffer.clear();
    return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (fd < 0 || !failure.empty()) return fail("not open");
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const std::size_t room = GATHER_BYTES - buffer.size();
        const std::size_t take = size < room ? size : room;
        buffer.insert(buffer.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer.size() >= GATHER_BYTES && !flush()) return false;
    }
    return true;
}

bool OutputFile::seek(long long offset, int whence, long long* position) {
    if (fd < 0 || !failure.empty() || !flush()) return false;
#ifdef _WIN32
    const long long at = _lseeki64(fd, offset, whence);
#else
    const off_t at = ::lseek(fd, off_t(offset), whence);
#endif
    if (at < 0) return false; // a pipe: the writer carries on without seeking
    if (position) *position = at;
    return true;
}

bool OutputFile::commit() {
    if (fd < 0) return fail("not open");
    if (slot >= 0) {
        slots[slot].state.store(CLAIMING); // held until the rename is done
        awaitStopIfStopping(slot, READY);
    }
    bool ok = failure.empty() && flush();
#ifdef _WIN32
    const int closed = ::_close(fd);
#else
    const int closed = ::close(fd);
#endif
    fd = -1;
    if (closed != 0 && ok) ok = fail(reasonOf(errno));
    if (ok && !writesDirectly && !replace(openedName, target)) ok = fail(reasonOf(errno));
    if (!ok) {
        discard();
        return false;
    }
    withdraw(slot);
    slot = -1;
    openedName.clear();
    releaseLock();
    return true;
}

void OutputFile::releaseLock() {
#ifndef _WIN32
    if (lockFd >= 0) ::close(lockFd);
#endif
    lockFd = -1;
}

void OutputFile::discard() {
    if (fd >= 0) {
#ifdef _WIN32
        ::_close(fd);
#else
        ::close(fd);
#endif
        fd = -1;
    }
    if (!writesDirectly && !openedName.empty()) {
        std::remove(openedName.c_str());
        openedName.clear();
    }
    withdraw(slot);
    slot = -1;
    releaseLock();
    buffer.clear();
}

bool checkWritable(const std::string& path, std::string* why) {
#ifndef _WIN32
    std::string target;
    struct stat st;
    if (path != "-" && followLinks(path, &target) && stat(target.c_str(), &st) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A pipe or a device is only opened when there is something to write into it: opening
        // a FIFO waits for its reader.
        if (access(target.c_str(), W_OK) == 0) return true;
        *why = "cannot write " + path + ": " + reasonOf(errno);
        return false;
    }
#endif
    OutputFile probe;
    if (!probe.open(path)) {
        *why = probe.error();
        return false;
    }
    probe.discard();
    return true;
}

void removeTemporaries() {
    for (Slot& s : slots) {
        // A claim in progress is a few system calls from ready or free.
        int state;
        while ((state = s.state.load()) == CLAIMING)
            std::this_thread::yield();
        if (state == READY) std::remove(s.name);
    }
}

void endOnStopSignal() {
    platform::onStop(stopHandler);
}

} // namespace tools
