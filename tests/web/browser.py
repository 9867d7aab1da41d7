"""Headless Debian Chromium driven by chromedriver (python3-selenium), and a static web
server on 127.0.0.1, for the web page's tests. Each test starts its own and stops it."""
import contextlib
import functools
import http.server
import os
import shutil
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


@contextlib.contextmanager
def chromium():
    """A fresh headless Chromium with WebGL on SwiftShader; yields the driver."""
    profile = tempfile.mkdtemp(prefix="invite-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-first-run", "--window-size=800,600",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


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
    """The console's messages of level SEVERE since the last call."""
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def press(driver, key):
    """Sends one key to the page, as the viewer types it (a trusted event)."""
    from selenium.webdriver.common.action_chains import ActionChains
    ActionChains(driver).send_keys(key).perform()


def click(driver, element_id):
    """Clicks the element, as the viewer does (a trusted event)."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    ActionChains(driver).click(driver.find_element(By.ID, element_id)).perform()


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
