"""The three browser engines that viewers' browsers are built on, for the web page's tests,
each from Debian and each started afresh by a test and stopped after it:
- Chromium (Blink), headless, WebGL on SwiftShader, driven by chromedriver (python3-selenium);
- Firefox ESR (Gecko), headless with WebGL on llvmpipe (it needs an X display for that),
  driven through its Marionette protocol by our own small client (marionette.py);
- WebKitGTK's MiniBrowser, which has no headless mode, under a private X server, driven by
  WebKitWebDriver through python3-selenium.
The drivers answer the same few calls (get, execute_script; press, click and console_errors
here), so a test names its engine and runs the same steps in each. Also a static web server on
127.0.0.1 and the helpers the tests share."""
import contextlib
import functools
import http.server
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from marionette import Marionette
from private_display import private_display

ENGINES = ("chromium", "firefox", "webkit")

# Records the page's console errors, uncaught exceptions and unhandled rejections, where the
# driver cannot read the console (WebKitWebDriver has no log endpoint): the first script of a
# test copy of the page.
RECORDER = """
window.inviteTestErrors = [];
(function() {
  var error = console.error;
  console.error = function() {
    inviteTestErrors.push(Array.prototype.map.call(arguments, String).join(" "));
    return error.apply(console, arguments);
  };
  addEventListener("error", function(e) { inviteTestErrors.push("uncaught: " + e.message); });
  addEventListener("unhandledrejection", function(e) {
    inviteTestErrors.push("unhandled rejection: " + e.reason);
  });
})();
"""


# Records the time of every animation frame the page draws, in window.inviteTestFrames (a
# page's own script: a driver's script may run apart from the page, as Marionette's does).
FRAME_RECORDER = """
window.inviteTestFrames = [];
(function() {
  var request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function(callback) {
    return request(function(time) { inviteTestFrames.push(time); callback(time); });
  };
})();
"""


# Stands in for a browser without audio worklets: the page falls back on a script processor.
NO_WORKLETS = "window.AudioWorkletNode = undefined;"


def page_with_script(page, script, folder, name=None):
    """A copy of the page in `folder` that runs `script` before anything else of it (stand-ins
    for what a browser lacks, the error recorder); returns its path."""
    text = open(page, encoding="utf-8").read()
    at = text.index("<head>") + len("<head>")
    path = os.path.join(folder, name or os.path.basename(page))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:at] + "\n<script>" + script + "</script>" + text[at:])
    return path


def browser(engine, **options):
    """A fresh browser of `engine` (one of ENGINES); yields its driver. Options: webgl=False
    (a browser without WebGL), sound=False (Firefox: no sound device, not even a stand-in),
    mobile=(width, height) (Chromium: a phone's screen of that size in CSS pixels, with
    touch)."""
    return {"chromium": chromium, "firefox": firefox, "webkit": webkit}[engine](**options)


@contextlib.contextmanager
def chromium(webgl=True, mobile=None, sound=True):
    """A fresh headless Chromium with WebGL on SwiftShader; yields the driver."""
    profile = tempfile.mkdtemp(prefix="invite-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-first-run", "--window-size=800,600",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if not webgl:
        options.add_argument("--disable-webgl")
    if mobile:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
            "width": mobile[0], "height": mobile[1], "pixelRatio": 3.0, "touch": True,
            "mobile": True}})
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(900)  # the capture's result is tens of megabytes
    driver.engine = "chromium"
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _pref(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value) if isinstance(value, int) else '"%s"' % value


class _Firefox(Marionette):
    """Marionette, plus the console's errors as Firefox prints them on its standard output."""
    engine = "firefox"

    def __init__(self, port, log_path):
        self.log_path = log_path
        self.log_at = 0
        Marionette.__init__(self, port)

    def console_errors(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            f.seek(self.log_at)
            text = f.read()
            self.log_at = f.tell()
        # console.error (with the lines it continues on) and uncaught exceptions, from the
        # page's scripts: the browser's own come with a stack in its resource:// or chrome://
        # files.
        messages = []
        for line in text.splitlines():
            if line.startswith("console.") or line.startswith("JavaScript "):
                messages.append(line)
            elif messages and line.startswith(" ") or messages and not line.strip():
                messages[-1] += "\n" + line
            else:
                messages.append(line)
        return [m for m in messages
                if (m.startswith("console.error:") or m.startswith("JavaScript error:")) and
                not re.search(r"\b(resource|chrome)://", m)]


@contextlib.contextmanager
def firefox(webgl=True, sound=True, mobile=None):
    """A fresh headless Firefox ESR with WebGL on llvmpipe under a private X server; yields
    its Marionette client."""
    assert not mobile, "phone screens are Chromium's"
    profile = tempfile.mkdtemp(prefix="invite-firefox-")
    port = _free_port()
    prefs = {
        "marionette.port": port,
        "devtools.console.stdout.content": True,   # the page's console on standard output
        "devtools.console.stdout.chrome": False,
        "media.cubeb.force_mock_context": sound,   # sound without a sound device
        "privacy.reduceTimerPrecision": False,
        "webgl.disabled": not webgl,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "browser.aboutwelcome.enabled": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "app.update.disabledForTesting": True,
        "app.normandy.enabled": False,
        "app.shield.optoutstudies.enabled": False,
        "datareporting.healthreport.uploadEnabled": False,
        "nimbus.rollouts.enabled": False,
        "messaging-system.rsexperimentloader.enabled": False,
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
    }
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in prefs.items():
            f.write('user_pref("%s", %s);\n' % (name, _pref(value)))
    log_path = os.path.join(profile, "console.log")
    with private_display() as display, open(log_path, "w") as log:
        process = subprocess.Popen(
            ["/usr/bin/firefox-esr", "--marionette", "--headless", "--no-remote",
             "--profile", profile, "about:blank"],
            env=dict(os.environ, DISPLAY=display, MOZ_CRASHREPORTER_DISABLE="1"),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        driver = None
        try:
            driver = _Firefox(port, log_path)
            yield driver
        finally:
            if driver:
                driver.quit()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            shutil.rmtree(profile, ignore_errors=True)


class _WebKit:
    """WebKitWebDriver's session, which opens each page of a file as a test copy with the
    error recorder first; everything else is selenium's driver."""
    engine = "webkit"

    def __init__(self, driver, folder):
        self.driver = driver
        self.folder = folder
        self.errors = []

    def __getattr__(self, name):
        return getattr(self.driver, name)

    def _harvest(self):
        try:
            self.errors += self.driver.execute_script(
                "return window.inviteTestErrors ? inviteTestErrors.splice(0) : []")
        except Exception:  # noqa: BLE001 - a page that is gone has nothing more to say
            pass

    def get(self, url):
        self._harvest()
        m = re.match(r"file://(/[^#]*\.html)(#.*)?$", url)
        if m:
            copy = page_with_script(m.group(1), RECORDER, self.folder)
            url = "file://" + copy + (m.group(2) or "")
        self.driver.get(url)

    def console_errors(self):
        self._harvest()
        errors, self.errors = self.errors, []
        return errors


@contextlib.contextmanager
def webkit(webgl=True, sound=True, mobile=None):
    """A fresh WebKitGTK MiniBrowser under a private X server; yields its driver."""
    assert not mobile, "phone screens are Chromium's"
    folder = tempfile.mkdtemp(prefix="invite-webkit-")
    arguments = ["--automation"]  # first, or the session never starts
    if not webgl:
        arguments.append("--enable-webgl=false")
    with private_display() as display:
        previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = display  # WebKitWebDriver starts MiniBrowser with its own
        try:
            # No browser name or version: WebKitWebDriver refuses a session that names them.
            driver = webdriver.WebKitGTK(
                executable_path="/usr/bin/WebKitWebDriver",
                desired_capabilities={"webkitgtk:browserOptions": {
                    "binary": "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                    "args": arguments}})
        finally:
            if previous is None:
                os.environ.pop("DISPLAY", None)
            else:
                os.environ["DISPLAY"] = previous
        driver.set_script_timeout(900)
        try:
            yield _WebKit(driver, folder)
        finally:
            driver.quit()
            shutil.rmtree(folder, ignore_errors=True)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def static_server(folder):
    """Serves `folder` on 127.0.0.1 at a free port; yields the base URL."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


def wait_for(driver, script, timeout, poll=0.1):
    """Runs `script` (a JavaScript expression) until it is truthy; returns its value."""
    deadline = time.monotonic() + timeout
    while True:
        value = driver.execute_script("return " + script)
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for: " + script)
        time.sleep(poll)


def console_errors(driver):
    """The console's errors since the last call (Chromium: its messages of level SEVERE)."""
    if hasattr(driver, "console_errors"):
        return driver.console_errors()
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


SHIFT = "\ue008"


def press(driver, key, shift=False):
    """Sends one key to the page, as the viewer types it (a trusted event), with Shift held
    where `shift` says."""
    if hasattr(driver, "press"):
        driver.press(key, shift)
        return
    from selenium.webdriver.common.action_chains import ActionChains
    chain = ActionChains(driver)
    if shift:
        chain.key_down(SHIFT)
    chain.send_keys(key)
    if shift:
        chain.key_up(SHIFT)
    chain.perform()


def click(driver, element_id):
    """Clicks the element, as the viewer does (a trusted event)."""
    if isinstance(driver, Marionette):
        driver.click(element_id)
        return
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    ActionChains(driver).click(driver.find_element(By.ID, element_id)).perform()


def tap(driver, element_id=None, at=None):
    """A tap, as a finger gives it (touch events through the DevTools protocol): on the
    element's centre, or at (x, y) in CSS pixels. Chromium with a phone's screen."""
    if element_id:
        at = driver.execute_script(
            "var r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2]", element_id)
    point = [{"x": at[0], "y": at[1], "radiusX": 4, "radiusY": 4, "force": 1, "id": 0}]
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def question(driver):
    """The text of the message box on screen, or None."""
    return driver.execute_script(
        "var box = document.getElementById('box');"
        "return box.hidden ? null : document.getElementById('boxText').textContent")


def wait_question(driver, text, timeout=10):
    """Waits for the box asking `text`."""
    wait_for(driver, "!document.getElementById('box').hidden && "
             "document.getElementById('boxText').textContent === %r" % text, timeout)


def wav_frames(data):
    """The data chunk of a 16-bit stereo WAV file as bytes, 4 a frame."""
    import struct
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError("WAV file without data")
