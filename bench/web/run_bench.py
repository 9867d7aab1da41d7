"""Figures of the web page (not a test): the frame time of each timeline row in headless
Chromium (SwiftShader) beside bench_scenes' native figures (llvmpipe under a private Xvfb, the
median of every frame of the row over the whole show) measured in the same run, the page's
size, and the time from opening the page to its first question.

usage: run_bench.py BUILD_WEB NATIVE_BUILD [FRAMES]"""
import os
import re
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
from browser import chromium, wait_for  # noqa: E402
from private_display import private_display  # noqa: E402

ROWS = ["1 Enneper trio", "2 blended Enneper trio", "3 backdrop + invitation words",
        "4 knot trio", "5 textured knot", "6 knot quartet + additive knots",
        "7 Enneper finale", "8 finale + closing words", "9 the last second"]


def native_figures(native_build):
    with private_display() as display:
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        env.setdefault("LP_NUM_THREADS", "2")
        out = subprocess.run([os.path.join(native_build, "bench", "bench_scenes")],
                             env=env, capture_output=True, text=True, timeout=600).stdout
    # "row N median M p90 P worst W first F", in ms.
    figures = {}
    for line in out.splitlines():
        m = re.match(r"row (\d) median ([\d.]+) ", line)
        if m:
            figures[int(m.group(1))] = float(m.group(2))
    return figures, out


def main():
    build_web, native_build = sys.argv[1], sys.argv[2]
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 180
    page = os.path.abspath(os.path.join(build_web, "invite.html"))
    with chromium() as driver:
        driver.get("file://" + os.path.abspath(os.path.join(build_web, "bench", "bench.html")) +
                   "#frames=%d" % frames)
        web = wait_for(driver, "inviteBench", 900, poll=1.0)
        opened = []
        for _ in range(5):
            driver.get("about:blank")
            driver.get("file://" + page)
            opened.append(wait_for(driver, "inviteQuestionShownAt", 30))
    native, native_out = native_figures(native_build)
    print("frame time per row (ms): chromium the median of up to %d passes, llvmpipe of every "
          "frame of the row" % frames)
    print("%-34s %10s %10s" % ("row", "chromium", "llvmpipe"))
    print("%-34s %10.2f" % ("clear only (baseline)", web[0]))
    for r, name in enumerate(ROWS):
        n = native.get(r + 1)
        print("%-34s %10.2f %10s" % (name, web[r + 1], "%.2f" % n if n is not None else "-"))
    print("page: %d bytes (%.1f KiB)" % (os.path.getsize(page), os.path.getsize(page) / 1024))
    print("opening the page to the first question: median %.0f ms of %s" %
          (statistics.median(opened), ", ".join("%.0f" % t for t in opened)))
    if not native:
        print("bench_scenes said:\n" + native_out)


if __name__ == "__main__":
    main()
