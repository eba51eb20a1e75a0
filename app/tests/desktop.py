# The X desktop as a user sees it: windows, their stacking and frames read from the X server, and real
# key and mouse input sent with xdotool. Every wait polls a condition up to a generous bound.
import os
import re
import shutil
import subprocess
import time

POLL_SECONDS = 0.1
WAIT_SECONDS = 60


class DesktopError(AssertionError):
    """A window or a state of the desktop that did not come, or was not as it should be."""


def run(*command):
    """Runs an X tool and returns its output ("" when it fails, e.g. for a window that just vanished)."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout if result.returncode == 0 else ""


def wait_for(what, condition, seconds=WAIT_SECONDS):
    """Polls condition until it returns something true and returns that; fails after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DesktopError("timed out waiting for " + what)
        time.sleep(POLL_SECONDS)


def window_manager_ready():
    """True once a window manager has announced itself on the root window."""
    return "# 0x" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")


def work_area():
    """The screen's available area (x, y, width, height) of the first desktop."""
    match = re.search(r"=\s*(.*)$", run("xprop", "-root", "-notype", "_NET_WORKAREA").strip())
    return tuple(int(v) for v in match.group(1).split(",")[:4]) if match else (0, 0, 0, 0)


def stacking():
    """The managed windows, bottom-most first."""
    text = run("xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING")
    return [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", text)]


def active_window():
    """The window the window manager holds active (0 for none)."""
    ids = re.findall(r"0x[0-9a-fA-F]+", run("xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"))
    return int(ids[0], 16) if ids else 0


class Window:
    """One managed top-level window: title, client area and frame on the screen."""

    def __init__(self, wid):
        self.id = wid
        props = run("xprop", "-id", str(wid), "-notype", "_NET_WM_NAME", "_NET_FRAME_EXTENTS", "WM_TRANSIENT_FOR")
        name = re.search(r'_NET_WM_NAME = "(.*)"', props)
        self.title = name.group(1) if name else ""
        extents = re.search(r"_NET_FRAME_EXTENTS = (\d+), (\d+), (\d+), (\d+)", props)
        self.extents = tuple(int(v) for v in extents.groups()) if extents else (0, 0, 0, 0)
        owner = re.search(r"WM_TRANSIENT_FOR.*# (0x[0-9a-fA-F]+)", props)
        self.owner = int(owner.group(1), 16) if owner else 0
        info = run("xwininfo", "-id", str(wid))

        def field(label):
            found = re.search(label + r":\s+(-?\d+)", info)
            return int(found.group(1)) if found else 0
        self.client = tuple(field(label) for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                       "Height"))
        self.viewable = "IsViewable" in info

    @property
    def frame(self):
        """The whole frame (x, y, width, height): the client area and the window manager's decoration."""
        left, right, top, bottom = self.extents
        x, y, w, h = self.client
        return (x - left, y - top, w + left + right, h + top + bottom)

    def __repr__(self):
        return "%r frame %r" % (self.title, self.frame)


def windows():
    """The viewable managed windows, bottom-most first."""
    found = [Window(wid) for wid in stacking()]
    return [w for w in found if w.viewable]


def find(title, exact=True):
    """The top-most viewable window with the title (or, not exact, with the text in its title), else None."""
    for window in reversed(windows()):
        if (window.title == title) if exact else (title in window.title):
            return window
    return None


def wait_window(title, exact=True, seconds=WAIT_SECONDS):
    """Waits for a window found by find and returns it."""
    return wait_for("window " + repr(title), lambda: find(title, exact), seconds)


def wait_gone(title, exact=True, seconds=WAIT_SECONDS):
    """Waits until no viewable window has the title."""
    wait_for("window %r to close" % title, lambda: find(title, exact) is None, seconds)


def top_most():
    """The top-most viewable window, else None."""
    found = windows()
    return found[-1] if found else None


def inside(rect, area):
    """True when the rectangle (x, y, width, height) lies wholly in the area."""
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def centre(rect):
    """The centre point of a rectangle (x, y, width, height)."""
    x, y, w, h = rect
    return (x + w / 2.0, y + h / 2.0)


def key(*keys):
    """Presses keys (xdotool names) on the focused window with real key events."""
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)


def type_text(text):
    """Types the text on the focused window with real key events."""
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


def click(x, y, button=1):
    """Moves the mouse to the screen point and clicks the button (1 left, 3 right)."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", str(button)], check=True)


def activate(window):
    """Asks the window manager to activate the window until it is the active one."""
    def active():
        if active_window() == window.id:
            return True
        run("xdotool", "windowactivate", str(window.id))
        return wait_for_optional(lambda: active_window() == window.id, 1)
    wait_for("focus on " + repr(window.title), active)


def screenshot(folder, name):
    """Saves the whole screen as folder/name.png when a folder is given and ImageMagick is there."""
    if folder and shutil.which("import"):
        os.makedirs(folder, exist_ok=True)
        run("import", "-window", "root", os.path.join(folder, name + ".png"))


def wait_for_optional(condition, seconds):
    """Polls condition up to seconds; True when it held, False when it never did."""
    try:
        wait_for("a condition", condition, seconds)
        return True
    except DesktopError:
        return False


def minimum_size(window):
    """The smallest client size the program allows the window (width, height); (0, 0) when it sets none."""
    found = re.search(r"minimum size: (\d+) by (\d+)", run("xprop", "-id", str(window.id), "WM_NORMAL_HINTS"))
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)
