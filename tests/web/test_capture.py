"""invite.html#capture=... in one browser engine: the page's frames at times in all nine rows
of the timeline match invite-capture's native frames (Mesa's llvmpipe under a private Xvfb) at
the same times, and its music equals invite-capture's --wav from the timeline's zero. Prints
the per-channel mean absolute difference at each time and writes each pair side by side
(native left, browser right) into OUT for looking at. The native frames are made once into
NATIVE (while the browser runs) and shared by the engines' tests.

usage: test_capture.py ENGINE PAGE INVITE_CAPTURE NATIVE OUT"""
import base64
import fcntl
import io
import os
import subprocess
import sys
import threading
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import browser, console_errors, wait_for, wav_frames  # noqa: E402
from private_display import private_display  # noqa: E402

# Time (s) -> bound on the mean absolute difference of each channel (0..255). SwiftShader and
# llvmpipe rasterise and round blends a little differently; measured on these machines the
# differences stay below a third of these bounds. The last second darkens every frame by 1 %,
# where the two round differently frame after frame (measured about 8-10).
TIMES = {5: 3.0, 20: 5.0, 30: 2.0, 60: 1.0, 90: 1.5, 115: 2.5, 135: 5.0, 141.5: 4.0, 143.5: 16.0}


def native_capture(capture_tool, folder, times_argument):
    """invite-capture's frames and music at the times, into `folder`, unless they are there
    from the same tool: one run for all the engines' tests, which wait for it on a lock."""
    os.makedirs(folder, exist_ok=True)
    tool = os.stat(capture_tool)
    stamp = "%s %d %d %s" % (capture_tool, tool.st_mtime_ns, tool.st_size, times_argument)
    with open(os.path.join(folder, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        done = os.path.join(folder, "made-by")
        if os.path.exists(done) and open(done).read() == stamp:
            return
        if os.path.exists(done):
            os.remove(done)
        with private_display() as display:
            env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
            native = subprocess.run([capture_tool, "--out", folder, "--at", times_argument,
                                     "--wav", os.path.join(folder, "music.wav")], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    timeout=1100)
        if native.returncode != 0:
            raise AssertionError("invite-capture failed: " + native.stderr.decode())
        with open(done, "w") as f:
            f.write(stamp)


def main():
    engine, page, capture_tool, native_dir, out = sys.argv[1:6]
    os.makedirs(out, exist_ok=True)
    times_argument = ",".join("%g" % t for t in TIMES)
    failures = []
    native_failure = []

    def make_native():
        try:
            native_capture(capture_tool, native_dir, times_argument)
        except Exception as e:  # noqa: BLE001 - reported below, after the browser's run
            native_failure.append(str(e))

    native = threading.Thread(target=make_native)
    native.start()
    started = time.monotonic()
    with browser(engine) as driver:
        driver.get("file://" + os.path.abspath(page) + "#capture=" + times_argument)
        result = wait_for(driver, "inviteCapture && inviteCapture.done && inviteCapture",
                          1100, poll=1.0)
        errors = console_errors(driver)
    print("%s capture: %.0f s" % (engine, time.monotonic() - started))
    native.join()
    if native_failure:
        raise AssertionError(native_failure[0])
    if errors:
        failures.append("console errors: %s" % errors)
    if result.get("error"):
        failures.append("the page's capture failed: " + result["error"])
    frames = {f["time"]: f["png"] for f in result["frames"]}
    print("time      mean |native - browser| (R G B)   bound")
    for t, bound in TIMES.items():
        if t not in frames:
            failures.append("no frame at %g s" % t)
            continue
        png = base64.b64decode(frames[t].split(",", 1)[1])
        shown = numpy.asarray(Image.open(io.BytesIO(png)).convert("RGB"), dtype=numpy.int16)
        path = os.path.join(native_dir, "frame_%06d.png" % round(t * 1000))
        ours = numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int16)
        if shown.shape != (480, 640, 3):
            failures.append("the frame at %g s is %s" % (t, shown.shape))
            continue
        difference = numpy.abs(ours - shown).mean(axis=(0, 1))
        print("%7.1f   %6.2f %6.2f %6.2f               %5.1f" % ((t,) + tuple(difference) +
                                                                (bound,)))
        if difference.max() > bound:
            failures.append("the frame at %g s differs by %.2f (bound %.1f)" %
                            (t, difference.max(), bound))
        pair = Image.new("RGB", (1280, 480))
        pair.paste(Image.fromarray(ours.astype(numpy.uint8)), (0, 0))
        pair.paste(Image.fromarray(shown.astype(numpy.uint8)), (640, 0))
        pair.save(os.path.join(out, "pair_%06d.png" % round(t * 1000)))
    if result.get("wav"):
        web_music = wav_frames(base64.b64decode(result["wav"].split(",", 1)[1]))
        native_music = wav_frames(open(os.path.join(native_dir, "music.wav"), "rb").read())
        expected = round(max(TIMES) * 44100) * 4
        print("music: %d frames from the page, %d from invite-capture" %
              (len(web_music) // 4, len(native_music) // 4))
        if abs(len(web_music) - expected) > 4:
            failures.append("the page's music is %d frames long, not %d" %
                            (len(web_music) // 4, expected // 4))
        if web_music != native_music[:len(web_music)]:
            failures.append("the page's music differs from invite-capture's")
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
