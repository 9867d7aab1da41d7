"""invite.html#capture=LIST takes exactly the times asked: a list that invite-capture --at
refuses ends the page's capture at once with inviteCapture = {done: true, error} giving the
same reason (never the questions, never a capture that waits for ever, never a frame nobody
asked for); a right list captures each of its times once, in order.

usage: test_capture_times.py PAGE INVITE_CAPTURE"""
import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import chromium, question, wait_for, wav_frames  # noqa: E402

# The hash after "#capture=" | the list as invite-capture --at gets it (the hash decoded) and
# as the page's error shows it. A decoded NUL cannot be given to invite-capture: the reason is
# the one it gives for a list with any other byte that is not part of a number there.
NOT_A_NUMBER_THERE = {"1%002": "1x2", "5%00abc": "5xabc"}
REFUSED = [
    ("abc", "abc"),
    ("-5", "-5"),
    ("145", "145"),
    ("1e308", "1e308"),
    ("", ""),
    ("1.2.3", "1.2.3"),
    ("5,%2030", "5, 30"),
    ("1,,2", "1,,2"),
    ("5,", "5,"),
    ("5,145", "5,145"),
    ("1%002", "1%002"),
    ("5%00abc", "5%00abc"),
]


def native_reason(capture_tool, times, folder):
    """What invite-capture says of --at TIMES, after "--at TIMES: "."""
    run = subprocess.run([capture_tool, "--out", folder, "--at", times], capture_output=True,
                         text=True, timeout=60)
    if run.returncode != 2:
        raise AssertionError("invite-capture --at %r: exit code %d, expected 2" %
                             (times, run.returncode))
    line = run.stderr.splitlines()[0]
    prefix = "invite-capture: --at %s: " % times
    if not line.startswith(prefix):
        raise AssertionError("invite-capture --at %r said %r" % (times, line))
    return line[len(prefix):]


def capture(driver, page, fragment):
    driver.get("about:blank")
    driver.get("file://" + os.path.abspath(page) + "#capture=" + fragment)
    return wait_for(driver, "inviteCapture && inviteCapture.done && inviteCapture", 60)


def main():
    page, capture_tool = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder, chromium() as driver:
        for fragment, times in REFUSED:
            reason = native_reason(capture_tool, NOT_A_NUMBER_THERE.get(times, times), folder)
            result = capture(driver, page, fragment)
            expected = "#capture=%s: %s" % (times, reason)
            if result.get("error") != expected:
                failures.append("#capture=%s: error %r, expected %r" %
                                (fragment, result.get("error"), expected))
            if result.get("frames"):
                failures.append("#capture=%s: took %d frames" % (fragment, len(result["frames"])))
            if question(driver) is not None:
                failures.append("#capture=%s: the page asked %r" % (fragment, question(driver)))

        # Out of order and twice: each time once, in order, and the music to the last one.
        result = capture(driver, page, "0.5,0.25,0.25")
        if result.get("error"):
            failures.append("#capture=0.5,0.25,0.25: " + result["error"])
        times = [f["time"] for f in result.get("frames", [])]
        if times != [0.25, 0.5]:
            failures.append("#capture=0.5,0.25,0.25 took frames at %s, not [0.25, 0.5]" % times)
        if result.get("wav"):
            music = wav_frames(base64.b64decode(result["wav"].split(",", 1)[1]))
            if len(music) // 4 != 22050:
                failures.append("the music is %d frames, not 22050" % (len(music) // 4))
        else:
            failures.append("#capture=0.5,0.25,0.25 gave no music")
    for f in failures:
        print("FAIL: " + f)
    print("%d lists refused as invite-capture --at refuses them; one list taken as asked" %
          len(REFUSED))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
