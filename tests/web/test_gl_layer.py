"""The web build's OpenGL 1.1 layer on its own: the scenes of gl_cases.cpp (lighting, sphere
map and object-linear texture generation, the texture environments, display lists with
state calls, depth, culling, blending) drawn through it in Chromium match the same scenes
drawn by Mesa's fixed-function pipeline (llvmpipe under a private Xvfb). Prints the
per-channel mean absolute difference of each and writes the pairs into OUT.

usage: test_gl_layer.py GL_CASES_PAGE GL_CASES OUT"""
import base64
import io
import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import chromium, console_errors, wait_for  # noqa: E402
from private_display import private_display  # noqa: E402

# Mean absolute difference per channel (0..255), and the share of pixels that may differ by
# more than 24 in a channel (edges rasterised a pixel apart). Measured: see the report.
BOUND_MEAN = 1.0
BOUND_FAR = 0.01


def main():
    page, native_tool, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        with private_display() as display:
            env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
            subprocess.run([native_tool, work], env=env, check=True, timeout=60)
        with chromium() as driver:
            driver.get("file://" + os.path.abspath(page))
            cases = wait_for(driver, "glCases", 60)
            errors = console_errors(driver)
        if errors:
            failures.append("console errors: %s" % errors)
        if not cases:
            failures.append("the page drew no scene")
        print("scene                 mean |Mesa - layer| (R G B)   pixels far apart")
        for i, case in enumerate(cases):
            png = base64.b64decode(case["png"].split(",", 1)[1])
            layer = numpy.asarray(Image.open(io.BytesIO(png)).convert("RGB"), dtype=numpy.int16)
            mesa = numpy.asarray(Image.open(os.path.join(work, "case_%d.png" % i)).convert("RGB"),
                                 dtype=numpy.int16)
            difference = numpy.abs(mesa - layer)
            mean = difference.mean(axis=(0, 1))
            far = (difference.max(axis=2) > 24).mean()
            print("%-20s %6.2f %6.2f %6.2f            %6.3f %%" %
                  ((case["name"],) + tuple(mean) + (100 * far,)))
            if mean.max() > BOUND_MEAN or far > BOUND_FAR:
                failures.append("%s: mean difference %.2f, %.2f %% of the pixels far apart" %
                                (case["name"], mean.max(), 100 * far))
            pair = Image.new("RGB", (1280, 480))
            pair.paste(Image.fromarray(mesa.astype(numpy.uint8)), (0, 0))
            pair.paste(Image.fromarray(layer.astype(numpy.uint8)), (640, 0))
            pair.save(os.path.join(out, "case_%d.png" % i))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
