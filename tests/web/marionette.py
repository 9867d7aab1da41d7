"""A small client of Firefox's Marionette protocol, enough for the web page's tests: Debian has
Firefox ESR but no geckodriver. Firefox listens on 127.0.0.1 at the port its profile names
(marionette.port); every message is its JSON text's length in decimal, a colon, then the text.
A command is [0, id, name, parameters]; its answer [1, id, error, result]."""
import json
import socket
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
SHIFT = "\ue008"


class MarionetteError(Exception):
    pass


class Marionette:
    def __init__(self, port, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise MarionetteError("Firefox did not open its Marionette port %d" % port)
                time.sleep(0.2)
        self.sock.settimeout(None)
        self.buffer = b""
        self.next_id = 0
        hello = self._receive()
        if hello.get("marionetteProtocol") != 3:
            raise MarionetteError("unknown Marionette protocol: %r" % hello)
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {
            "timeouts": {"script": 600000, "pageLoad": 60000}}}})

    def _receive(self):
        while b":" not in self.buffer:
            self._read()
        length, _, rest = self.buffer.partition(b":")
        size = int(length)
        self.buffer = rest
        while len(self.buffer) < size:
            self._read()
        text, self.buffer = self.buffer[:size], self.buffer[size:]
        return json.loads(text)

    def _read(self):
        data = self.sock.recv(1 << 16)
        if not data:
            raise MarionetteError("Firefox closed the Marionette connection")
        self.buffer += data

    def command(self, name, parameters=None):
        self.next_id += 1
        text = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.sock.sendall(b"%d:%s" % (len(text), text))
        while True:
            answer = self._receive()
            if isinstance(answer, list) and answer[0] == 1 and answer[1] == self.next_id:
                break
        if answer[2]:
            error = answer[2]
            raise MarionetteError("%s: %s" % (error.get("error"), error.get("message")))
        result = answer[3]
        return result.get("value") if isinstance(result, dict) and "value" in result else result

    # ---- what the tests use, named as selenium names it ----------------------------------------

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def execute_script(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})

    def find_element_id(self, element_id):
        found = self.command("WebDriver:FindElement", {"using": "css selector",
                                                       "value": "#" + element_id})
        return found[ELEMENT] if ELEMENT in found else found

    def click(self, element_id):
        """A trusted click at the element's centre."""
        self.perform([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "duration": 0, "x": 0, "y": 0,
                                    "origin": {ELEMENT: self.find_element_id(element_id)}},
                                   {"type": "pointerDown", "button": 0},
                                   {"type": "pointerUp", "button": 0}]}])

    def press(self, key, shift=False):
        """One trusted key press (a WebDriver key value), with Shift held where `shift` says."""
        keys = [SHIFT, key] if shift else [key]
        self.perform([{"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": k} for k in keys] +
                                  [{"type": "keyUp", "value": k} for k in reversed(keys)]}])

    def perform(self, actions):
        self.command("WebDriver:PerformActions", {"actions": actions})
        self.command("WebDriver:ReleaseActions")

    def quit(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (MarionetteError, OSError):
            pass
        self.sock.close()
