"""Never black, never silent, in one browser engine: without WebGL the page says so in its own
box with the native program's message, which nothing covers, and the offer to play again
follows its OK; a capture without WebGL ends with an error instead of waiting for ever; where
the audio context does not run after the answer that made it (no sound device, a browser that
keeps it suspended) a line on the page says so and the show goes on; a context that the
browser suspends while the show runs is resumed by the next touch or click, and (Chromium) by
the return to a hidden tab.

usage: test_messages.py ENGINE PAGE"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import (browser, click, console_errors, page_with_script, press,  # noqa
                     wait_for, wait_question)

NO_GL = "Can't Create A GL Rendering Context."
NO_AUDIO = "no audio device: the show runs without music"

# Stands in for a browser that keeps its audio contexts suspended whatever the page does.
KEEP_SUSPENDED = """
(function() {
  var Real = window.AudioContext;
  function Suspended(options) {
    var context = new Real(options);
    context.suspend();
    context.resume = function() { return new Promise(function() {}); };
    return context;
  }
  Suspended.prototype = Real.prototype;
  window.AudioContext = Suspended;
  window.webkitAudioContext = undefined;
})();
"""


def answer(driver, url, full_screen, music):
    driver.get("about:blank")
    driver.get(url)
    wait_question(driver, "Fullscreen?", 30)
    press(driver, "\ue007" if full_screen else "\ue00c")
    wait_question(driver, "Music?")
    press(driver, "\ue007" if music else "\ue00c")


def notice(driver):
    return driver.execute_script(
        "var n = document.getElementById('notice');"
        "return n.hidden || n.getBoundingClientRect().height == 0 ? null : n.textContent")


def box_on_top(driver, element_id):
    """Whether the element is shown and is what a viewer sees at its centre and corners."""
    return driver.execute_script("""
        var element = document.getElementById(arguments[0]);
        if (element.hidden) return false;
        var r = element.getBoundingClientRect();
        var points = [[r.left + r.width / 2, r.top + r.height / 2], [r.left + 2, r.top + 2],
                      [r.right - 2, r.bottom - 2]];
        return points.every(function(p) {
          var seen = document.elementFromPoint(p[0], p[1]);
          return seen && element.contains(seen);
        });""", element_id)


def without_webgl(engine, page):
    with browser(engine, webgl=False) as driver:
        answer(driver, "file://" + page, False, True)
        wait_question(driver, NO_GL, 20)
        wait_for(driver, "inviteState === 'ended'", 15)
        time.sleep(0.5)
        caption = driver.execute_script("return document.getElementById('boxCaption').textContent")
        assert caption == "ERROR", "the box's caption is %r" % caption
        assert box_on_top(driver, "box"), "the message is covered"
        assert driver.execute_script("return document.getElementById('again').hidden"), \
            "the offer to play again came before the message was answered"
        press(driver, "\ue007")
        wait_for(driver, "!document.getElementById('again').hidden", 5)
        text = driver.execute_script("return document.getElementById('againText').textContent")
        assert text == "The show could not start.", "after the message: %r" % text
        errors = console_errors(driver)
        assert not errors, "console errors: %s" % errors

        driver.get("about:blank")
        driver.get("file://" + page + "#capture=5")
        result = wait_for(driver, "inviteCapture && inviteCapture.done && inviteCapture", 20)
        assert result.get("error"), "a capture without WebGL reported no error"
        assert not result["frames"], "a capture without WebGL has frames"
        print("  capture without WebGL: %s" % result["error"])


def runs_silently(driver, url, why):
    answer(driver, url, False, True)
    wait_for(driver, "inviteState === 'running'", 20)
    wait_for(driver, "document.getElementById('notice').textContent", 10)
    assert notice(driver) == NO_AUDIO, "%s: the page says %r" % (why, notice(driver))
    state = driver.execute_script("return Module.inviteAudioContext.state")
    wait_for(driver, "Module._inviteWebDemoTime() > 3.5", 15)
    assert driver.execute_script("return inviteState") == "running", "the show stopped"
    print("  %s: the context is %s, the page says %r, the show goes on" % (why, state, NO_AUDIO))
    press(driver, " ")
    wait_for(driver, "inviteState === 'ended'", 15)
    assert notice(driver) is None, "the line stays after the show"


def no_sound(engine, page, work):
    kept = page_with_script(page, KEEP_SUSPENDED, work, "suspended.html")
    with browser(engine) as driver:
        runs_silently(driver, "file://" + kept, "a browser that keeps its audio suspended")
        # With sound the line never shows.
        answer(driver, "file://" + page, False, True)
        wait_for(driver, "Module.inviteAudioContext && Module.inviteAudioContext.currentTime > 2.5",
                 20)
        assert notice(driver) is None, "with sound the page says %r" % notice(driver)
        press(driver, " ")
        wait_for(driver, "inviteState === 'ended'", 15)
        errors = console_errors(driver)
        assert not errors, "console errors: %s" % errors
    if engine == "firefox":
        # Firefox on a machine without a sound device: its context never starts.
        with browser(engine, sound=False) as driver:
            runs_silently(driver, "file://" + page, "no sound device")
            errors = console_errors(driver)
            assert not errors, "console errors: %s" % errors


def suspended_and_resumed(engine, page):
    with browser(engine) as driver:
        answer(driver, "file://" + page, False, True)
        wait_for(driver, "Module.inviteAudioContext && Module.inviteAudioContext.state === 'running'"
                 " && Module.inviteAudioContext.currentTime > 0.5", 20)
        # As a phone does on a call or when its screen locks.
        driver.execute_script("Module.inviteAudioContext.suspend()")
        wait_for(driver, "Module.inviteAudioContext.state === 'suspended'", 15)
        time.sleep(0.5)
        click(driver, "canvas")
        wait_for(driver, "Module.inviteAudioContext.state === 'running'", 15)
        print("  suspended, then resumed by a click")
        if engine == "chromium":
            driver.execute_script("Module.inviteAudioContext.suspend()")
            wait_for(driver, "Module.inviteAudioContext.state === 'suspended'", 15)
            show = driver.current_window_handle
            driver.switch_to.new_window("tab")
            time.sleep(1)
            driver.close()
            driver.switch_to.window(show)
            wait_for(driver, "Module.inviteAudioContext.state === 'running'", 15)
            print("  suspended, then resumed by the return to the page")
        assert driver.execute_script("return inviteState") == "running", "the show ended"
        press(driver, " ")
        wait_for(driver, "inviteState === 'ended'", 15)
        errors = console_errors(driver)
        assert not errors, "console errors: %s" % errors


def first_line(error):
    lines = str(error).strip().splitlines()
    return lines[0] if lines else ""


def main():
    engine, page = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, run in (("without WebGL", lambda: without_webgl(engine, page)),
                          ("no sound", lambda: no_sound(engine, page, work)),
                          ("suspended sound", lambda: suspended_and_resumed(engine, page))):
            for attempt in (1, 2):
                started = time.monotonic()
                try:
                    run()
                    print("ok: %s, %s (%.1f s)" % (engine, name, time.monotonic() - started))
                    break
                except AssertionError as e:
                    failures += 1
                    print("FAIL: %s, %s: %s" % (engine, name, first_line(e)))
                    break
                except Exception as e:  # noqa: BLE001 - a script error on the page fails it too
                    # The browser's driver itself failed (WebKitWebDriver once answered a
                    # step with an error that says nothing, with fourteen tests beside it): the
                    # case runs once more in a browser of its own; an error again fails it.
                    what = "%s: %s" % (type(e).__name__, first_line(e))
                    if attempt == 2:
                        failures += 1
                        print("FAIL: %s, %s: %s" % (engine, name, what))
                    else:
                        print("  %s: the browser's driver failed (%s); once more" % (name, what))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
