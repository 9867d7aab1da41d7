#pragma once
// Holds back what the libraries under SDL write on standard error (ALSA, libwayland) while
// SDL tries devices and displays that are not there: the program says in one line of its own
// what came of it. Standard error goes to /dev/null for the life of the object. Main thread.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

class QuietStandardError {
  public:
    QuietStandardError() {
        std::fflush(stderr);
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        dup2(saved, 2);
        close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved = -1;
};

} // namespace platform
