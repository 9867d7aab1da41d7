"""Figures of the web page (not a test), in each browser engine beside the native build's
llvmpipe (bench_scenes under a private Xvfb, measured in the same run):
- the frame time of each timeline row (bench.html: the real show on a simulated clock, the
  median of up to FRAMES passes a row);
- the live show as a viewer sees it (invite.html played in its window with music for SECONDS,
  by default the whole show): per 10 s of show the frames a second the browser drew and the
  longest gap between two frames; natively, the frames a second a 60 Hz display would show and
  the longest pass;
- the page's size and the time from opening it to its first question (Chromium).

usage: run_bench.py BUILD_WEB NATIVE_BUILD [FRAMES] [--live SECONDS] [--engines E1,E2,...]"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
from browser import (ENGINES, FRAME_RECORDER, browser, page_with_script, press,  # noqa: E402
                     wait_for, wait_question)
from private_display import private_display  # noqa: E402

ROWS = ["1 Enneper trio", "2 blended Enneper trio", "3 backdrop + invitation words",
        "4 knot trio", "5 textured knot", "6 knot quartet + additive knots",
        "7 Enneper finale", "8 finale + closing words", "9 the last second"]


def native_figures(native_build):
    with private_display() as display:
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        env.setdefault("LP_NUM_THREADS", "2")
        out = subprocess.run([os.path.join(native_build, "bench", "bench_scenes")],
                             env=env, capture_output=True, text=True, timeout=900).stdout
    rows, spans = {}, {}
    for line in out.splitlines():
        m = re.match(r"\s*row\s+(\d)\s+median\s+([\d.]+)", line)
        if m:
            rows[int(m.group(1))] = float(m.group(2))
        m = re.match(r"show (\d+)-\d+ s: ([\d.]+) frames a second.*worst pass ([\d.]+) ms", line)
        if m:
            spans[int(m.group(1)) // 10] = (float(m.group(2)), float(m.group(3)))
    return rows, spans, out


def row_figures(engine, build_web, frames):
    with browser(engine) as driver:
        driver.get("file://" + os.path.abspath(os.path.join(build_web, "bench", "bench.html")) +
                   "#frames=%d" % frames)
        return wait_for(driver, "inviteBench", 1200, poll=1.0)


def live_figures(engine, page, seconds, work):
    """Per 10 s of show: (frames a second, the longest gap in ms)."""
    copy = page_with_script(page, FRAME_RECORDER, work, "live_%s.html" % engine)
    with browser(engine) as driver:
        driver.get("file://" + copy)
        wait_question(driver, "Fullscreen?", 30)
        press(driver, "\ue00c")
        wait_question(driver, "Music?")
        press(driver, "\ue007")
        wait_for(driver, "inviteState === 'running'", 30)
        wait_for(driver, "inviteState === 'ended' || Module._inviteWebDemoTime() > %f" % seconds,
                 seconds + 120, poll=1.0)
        times = driver.execute_script("return inviteTestFrames")
    spans = {}
    start = times[0]
    for previous, t in zip(times, times[1:]):
        span = int((t - start) / 10000)
        count, worst = spans.get(span, (0, 0.0))
        spans[span] = (count + 1, max(worst, t - previous))
    last = int((times[-1] - start) / 10000)
    return {span: (count / (10.0 if span < last else ((times[-1] - start) / 1000 - 10 * span)),
                   worst) for span, (count, worst) in spans.items()}


def opening_times(page):
    opened = []
    with browser("chromium") as driver:
        for _ in range(5):
            driver.get("about:blank")
            driver.get("file://" + page)
            opened.append(wait_for(driver, "inviteQuestionShownAt", 30))
    return opened


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_web")
    parser.add_argument("native_build")
    parser.add_argument("frames", nargs="?", type=int, default=180)
    parser.add_argument("--live", type=float, default=144.0)
    parser.add_argument("--engines", default=",".join(ENGINES))
    args = parser.parse_args()
    engines = args.engines.split(",")
    page = os.path.abspath(os.path.join(args.build_web, "invite.html"))

    rows = {e: row_figures(e, args.build_web, args.frames) for e in engines}
    with tempfile.TemporaryDirectory() as work:
        live = {e: live_figures(e, page, args.live, work) for e in engines}
    opened = opening_times(page)
    native_rows, native_spans, native_out = native_figures(args.native_build)

    print("frame time per row, median of up to %d passes (ms)" % args.frames)
    print("%-34s" % "row" + "".join("%10s" % e for e in engines) + "%10s" % "llvmpipe")
    print("%-34s" % "clear only (baseline)" + "".join("%10.2f" % rows[e][0] for e in engines))
    for r, name in enumerate(ROWS):
        n = native_rows.get(r + 1)
        print("%-34s" % name + "".join("%10.2f" % rows[e][r + 1] for e in engines) +
              "%10s" % ("%.2f" % n if n is not None else "-"))
    print()
    print("the live show in its window, with music: frames a second / longest gap (ms) per 10 s"
          " (native: at 60 Hz / longest pass)")
    print("%-10s" % "show" + "".join("%16s" % e for e in engines) + "%16s" % "llvmpipe")
    spans = sorted(set().union(*(live[e].keys() for e in engines)) | set(native_spans))
    for span in spans:
        cells = []
        for figures in [live[e] for e in engines] + [native_spans]:
            f = figures.get(span)
            cells.append("%16s" % ("%.1f / %.0f" % f if f else "-"))
        print("%-10s" % ("%d-%d s" % (span * 10, span * 10 + 10)) + "".join(cells))
    print()
    print("page: %d bytes (%.1f KiB)" % (os.path.getsize(page), os.path.getsize(page) / 1024))
    print("opening the page to the first question (Chromium): median %.0f ms of %s" %
          (statistics.median(opened), ", ".join("%.0f" % t for t in opened)))
    if not native_rows:
        print("bench_scenes said:\n" + native_out)


if __name__ == "__main__":
    main()
