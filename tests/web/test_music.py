"""The music in one browser engine: with Yes to "Music?" what the page's audio device handed to Web
Audio equals xmrender's render of the module, block for block from the first sample (the
device is pulled by Web Audio and refills the ring before it plays on, so no block may
differ), through an audio worklet, and through a script processor in a browser without
worklets; with No no audio context is made and nothing is played; and in a browser that will
not run its audio at 44,100 Hz the player mixes at the context's rate, again equal to
xmrender's render at that rate.

usage: test_music.py ENGINE PAGE XMRENDER MODULE"""
import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import (NO_WORKLETS, browser, console_errors, page_with_script,  # noqa: E402
                     press, wait_for, wait_question, wav_frames)

BLOCK_BYTES = 882 * 4  # 20 ms at 44,100 Hz

# Stands in for a browser that refuses a context at 44,100 Hz and runs its own at 48,000 Hz.
REFUSE_44100 = """
(function() {
  var Real = window.AudioContext;
  function Refusing(options) {
    if (options && options.sampleRate === 44100)
      throw new DOMException("44,100 Hz is not supported", "NotSupportedError");
    return new Real({ sampleRate: 48000 });
  }
  Refusing.prototype = Real.prototype;
  window.AudioContext = Refusing;
  window.webkitAudioContext = undefined;
})();
"""


def run_show(driver, page, music, seconds):
    driver.get("about:blank")  # the same URL again would not load the page anew
    driver.get("file://" + page + "#keep-audio")
    wait_question(driver, "Fullscreen?")
    press(driver, "\ue00c")
    wait_question(driver, "Music?")
    press(driver, "\ue007" if music else "\ue00c")
    wait_for(driver, "inviteState === 'running'", 20)
    wait_for(driver, "Module._inviteWebDemoTime() > %f" % seconds, seconds + 20)
    if music:
        # Until the device has played that long: a loaded machine starts the sound late.
        wait_for(driver, "(function() { var n = Module._malloc(4);"
                 " Module._inviteWebDeliveredAudio(n); var frames = Module.HEAP32[n >> 2];"
                 " Module._free(n); return frames; })() > %d" % (seconds * 0.75 * 44100), 60)
    node = driver.execute_script(
        "var node = Module.inviteAudioNode; if (!node) return 'none';"
        "return window.AudioWorkletNode && node instanceof AudioWorkletNode ? 'worklet' : 'script'")
    gaps = driver.execute_script("return Module.inviteAudioGaps || 0")
    notice = driver.execute_script("return document.getElementById('notice').textContent")
    if node == "worklet":
        # A figure, not a check: the main thread's load decides it.
        print("the worklet played %d frames of silence while waiting for the page" % gaps)
    press(driver, " ")
    wait_for(driver, "inviteState === 'ended'", 15)
    played = base64.b64decode(driver.execute_script("return inviteDeliveredAudio()"))
    rate = driver.execute_script(
        "return Module.inviteAudioContext ? Module.inviteAudioContext.sampleRate : 0")
    return played, rate, node, notice


def differing_blocks(played, expected, block_bytes):
    """How many whole blocks of what was played differ from the render, and the first."""
    blocks = len(played) // block_bytes
    differ = [i for i in range(blocks) if played[i * block_bytes:(i + 1) * block_bytes] !=
              expected[i * block_bytes:(i + 1) * block_bytes]]
    return blocks, differ


def main():
    engine = sys.argv[1]
    page, xmrender, module = (os.path.abspath(a) for a in sys.argv[2:5])
    failures = []
    with tempfile.TemporaryDirectory() as work, browser(engine) as driver:
        render = os.path.join(work, "render.wav")
        subprocess.run([xmrender, module, render, "--seconds", "20"], check=True,
                       stdout=subprocess.DEVNULL)
        expected = wav_frames(open(render, "rb").read())

        no_worklets = page_with_script(page, NO_WORKLETS, work, "no_worklets.html")
        for kind, path in (("worklet", page), ("script", no_worklets)):
            played, rate, node, notice = run_show(driver, path, True, 4.0)
            blocks, differ = differing_blocks(played, expected, BLOCK_BYTES)
            print("music through the %s node: %d Hz, %d blocks played, %d equal to the render" %
                  (node, rate, blocks, blocks - len(differ)))
            if node != kind:
                failures.append("the music played through a %s node, not a %s node" % (node, kind))
            if rate != 44100:
                failures.append("the audio context runs at %d Hz, not 44,100" % rate)
            if blocks < 150:
                failures.append("only %d blocks were played in 4 s (%s)" % (blocks, kind))
            if differ:
                failures.append("%d of %d blocks differ, the first is block %d (%s)" %
                                (len(differ), blocks, differ[0], kind))
            if notice:
                failures.append("with its music playing the page says %r" % notice)

        silent, rate, _, _ = run_show(driver, page, False, 2.0)
        print("no music: %d bytes played, audio context: %s" % (len(silent), bool(rate)))
        if silent or rate:
            failures.append("after No the page played %d bytes" % len(silent))

        refusing = page_with_script(page, REFUSE_44100, work, "refusing.html")
        played, rate, _, notice = run_show(driver, refusing, True, 3.0)
        if notice:
            failures.append("the page said %r, and played at %d Hz" % (notice, rate))
        render48 = os.path.join(work, "render48.wav")
        subprocess.run([xmrender, module, render48, "--seconds", "20", "--rate", "48000"],
                       check=True, stdout=subprocess.DEVNULL)
        expected48 = wav_frames(open(render48, "rb").read())
        blocks, differ = differing_blocks(played, expected48, 960 * 4)
        print("refused 44,100 Hz: the context runs at %d Hz, %d blocks played, %d equal to the "
              "render at that rate" % (rate, blocks, blocks - len(differ)))
        if rate != 48000:
            failures.append("the stand-in context runs at %d Hz, not 48,000" % rate)
        if blocks < 100:
            failures.append("only %d blocks were played at 48,000 Hz in 3 s" % blocks)
        if differ:
            failures.append("at 48,000 Hz %d of %d blocks differ, the first is block %d" %
                            (len(differ), blocks, differ[0]))
        errors = console_errors(driver)
        if errors:
            failures.append("console errors: %s" % errors)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
