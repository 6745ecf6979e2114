"""The Linux program's window on a private Xvfb display: the display, a click on a button, a
message box read from the clipboard, and the Update button clicked until something holds.
"""

import os
import shutil
import subprocess
import tempfile
import time

import xdrive
from xdrive import BOX_TITLE, CLIENT_WIDTH_PX, COMMAND2, TITLE, Failed, wait_for


class Display(xdrive.X):
    """A private Xvfb display, closed with the object."""

    def __enter__(self):
        r, w = os.pipe()
        # -noreset: a server that resets when its last client leaves can turn away the next
        # program, started a moment later, while it does.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset"], pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise Failed("Xvfb did not start")
        self.runtime = tempfile.mkdtemp(prefix="tn-e2e-xdg-")
        self.env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.runtime)
        # Under the sanitizer build the program is checked for memory errors, not leaks: at exit
        # the system's D-Bus library holds buffers, and the leak checker's tracer now and then
        # crashes on Qt's threads. The unit tests check the program's own code for leaks.
        asan = self.env.get("ASAN_OPTIONS", "")
        self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                           capture_output=True, text=True, timeout=5)
        return r.stdout if r.returncode == 0 else ""

    def scale(self, win):
        """The window's pixels to a 96 dpi pixel of its client area."""
        return self.size(win)[0] / CLIENT_WIDTH_PX

    def click(self, win, point, scale):
        """A click at a point of the window's client area (96 dpi pixels, by scale)."""
        x, y = point
        self.xdo("mousemove", "--window", win, str(round(x * scale)), str(round(y * scale)),
                 "click", "1")

    def read_box(self, box, scale):
        """The message box's text, then the box dismissed with Enter and gone."""
        def copied():
            # The text sits right of the icon, its first line near the top of the box.
            bw, _ = self.size(box)
            self.xdo("mousemove", "--window", box, str(bw * 6 // 10), str(round(17 * scale)),
                     "click", "1")
            self.xdo("key", "--clearmodifiers", "ctrl+a", "ctrl+c")
            time.sleep(0.2)
            return self.clipboard()

        text = wait_for("the message text on the clipboard", copied, timeout=10)
        self.xdo("windowfocus", "--sync", box)
        self.xdo("key", "Return")
        wait_for("the message box to go", lambda: box not in self.find_all(BOX_TITLE))
        return text


def click_update(display, proc, until):
    """Clicks "Update Trellan" until until() holds or the program ends."""
    win = wait_for("the window", lambda: display.find(TITLE))
    scale = display.scale(win)
    end = time.monotonic() + 30
    while time.monotonic() < end:
        display.click(win, COMMAND2, scale)
        for _ in range(20):
            if proc.poll() is not None or until():
                return
            time.sleep(0.05)
    raise Failed("the update neither finished nor was killed")


def refused(log_path):
    """Whether the program's output says the X server turned it away. On a busy machine that
    happens now and then; the program then never ran, and one more start tells the two apart."""
    with open(log_path) as f:
        return "could not connect to display" in f.read()
