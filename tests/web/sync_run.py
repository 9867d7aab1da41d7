"""The page's picture against its music as a viewer hears it, in one browser engine: the page
plays into a PulseAudio server of the run's own (tests/sync/sound_server.sh: a null sink whose
monitor sync_record records, each block stamped with the moment it was played), the browser's
real audio path with no stand-in context; the page reports the frames it hands to the browser
(#swap-report: each frame's timeline time and the page's clock after its pass); the page's
clock is tied to the machine's monotonic clock by round trips through the driver; sync_offsets
then finds the music of each measured moment in the recording and says how far it lies from
the picture of the same moment. Shared by the sync test and the benchmark."""
import contextlib
import os
import subprocess
import tempfile
import time

from browser import NO_WORKLETS, browser, page_with_script, press, wait_for, wait_question

HERE = os.path.dirname(os.path.abspath(__file__))
SOUND_SERVER = os.path.join(HERE, "..", "sync", "sound_server.sh")

# Runs the server and the recorder until a line arrives on standard input; prints the clients'
# environment and then "ready" once the recorder records. The recorder's first second after
# the server starts is uneven: it starts a little later.
_SERVER_SCRIPT = r"""
skip() { echo "skip: $*"; exit 77; }
fail() { echo "fail: $*"; exit 1; }
. "$1"
pulse_environment "$2"
start_pulse
sleep 1.5
start_recorder "$3" "$4"
env | grep '^PULSE_'
echo ready
read -r _
stop_recorder
stop_pulse
"""


class Skip(Exception):
    pass


@contextlib.contextmanager
def sound_server(tools, prefix):
    """A sound server of the run's own recording into PREFIX.raw and PREFIX.stamps; the
    environment points every client started inside it (the browsers) at that server."""
    folder = tempfile.mkdtemp(prefix="invite-pulse-")
    process = subprocess.Popen(["bash", "-c", _SERVER_SCRIPT, "sound_server", SOUND_SERVER,
                                folder, tools, prefix],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    environment = {}
    for line in process.stdout:
        line = line.rstrip("\n")
        if line == "ready":
            break
        if "=" in line and line.startswith("PULSE_"):
            name, _, value = line.partition("=")
            environment[name] = value
    else:
        code = process.wait()
        if code == 77:
            raise Skip("no sound server or recorder")
        raise AssertionError("the sound server did not start (exit %d)" % code)
    saved = {name: os.environ.get(name) for name in environment}
    os.environ.update(environment)
    try:
        yield
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        process.stdin.write("\n")
        process.stdin.close()
        process.wait(timeout=60)


def page_clock(driver, rounds=20):
    """The page's clock tied to the monotonic clock: monotonic seconds = page ms / 1000 + the
    result's offset, from the round trip through the driver that took the least time (the page
    read its clock somewhere inside it). Returns (offset, that round trip in seconds)."""
    best = None
    for _ in range(rounds):
        before = time.monotonic()
        page = driver.execute_script("return performance.now()")
        after = time.monotonic()
        if best is None or after - before < best[1]:
            best = ((before + after) / 2 - page / 1000, after - before)
    return best


def play_show(engine, page, swaps_path, until=None):
    """Plays the page in `engine` with music, windowed, until the show ends (or until its
    timeline passes `until` seconds) and writes its swaps as the sync measurement reads them.
    Returns a line about the run (the clock's round trips, the context's rate and latency)."""
    with browser(engine, sound=False) as driver:  # sound=False: no stand-in, the real output
        driver.get("file://" + page + "#swap-report")
        wait_question(driver, "Fullscreen?", 30)
        before = page_clock(driver)
        press(driver, "\ue00c")  # Escape: windowed
        wait_question(driver, "Music?")
        press(driver, "\ue007")  # Return: music
        wait_for(driver, "inviteState === 'running'", 30)
        if until is None:
            wait_for(driver, "inviteState === 'ended'", 190, poll=1.0)
        else:
            wait_for(driver, "Module._inviteWebDemoTime() > %f" % until, until + 60, poll=0.5)
        after = page_clock(driver)
        swaps, rate, latency = driver.execute_script(
            "var c = Module.inviteAudioContext;"
            "return [Module.inviteSwaps, c ? c.sampleRate : 0,"
            " c ? [c.outputLatency || 0, c.baseLatency || 0] : [0, 0]]")
        if until is not None:
            press(driver, " ")
            wait_for(driver, "inviteState === 'ended'", 15)
    if rate != 44100:
        raise AssertionError("the audio context runs at %d Hz, not the sink's 44,100" % rate)
    offset = (before[0] + after[0]) / 2
    with open(swaps_path, "w") as f:
        f.write("clock monotonic\n")
        for timeline, at in swaps:
            f.write("%.3f %d\n" % (timeline * 1000, round((at / 1000 + offset) * 1e9)))
    return ("%d frames; page clock tied within %.1f and %.1f ms, moved %.2f ms over the run; "
            "the context reports %.1f ms output and %.1f ms base latency" % (
                len(swaps), before[1] * 1000, after[1] * 1000, (after[0] - before[0]) * 1000,
                latency[0] * 1000, latency[1] * 1000))


def measure(engine, page, native_build, module, work, limits=(), until=None, worklets=True):
    """One measured run of the page in `engine` (with `worklets` False, as a browser without
    audio worklets plays it); returns (exit code of sync_offsets, its output, the line about
    the run)."""
    if not worklets:
        page = page_with_script(page, NO_WORKLETS, work, "no_worklets.html")
    tools = os.path.join(native_build, "tests", "sync")
    render = os.path.join(work, "render.wav")
    if not os.path.exists(render):
        subprocess.run([os.path.join(native_build, "xmrender"), module, render, "--seconds",
                        "146"], check=True, stdout=subprocess.DEVNULL)
    prefix = os.path.join(work, "recording_" + engine)
    swaps = os.path.join(work, "swaps_" + engine)
    with sound_server(tools, prefix):
        about = play_show(engine, page, swaps, until)
    at = [] if until is None else ["--at", "start," + ",".join(
        t for t in ("12.6", "25.5", "51", "76.7", "102.7", "128", "140", "143")
        if float(t) < until - 0.5)]
    result = subprocess.run([os.path.join(tools, "sync_offsets"), prefix, render, swaps,
                             "--platform", engine] + at + list(limits),
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr, about
