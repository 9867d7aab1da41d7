"""A private X server (Xvfb) for the native side of the web page's tests and benchmarks:
invite-capture and bench_scenes draw with Mesa's llvmpipe into it."""
import contextlib
import os
import subprocess


@contextlib.contextmanager
def private_display():
    """Starts Xvfb on a free display number; yields the DISPLAY value and stops the server."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-noreset", "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    try:
        if not display:
            raise AssertionError("no X server could be started")
        yield ":" + display
    finally:
        xvfb.kill()
        xvfb.wait()
