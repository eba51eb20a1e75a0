# The X desktop as a user sees it: windows, their stacking and frames read from the X server, and real
# key and mouse input sent with xdotool. Every wait polls a condition up to a generous bound.
import os
import re
import shutil
import subprocess
import tempfile
import time

POLL_SECONDS = 0.1
WAIT_SECONDS = 60


class DesktopError(AssertionError):
    pass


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


def root_cardinals(name):
    match = re.search(r"=\s*(.*)$", run("xprop", "-root", "-notype", name).strip())
    return [int(v, 0) for v in match.group(1).split(",")] if match else []


def window_manager_ready():
    return bool(root_cardinals("_NET_SUPPORTING_WM_CHECK") or run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").count("#"))


def work_area():
    """The screen's available area (x, y, width, height) of the first desktop."""
    values = root_cardinals("_NET_WORKAREA")
    return tuple(values[:4])


def stacking():
    """The managed windows, bottom-most first."""
    text = run("xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING")
    return [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", text)]


def active_window():
    ids = re.findall(r"0x[0-9a-fA-F]+", run("xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"))
    return int(ids[0], 16) if ids else 0


class Window:
    """One managed top-level window: title, client area and frame on the screen."""

    def __init__(self, wid):
        self.id = wid
        props = run("xprop", "-id", str(wid), "-notype", "_NET_WM_NAME", "_NET_FRAME_EXTENTS", "WM_TRANSIENT_FOR",
                    "_NET_WM_STATE")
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
        self.client = (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))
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
    for window in reversed(windows()):
        if (window.title == title) if exact else (title in window.title):
            return window
    return None


def wait_window(title, exact=True, seconds=WAIT_SECONDS):
    return wait_for("window " + repr(title), lambda: find(title, exact), seconds)


def wait_gone(title, exact=True, seconds=WAIT_SECONDS):
    wait_for("window %r to close" % title, lambda: find(title, exact) is None, seconds)


def top_most():
    found = windows()
    return found[-1] if found else None


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def centre(rect):
    x, y, w, h = rect
    return (x + w / 2.0, y + h / 2.0)


def key(*keys):
    """Presses keys (xdotool names) on the focused window with real key events."""
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", str(button)], check=True)


def activate(window):
    """Asks the window manager to activate the window until it is the active one."""
    def active():
        if active_window() == window.id:
            return True
        run("xdotool", "windowactivate", str(window.id))
        time.sleep(0.3)
        return active_window() == window.id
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
