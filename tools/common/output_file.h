#pragma once
// The tools' output files, written so that a failure never clobbers what was there. A new or
// regular file is written under a temporary name in its own folder and renamed over the target
// once complete, keeping the target's permissions (the temporary is NAME.partial, taken over
// from a run that was killed before it finished); a pipe, FIFO, terminal or device is written
// into, never replaced; a symbolic link is followed to the file it names. "-" is standard
// output. A target that the user could not write is refused with the system's reason. The
// temporary is removed on any failure, and by removeTemporaries when a stop signal ends the
// program. Main thread; removeTemporaries may run on any thread.
#include <cstddef>
#include <string>
#include <vector>

namespace tools {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` for writing. False when it cannot be written; error() says why.
    bool open(const std::string& path);
    // Appends bytes, gathered into writes of about 1 MiB. False from the first failure on.
    bool write(const void* data, std::size_t size);
    // Writes what is left, closes, and puts a regular file in place. False on failure, the
    // temporary being gone then.
    bool commit();
    // Writes what is gathered, then moves the write position as lseek does (for writers
    // that go back to fill in a header). False when the target cannot seek.
    bool seek(long long offset, int whence, long long* position);
    // Closes without putting anything in place: the temporary is removed; a target written
    // into directly keeps what it was given.
    void discard();

    // "cannot write PATH: REASON" after the first failure; empty before.
    const std::string& error() const { return failure; }
    // Whether the bytes go straight into the target (standard output, a pipe, a device).
    bool direct() const { return writesDirectly; }
    // The name a writer that must open the file itself (a library) uses: the temporary, or
    // the target when it is written directly. Empty when the output is standard output.
    const std::string& writePath() const { return openedName; }

  private:
    bool fail(const std::string& reason);
    bool flush();
    void releaseLock();

    std::string target;     // where the file ends up, links followed
    std::string shownName;  // the name as the user gave it
    std::string openedName; // what was opened
    std::string failure;
    std::vector<unsigned char> buffer;
    int fd = -1;
    int slot = -1;   // in the registry of temporaries
    int lockFd = -1; // holds the temporary's lock from its creation until it is in place
    bool writesDirectly = false;
    bool keepMode = false;
    unsigned mode = 0;
};

// Whether `path` is "-" or names the file open as standard output.
bool isStandardOutput(const std::string& path);

// Whether writing `output` would write into the file `input`, which a tool reads before it
// writes: the same file (device and inode), whatever names or links lead to it, "-" being
// the file open as standard output. False when either cannot be found.
bool sameFile(const std::string& output, const std::string& input);

// Whether `path` could be opened for writing as an OutputFile: the same checks, without
// leaving anything behind. False with "cannot write PATH: REASON" in *why.
bool checkWritable(const std::string& path, std::string* why);

// Removes every temporary that is open now. For the stop handler; any thread.
void removeTemporaries();

// The tools' answer to SIGINT and SIGTERM: the open temporaries are removed, "NAME:
// interrupted by SIGINT" (or SIGTERM) goes to standard error, and the process ends with
// 128 + the signal's number. Call after platform::installStopSignals.
void endOnStopSignal();

} // namespace tools
