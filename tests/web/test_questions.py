"""The page in one browser engine, from a file URL and from a static server on 127.0.0.1: a live
run answered by key, its frames advancing, ended by a key; no error in the console,
"Fullscreen?" and "Music?" asked in the page before anything is drawn and answered from the
keyboard (Return = Yes, Escape = No, Tab to No and Enter = No) and by click; full screen
through the browser, and the native program's fallback question where the browser refuses it;
a key ends the show, full screen is left and the page offers to play again; a hidden tab keeps
the show going (the scenarios that need Chromium's own driver run in Chromium only).

usage: test_questions.py ENGINE PAGE"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import (FRAME_RECORDER, browser, click, console_errors, page_with_script,  # noqa
                     press, question, static_server, wait_for, wait_question)

FALLBACK = ("The Requested Fullscreen Mode Is Not Supported By\n"
            "Your Video Card. Use Windowed Mode Instead?")


def state(driver):
    return driver.execute_script("return inviteState")


def canvas_shown(driver):
    return driver.execute_script(
        "return document.getElementById('canvas').style.visibility === 'visible'")


def end_with_key(driver, key=" "):
    """A key ends the running show; full screen is left and "Play again" offered."""
    assert state(driver) == "running", "the show is not running"
    press(driver, key)
    wait_for(driver, "inviteState === 'ended'", 15)
    wait_for(driver, "!document.fullscreenElement", 5)
    assert driver.execute_script("return !document.getElementById('again').hidden"), \
        "no offer to play again"


def live_by_key(driver, page):
    """Escape: windowed; Return: music. The show's frames advance, in the page's canvas, until
    a key ends it."""
    driver.get("about:blank")
    driver.get("file://" + page_with_script(page, FRAME_RECORDER, WORK))
    wait_question(driver, "Fullscreen?", 30)
    press(driver, "\ue00c")
    wait_question(driver, "Music?")
    press(driver, "\ue007")
    wait_for(driver, "inviteState === 'running'", 20)
    # With music the timeline holds at its start until the first of the music is heard, which
    # a busy machine's browser may take a few seconds to play: the frames are watched from there.
    wait_for(driver, "Module._inviteWebDemoTime() > 0", 20)
    pictures = []
    for _ in range(2):
        time.sleep(1.5)
        pictures.append(driver.execute_script("return [inviteTestFrames.length,"
                                              " Module._inviteWebDemoTime(),"
                                              " Module.canvas.toDataURL()]"))
    (passes, shown, first), (later, shown_later, second) = pictures
    print("  %d frames in 1.5 s, the show from %.1f s to %.1f s" % (later - passes, shown,
                                                                   shown_later))
    # A figure, not a speed: a few frames show the picture moving on a loaded machine too.
    assert later - passes >= 3, "only %d frames in 1.5 s" % (later - passes)
    # The timeline follows the music as heard, and a browser's stand-in for a sound device (as
    # in the tests' Firefox) may play it slower than the clock on a busy machine: half the time
    # that went by is enough to show that it runs.
    assert shown_later > shown + 0.75, "the show's time stands still (%.2f s in 1.5 s)" % (
        shown_later - shown)
    assert first != second, "the picture did not change"
    assert canvas_shown(driver)
    end_with_key(driver)


def keyboard_from_file(driver, page):
    """File URL; Return answers Yes to full screen, Escape No to music."""
    driver.get("file://" + page)
    wait_question(driver, "Fullscreen?")
    assert not canvas_shown(driver), "something was drawn before the questions"
    assert driver.execute_script("return document.getElementById('boxCaption').textContent") \
        == "FullScreen?"
    press(driver, "\ue007")  # Return
    wait_question(driver, "Music?")
    press(driver, "\ue00c")  # Escape
    wait_for(driver, "inviteState === 'running'", 20)
    assert driver.execute_script("return !!document.fullscreenElement"), "not in full screen"
    assert driver.execute_script("return Module.inviteAudioContext === null"), \
        "sound started after No"
    wait_for(driver, "Module._inviteWebDemoTime() > 1", 10)
    assert canvas_shown(driver)
    end_with_key(driver, "q")


def focus(driver):
    """The id of the focused element and whether it shows a ring (an outline of some width)."""
    return driver.execute_script(
        "var e = document.activeElement, style = getComputedStyle(e);"
        "return [e.id, style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0]")


def tab_to_no(driver, page):
    """The boxes answer as they show: Tab moves the focus, with its ring, to No and Enter then
    answers No; Tab goes round the box's two buttons; Return with no button focused answers
    Yes."""
    driver.get("about:blank")
    driver.get("file://" + page)
    wait_question(driver, "Fullscreen?")
    assert focus(driver) == ["yes", True], "Yes is not focused with a ring: %s" % focus(driver)
    press(driver, "\ue004")  # Tab
    assert focus(driver) == ["no", True], "Tab did not take the ring to No: %s" % focus(driver)
    press(driver, "\ue007")  # Enter
    wait_question(driver, "Music?")
    for keys, expected in (((False,), "no"), ((False, False), "yes"), ((False, True), "yes"),
                           ((True,), "no")):
        driver.execute_script("document.getElementById('yes').focus()")
        for shift in keys:
            press(driver, "\ue004", shift)
        shown = focus(driver)
        assert shown == [expected, True], "%s from Yes: the focus is on %s" % (
            " ".join("Shift+Tab" if shift else "Tab" for shift in keys), shown)
    press(driver, "\ue007")
    wait_for(driver, "inviteState === 'running'", 20)
    assert not driver.execute_script("return !!document.fullscreenElement"), \
        "Enter on No answered Yes to full screen"
    assert driver.execute_script("return Module.inviteAudioContext === null"), \
        "Enter on No answered Yes to music"
    end_with_key(driver)
    # No button focused (the viewer clicked beside the box): Return answers Yes.
    driver.get("about:blank")
    driver.get("file://" + page)
    wait_question(driver, "Fullscreen?")
    press(driver, "\ue00c")
    wait_question(driver, "Music?")
    driver.execute_script("document.activeElement.blur()")
    press(driver, "\ue007")
    wait_for(driver, "inviteState === 'running'", 20)
    assert driver.execute_script("return Module.inviteAudioContext !== null"), \
        "Return with nothing focused did not answer Yes to music"
    end_with_key(driver)


def leaving_full_screen(driver, page):
    """Leaving full screen (the browser's own Escape) ends the show as a key does."""
    driver.get("about:blank")
    driver.get("file://" + page)
    wait_question(driver, "Fullscreen?")
    click(driver, "yes")
    wait_question(driver, "Music?")
    click(driver, "no")
    wait_for(driver, "inviteState === 'running' && !!document.fullscreenElement", 20)
    driver.execute_script("document.exitFullscreen()")
    wait_for(driver, "inviteState === 'ended'", 15)
    assert driver.execute_script("return !document.getElementById('again').hidden")


def hidden_tab(driver, page):
    """A hidden tab keeps running passes of the show (animation frames stop there) and its
    music, as the native program does."""
    driver.get("about:blank")
    driver.get("file://" + page)
    wait_question(driver, "Fullscreen?")
    press(driver, "\ue00c")
    wait_question(driver, "Music?")
    press(driver, "\ue007")
    wait_for(driver, "inviteState === 'running'", 20)
    driver.execute_script(
        "window.hiddenPasses = 0; var pass = Module._inviteWebFrame;"
        "Module._inviteWebFrame = function() { if (document.hidden) ++hiddenPasses; return pass(); };")
    sound_before = driver.execute_script("return Module.inviteAudioContext.currentTime")
    show = driver.current_window_handle
    driver.switch_to.new_window("tab")
    time.sleep(3)
    driver.close()
    driver.switch_to.window(show)
    passes, sound_after = driver.execute_script(
        "return [hiddenPasses, Module.inviteAudioContext.currentTime]")
    print("  hidden for 3 s: %d passes, %.1f s of sound" % (passes, sound_after - sound_before))
    assert passes >= 10, "only %d passes ran in the hidden tab" % passes
    assert sound_after - sound_before > 2.5, "the music stopped in the hidden tab"
    end_with_key(driver)


def clicks_from_server(driver, base):
    """Static server; No to full screen and Yes to music, both by click; then play again."""
    driver.get(base + "invite.html")
    wait_question(driver, "Fullscreen?")
    click(driver, "no")
    wait_question(driver, "Music?")
    click(driver, "yes")
    wait_for(driver, "inviteState === 'running'", 20)
    assert not driver.execute_script("return !!document.fullscreenElement"), \
        "full screen after No"
    wait_for(driver, "Module.inviteAudioContext && Module.inviteAudioContext.currentTime > 0.5",
             10)
    end_with_key(driver)
    wait_for(driver, "Module.inviteAudioContext.state === 'closed'", 5)
    click(driver, "againButton")
    wait_question(driver, "Fullscreen?")
    assert state(driver) == "questions"


def refused_full_screen(driver, base):
    """Where the browser refuses full screen the fallback question follows: Yes runs the show
    in its window, No closes the program with its message."""
    for windowed in (True, False):
        driver.get(base + "invite.html")
        wait_question(driver, "Fullscreen?")
        driver.execute_script("Element.prototype.requestFullscreen = function() {"
                              " return Promise.reject(new TypeError('refused')); };")
        press(driver, "\ue007")
        wait_question(driver, "Music?")
        press(driver, "\ue00c")
        wait_question(driver, FALLBACK)
        assert driver.execute_script("return document.getElementById('boxCaption').textContent") \
            == "Kalu GL"
        if windowed:
            press(driver, "\ue007")
            wait_for(driver, "inviteState === 'running'", 20)
            end_with_key(driver)
        else:
            click(driver, "no")
            wait_question(driver, "Program Will Now Close.")
            press(driver, "\ue007")
            wait_for(driver, "inviteState === 'ended'", 15)
            assert not canvas_shown(driver), "the show started after No"


def main():
    global WORK
    engine, page = sys.argv[1], os.path.abspath(sys.argv[2])
    WORK = tempfile.mkdtemp(prefix="invite-questions-")
    failures = 0
    everywhere = ("chromium", "firefox", "webkit")
    with static_server(os.path.dirname(page)) as base, browser(engine) as driver:
        for name, engines, run in (
                ("a live run by key", everywhere, lambda: live_by_key(driver, page)),
                ("keyboard, file URL", ("chromium",), lambda: keyboard_from_file(driver, page)),
                ("Tab to No, Enter", everywhere, lambda: tab_to_no(driver, page)),
                ("clicks, static server", everywhere, lambda: clicks_from_server(driver, base)),
                ("leaving full screen", ("chromium",), lambda: leaving_full_screen(driver, page)),
                ("hidden tab", ("chromium",), lambda: hidden_tab(driver, page)),
                ("full screen refused", everywhere, lambda: refused_full_screen(driver, base))):
            if engine not in engines:
                continue
            started = time.monotonic()
            try:
                run()
                errors = console_errors(driver)
                assert not errors, "console errors: %s" % errors
                print("ok: %s, %s (%.1f s)" % (engine, name, time.monotonic() - started))
            except Exception as e:  # noqa: BLE001 - a script error on the page fails it too
                failures += 1
                print("FAIL: %s, %s: %s (box: %r)" % (engine, name, str(e).strip().splitlines()[0],
                                                     question(driver)))
    shutil.rmtree(WORK, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
