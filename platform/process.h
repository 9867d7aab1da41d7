#pragma once
// The program's life as a process: its three standard streams, the stop signals (SIGINT,
// SIGTERM) and its name in the lines it writes to standard error. Every program calls
// ensureStandardStreams and then installStopSignals first thing in main, before it opens a
// file or starts a thread.
#include <cstddef>
#include <string>

namespace platform {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no file, socket
// or display connection opened later can take one of them and receive what is meant for
// standard output or error.
void ensureStandardStreams();

// Whether standard output was closed when ensureStandardStreams ran: what a program is asked
// to write there would go nowhere, so a tool refuses to.
bool standardOutputWasClosed();

// Turns SIGINT and SIGTERM into a request to stop, and makes a write into a pipe whose reader
// has gone fail with EPIPE (SIGPIPE is ignored), so that a tool can say so and the show goes
// on without its listing. The first one is recorded (stopSignal);
// a question box that runs as a helper process of ours is ended at once, so its caller
// returns; then the handler set by onStop, if any, runs. Later signals are recorded too.
// Call before any thread is started: the signals are kept from every thread but the one
// that waits for them.
void installStopSignals();

// 0 until SIGINT or SIGTERM arrived; then the number of the first one.
int stopSignal();

// The exit code of a program ended by `signal`, as shells report it: 128 + its number.
inline int stopExitCode(int signal) {
    return 128 + signal;
}

// A handler run on the signal-waiting thread when a stop signal arrives, after it has been
// recorded: for the tools, to remove a partial output file and end the process there and
// then. Null for none. The handler must not touch what the main thread may be using.
using StopHandler = void (*)(int signal);
void onStop(StopHandler handler);

// Runs `work` in a copy of this process made now: at the lowest scheduling priority, with its
// standard streams on /dev/null, never seen or heard, ended when `work` returns, when this
// process ends or at endBackgroundProcess. For work whose only effect is to make later work
// faster (it says nothing, and whether it succeeds changes nothing here). Call it on the main
// thread before the display is opened, so that the copy shares no connection with this
// process. False where the platform has no such copies (Windows, the web page) or none could
// be made. One at a time.
bool startBackgroundProcess(void (*work)());

// Ends the process that startBackgroundProcess started, if it still runs, and waits for it.
void endBackgroundProcess();

// The folder in which the graphics driver keeps its shader cache, as Mesa finds it: the
// value of MESA_SHADER_CACHE_DIR where it is set (else of the older MESA_GLSL_CACHE_DIR),
// else of XDG_CACHE_HOME, else ".cache" in the home folder of the password database (HOME
// plays no part); a relative value is taken from the working folder, as Mesa takes it. The
// shaders themselves lie in its "mesa_shader_cache". Empty where none can be named (a
// variable set to nothing turns Mesa's cache off), and where the platform makes no copies of
// the program.
std::string shaderCacheFolder();

// The entries of the shader cache in `folder` (the files in the subfolders of its
// "mesa_shader_cache", one for each program the driver compiled); 0 where there are none.
long shaderCacheEntries(const std::string& folder);

// A note of a few lines that the program leaves for a later run of itself (the warm-up's,
// beside the shader cache). readNote reads it only from a regular file of at most `most`
// bytes, opened without following a link and without waiting (a FIFO, a device or a link
// planted in its place is no note). writeNote puts `text` in place whole or not at all: under
// a temporary name beside it (PATH.partial), made anew, never through a link, removed when a
// write fails, then renamed over `path`. False on failure, where nothing is left behind.
bool readNote(const std::string& path, std::size_t most, std::string* text);
bool writeNote(const std::string& path, const std::string& text);

// This program's file as it is now (its size and modification time), which a new build
// changes. Empty where it cannot be told.
std::string programFileIdentity();

// Whether standard input is a terminal that a question can be asked on.
bool standardInputIsTerminal();

// The name that starts the program's lines on standard error ("invite" unless set).
void setProgramName(const char* name);
const char* programName();

} // namespace platform
