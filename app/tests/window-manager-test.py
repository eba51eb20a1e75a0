#!/usr/bin/env python3
# Vorlix under a real window manager (openbox on a virtual X screen), driven with real key and mouse input:
# frames on the screen in every window mode, dialogs over their owner, prompts never under another window,
# the batch window whole.
#
# Usage: window-manager-test.py <program folder> <examples folder>, on an X display without a window manager
# (run-window-manager-test.sh gives it one of xvfb-run). VORLIX_SCREENS=<folder> saves the screen at each
# checked moment. The clicks hit the places of the program's widgets as the fonts of install-deps.sh lay them
# out; a layout that moves them makes a case time out waiting for the window the click opens.
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

SCREENS = os.environ.get("VORLIX_SCREENS", "")
MAIN_TITLE = "Vorlix - "  # with the loaded template or result after it
USAGE = "usage: window-manager-test.py <program folder> <examples folder>"


class Program:
    """Vorlix started from a private copy of the program tree, with a fresh profile in a window mode."""

    def __init__(self, program_dir, examples_dir, mode):
        self.root = tempfile.mkdtemp(prefix="vorlix-wm-")
        self.bin = os.path.join(self.root, "bin")
        shutil.copytree(program_dir, self.bin)
        profile = os.path.join(self.root, "settings", "default")
        runtime = os.path.join(self.root, "runtime")
        for folder in (profile, runtime, os.path.join(self.root, "Templates"), os.path.join(self.root, "Results")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        subprocess.run([os.path.join(examples_dir, "vorlix_write_profile"), profile, self.bin], check=True)
        ini = os.path.join(profile, "Vorlix.ini")
        with open(ini) as file:
            text = file.read()
        flags = {"mdi": "MDI=1\nFreeWindows=0", "docked": "MDI=0\nFreeWindows=0", "free": "MDI=0\nFreeWindows=1"}
        with open(ini, "w") as file:
            file.write(text.replace("[Settings]\n", "[Settings]\n" + flags[mode] + "\n", 1))
        for name in os.listdir(examples_dir):
            if name == "demo.xml" or name.endswith(".wav"):
                shutil.copy(os.path.join(examples_dir, name), os.path.join(self.root, "Templates"))
        environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR="1",
                           QT_AUTO_SCREEN_SCALE_FACTOR="0", DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.log = open(os.path.join(self.root, "vorlix.log"), "w")
        demo = os.path.join(self.root, "Templates", "demo.xml")
        self.process = subprocess.Popen([os.path.join(self.bin, "Vorlix"), "command=measure", "file=" + demo],
                                        cwd=self.bin, env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self.main = d.wait_window(MAIN_TITLE, exact=False)
        except d.DesktopError:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.close()

    def result(self, name):
        """A path in the tree's result folder."""
        return os.path.join(self.root, "Results", name)

    def close(self):
        """Ends the program and removes its tree."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


def check(condition, message):
    """Fails with the message and the windows on the screen unless the condition holds."""
    if not condition:
        raise d.DesktopError(message + "\nwindows, bottom-most first: %r" % d.windows())


def frames_inside_screen():
    """True when every window's whole frame lies in the screen's available area."""
    area = d.work_area()
    return all(d.inside(window.frame, area) for window in d.windows())


def centred_over(window, owner):
    """The window's centre lies within the middle third of its owner's frame (both ways)."""
    cx, cy = d.centre(window.frame)
    ox, oy, ow, oh = owner.frame
    return ox + ow / 3.0 <= cx <= ox + 2 * ow / 3.0 and oy + oh / 3.0 <= cy <= oy + 2 * oh / 3.0


def top_most_is(window):
    """True when the window is the top-most one."""
    top = d.top_most()
    return top is not None and top.id == window.id


def menu(program, *keys):
    """Opens the main window's menu bar with Alt and walks it with the keys."""
    d.activate(program.main)
    d.key("alt")
    d.key(*keys)


def open_settings(program):
    """Opens the settings dialog from the menu and returns its window."""
    menu(program, "Right", "Right", "Down", "Return")  # Tools > Settings
    return d.wait_window("Settings")


def check_frames_and_settings(program_dir, examples_dir, mode):
    """A fresh profile: every frame inside the screen; the settings dialog over the main window, twice."""
    with Program(program_dir, examples_dir, mode) as program:
        if mode == "free":
            d.wait_window("Epoches")
        inside = d.wait_for_optional(frames_inside_screen, 20)
        d.screenshot(SCREENS, "frames-" + mode)
        check(inside, "a frame leaves the screen %r in %s mode" % (d.work_area(), mode))
        program.main = d.find(MAIN_TITLE, exact=False)
        places = []
        for opening in range(2):
            settings = open_settings(program)
            d.screenshot(SCREENS, "settings-%s-%d" % (mode, opening + 1))
            check(centred_over(settings, program.main), "the settings dialog is not over the main window")
            check(d.inside(settings.frame, d.work_area()), "the settings dialog leaves the screen")
            places.append(settings.frame)
            d.key("Escape")
            d.wait_gone("Settings")
        check(places[0] == places[1], "the settings dialog moved between openings: %r" % places)


def check_reasked_level_box(program_dir, examples_dir):
    """Calibration's level entry asked again after a text that is no number: the box is on top and answered."""
    with Program(program_dir, examples_dir, "mdi") as program:
        settings = open_settings(program)
        d.key("ctrl+Tab")  # Sound Settings
        x, y, _, _ = settings.client
        d.click(x + 167, y + 520, 3)  # the first output of the list "Sound Output", its context menu
        d.key("Down", "Return")  # Calibrate
        calibration = d.wait_window("Calibration")
        check(centred_over(calibration, program.main), "the calibration dialog is not over the main window")
        x, y, w, h = calibration.client
        d.click(x + 60, y + h - 24)  # Enter Target Level
        first = d.wait_window("Target Level")
        check(top_most_is(first), "the level box is not the top-most window")
        check(centred_over(first, calibration), "the level box is not over the calibration dialog")
        d.type_text("loud")
        d.key("Return")
        again = d.wait_for("the level box asked again", lambda: next(
            (w for w in d.windows() if w.title == "Target Level" and w.id != first.id), None))
        d.screenshot(SCREENS, "level-box-asked-again")
        check(top_most_is(again), "the level box asked again is not the top-most window")
        check(again.owner == calibration.id, "the level box asked again does not belong to the calibration dialog")
        d.key("ctrl+a")
        d.type_text("80")
        d.key("Return")
        d.wait_gone("Calibration")
        d.key("Escape")
        d.wait_gone("Settings")


def check_overwrite_question(program_dir, examples_dir):
    """A second Save asks whether to overwrite: the question is on top of the wait window and answered."""
    with Program(program_dir, examples_dir, "mdi") as program:
        d.activate(program.main)
        x, y, _, _ = program.main.client
        d.click(x + 260, y + 38)  # the tool button Run
        d.wait_window("Subpath")
        d.type_text("wm")
        d.key("Return")
        folder = program.result("wm_0001")
        first = os.path.join(folder, "result_0001.xml")
        save_once_run_ended(program, first)
        d.activate(program.main)
        before = {w.id for w in d.windows()}
        d.key("ctrl+s")
        # The question is new and has a title bar, unlike the wait box.
        question = d.wait_for("the overwrite question", lambda: next(
            (w for w in d.windows() if w.id not in before and w.extents[2] > 0), None))
        d.screenshot(SCREENS, "overwrite-question")
        check(top_most_is(question), "the overwrite question is not the top-most window")
        d.key("n")  # No: a new result file
        d.wait_for("the second result file", lambda: os.path.exists(os.path.join(folder, "result_0002.xml")), 60)


def check_batch_window(program_dir, examples_dir):
    """The batch window, a free window: shown, on the screen, and never narrower than its tool bar."""
    with Program(program_dir, examples_dir, "free") as program:
        menu(program, "Down", "Down", "Return")  # File > Start Batch Mode
        d.wait_window("Batch-Mode")
        check(d.wait_for_optional(frames_inside_screen, 20), "a frame leaves the screen with the batch window")
        d.screenshot(SCREENS, "batch-window")
        batch = d.find("Batch-Mode")
        width, _ = d.minimum_size(batch)
        check(width > 0 and batch.client[2] >= width,
              "the batch window %r may be narrower than its tool bar (minimum width %d)" % (batch.client, width))


def save_once_run_ended(program, path):
    """Presses Save until a save starts (it is refused while the run goes on), then waits for the document
    and until the main window is alone again (the wait boxes of saving and reloading are gone)."""
    def wait_box():
        return any(w.id != program.main.id and w.extents[2] == 0 for w in d.windows())

    def save_started():
        if os.path.exists(path):
            return True
        # Before the epoch file exists the run is still being set up, and Save would find no epochs yet.
        if not os.path.exists(os.path.join(os.path.dirname(path), "epoches.pcm")):
            return False
        d.activate(program.main)
        d.key("ctrl+s")
        return d.wait_for_optional(lambda: os.path.exists(path) or wait_box(), 3)

    d.wait_for("the measurement to end and a save to start", save_started, 180)
    d.wait_for("the result document " + path, lambda: os.path.exists(path), 120)
    d.wait_for("the main window alone", lambda: [w.id for w in d.windows()] == [program.main.id], 60)


def main():
    if len(sys.argv) != 3:
        print(USAGE, file=sys.stderr)
        return 2
    program_dir, examples_dir = sys.argv[1], sys.argv[2]
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = 0
    try:
        d.wait_for("the window manager", d.window_manager_ready, 60)
        cases = [("frames and settings dialog, " + mode,
                  lambda m=mode: check_frames_and_settings(program_dir, examples_dir, m))
                 for mode in ("mdi", "docked", "free")]
        cases += [("level box asked again", lambda: check_reasked_level_box(program_dir, examples_dir)),
                  ("overwrite question", lambda: check_overwrite_question(program_dir, examples_dir)),
                  ("batch window", lambda: check_batch_window(program_dir, examples_dir))]
        for name, case in cases:
            try:
                case()
                print("ok   " + name, flush=True)
            except Exception:  # one failing case does not hide the others
                failures += 1
                print("FAIL " + name, flush=True)
                traceback.print_exc()
    finally:
        manager.terminate()
        manager.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
