"""The music in the browser: with Yes to "Music?" what the page's audio device handed to Web
Audio equals xmrender's render of the module, block for block from the first sample (the
device is pulled by Web Audio and refills the ring before it plays on, so no block may
differ); with No no audio context is made and nothing is played.

usage: test_music.py PAGE XMRENDER MODULE"""
import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import chromium, console_errors, press, wait_for, wait_question, wav_frames  # noqa

BLOCK_BYTES = 882 * 4  # 20 ms at 44,100 Hz


def run_show(driver, page, music, seconds):
    driver.get("about:blank")  # the same URL again would not load the page anew
    driver.get("file://" + page + "#keep-audio")
    wait_question(driver, "Fullscreen?")
    press(driver, "\ue00c")
    wait_question(driver, "Music?")
    press(driver, "\ue007" if music else "\ue00c")
    wait_for(driver, "inviteState === 'running'", 20)
    wait_for(driver, "Module._inviteWebDemoTime() > %f" % seconds, seconds + 20)
    press(driver, " ")
    wait_for(driver, "inviteState === 'ended'", 5)
    played = base64.b64decode(driver.execute_script("return inviteDeliveredAudio()"))
    rate = driver.execute_script(
        "return Module.inviteAudioContext ? Module.inviteAudioContext.sampleRate : 0")
    return played, rate


def main():
    page, xmrender, module = (os.path.abspath(a) for a in sys.argv[1:4])
    failures = []
    with tempfile.TemporaryDirectory() as work, chromium() as driver:
        render = os.path.join(work, "render.wav")
        subprocess.run([xmrender, module, render, "--seconds", "20"], check=True,
                       stdout=subprocess.DEVNULL)
        expected = wav_frames(open(render, "rb").read())

        played, rate = run_show(driver, page, True, 4.0)
        blocks = len(played) // BLOCK_BYTES
        equal = sum(played[i * BLOCK_BYTES:(i + 1) * BLOCK_BYTES] ==
                    expected[i * BLOCK_BYTES:(i + 1) * BLOCK_BYTES] for i in range(blocks))
        print("music: %d Hz, %d blocks played, %d equal to the render" % (rate, blocks, equal))
        if rate != 44100:
            failures.append("the audio context runs at %d Hz, not 44,100" % rate)
        if blocks < 150:
            failures.append("only %d blocks were played in 4 s" % blocks)
        if equal != blocks:
            first = next(i for i in range(blocks) if played[i * BLOCK_BYTES:(i + 1) * BLOCK_BYTES]
                         != expected[i * BLOCK_BYTES:(i + 1) * BLOCK_BYTES])
            failures.append("%d of %d blocks differ, the first is block %d" %
                            (blocks - equal, blocks, first))

        silent, rate = run_show(driver, page, False, 2.0)
        print("no music: %d bytes played, audio context: %s" % (len(silent), bool(rate)))
        if silent or rate:
            failures.append("after No the page played %d bytes" % len(silent))
        errors = console_errors(driver)
        if errors:
            failures.append("console errors: %s" % errors)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
