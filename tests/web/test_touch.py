"""The page on a phone (Chromium's phone emulation: a touch screen, taps as real touch events),
upright (390 x 844) and on its side (844 x 390): both questions answered by tap, the music
plays, the tap that answered never ends the show, the windowed picture lies wholly inside the
viewport at 4:3 and as large as it fits, nothing scrolls, the picture follows a turn of the
phone, and a tap ends the show. On a 320-pixel-wide screen every box of the page fits.

usage: test_touch.py PAGE"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import browser, console_errors, tap, wait_for, wait_question  # noqa: E402

FALLBACK = ("The Requested Fullscreen Mode Is Not Supported By\n"
            "Your Video Card. Use Windowed Mode Instead?")


def layout(driver):
    return driver.execute_script("""
        var r = document.getElementById('canvas').getBoundingClientRect();
        var page = document.scrollingElement;
        return {left: r.left, top: r.top, width: r.width, height: r.height,
                viewWidth: innerWidth, viewHeight: innerHeight,
                scrollWidth: page.scrollWidth, scrollHeight: page.scrollHeight,
                scrolled: scrollX || scrollY};""")


def check_picture(driver, size):
    """The picture inside the viewport, 4:3, as large as fits (640 x 480 at most), no scroll."""
    box = layout(driver)
    width, height = size
    assert (box["viewWidth"], box["viewHeight"]) == (width, height), \
        "the viewport is %dx%d" % (box["viewWidth"], box["viewHeight"])
    assert box["left"] >= -0.5 and box["top"] >= -0.5 and \
        box["left"] + box["width"] <= width + 0.5 and box["top"] + box["height"] <= height + 0.5, \
        "the picture is not inside the %dx%d viewport: %s" % (width, height, box)
    assert abs(box["width"] * 3 - box["height"] * 4) <= 4, "the picture is not 4:3: %s" % box
    fits = min(640, width, height * 4 / 3)
    assert abs(box["width"] - fits) <= 1, "the picture is %.0f wide, %.0f fits" % (
        box["width"], fits)
    assert box["scrollWidth"] <= width and box["scrollHeight"] <= height and not box["scrolled"], \
        "the page scrolls: %s" % box
    return box


def turn(driver, size):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": size[0], "height": size[1], "deviceScaleFactor": 3, "mobile": True})
    time.sleep(0.3)


def show_by_touch(size):
    with browser("chromium", mobile=size) as driver:
        driver.get("file://" + PAGE)
        wait_question(driver, "Fullscreen?", 30)
        tap(driver, "no")
        wait_question(driver, "Music?")
        tap(driver, "yes")
        wait_for(driver, "inviteState === 'running'", 20)
        wait_for(driver, "Module._inviteWebDemoTime() > 1.5", 10)
        assert driver.execute_script("return inviteState") == "running", \
            "the tap that answered ended the show"
        wait_for(driver, "Module.inviteAudioContext.currentTime > 1", 10)
        box = check_picture(driver, size)
        print("  %dx%d: the picture at (%.0f, %.0f), %.0f x %.0f" % (
            size + (box["left"], box["top"], box["width"], box["height"])))
        turned = (size[1], size[0])
        turn(driver, turned)
        box = check_picture(driver, turned)
        print("  turned to %dx%d: the picture at (%.0f, %.0f), %.0f x %.0f" % (
            turned + (box["left"], box["top"], box["width"], box["height"])))
        turn(driver, size)
        tap(driver, at=(size[0] / 2, size[1] / 2))
        wait_for(driver, "inviteState === 'ended'", 15)
        errors = console_errors(driver)
        assert not errors, "console errors: %s" % errors


def boxes_fit():
    size = (320, 568)

    def fits(element_id):
        r = driver.execute_script(
            "var r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom]", element_id)
        assert r[0] >= 0 and r[1] >= 0 and r[2] <= size[0] and r[3] <= size[1], \
            "%s at %s does not fit a %dx%d screen" % (element_id, r, size[0], size[1])

    with browser("chromium", mobile=size) as driver:
        driver.get("file://" + PAGE)
        wait_question(driver, "Fullscreen?", 30)
        fits("box")
        driver.execute_script("Element.prototype.requestFullscreen = function() {"
                              " return Promise.reject(new TypeError('refused')); };")
        tap(driver, "yes")
        wait_question(driver, "Music?")
        fits("box")
        tap(driver, "no")
        wait_question(driver, FALLBACK)
        fits("box")
        tap(driver, "no")
        wait_question(driver, "Program Will Now Close.")
        fits("box")
        tap(driver, "ok")
        wait_for(driver, "!document.getElementById('again').hidden", 5)
        fits("again")
        errors = console_errors(driver)
        assert not errors, "console errors: %s" % errors


def main():
    failures = 0
    for name, run in (("upright phone", lambda: show_by_touch((390, 844))),
                      ("phone on its side", lambda: show_by_touch((844, 390))),
                      ("boxes on a 320-pixel screen", boxes_fit)):
        started = time.monotonic()
        try:
            run()
            print("ok: %s (%.1f s)" % (name, time.monotonic() - started))
        except Exception as e:  # noqa: BLE001 - a script error on the page fails it too
            failures += 1
            print("FAIL: %s: %s" % (name, str(e).strip().splitlines()[0]))
    return 1 if failures else 0


if __name__ == "__main__":
    PAGE = os.path.abspath(sys.argv[1])
    sys.exit(main())
