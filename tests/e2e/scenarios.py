#!/usr/bin/env python3
"""End-to-end scenarios: the built program in a real X server, driven and
read the way a user sees it.

    scenarios.py --app PATH/TO/vemora SCENARIO

Each scenario starts its own X server and window manager and runs the
program in a fresh folder; see harness.py.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import traceback

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness as h  # noqa: E402
from harness import Failure, check, check_equal  # noqa: E402

TOOLBAR = 29
# Centres of the toolbar controls, in client coordinates (designed layout).
CLEAN_BUTTON = (37, 13)
SAVE_BUTTON = (146, 13)
DRAW_LINES = (224, 13)  # over the check box's indicator

# A box that a scenario does not expect must not stay unnoticed.
NO_BOX_WAIT = 1.0


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def wait_bytes(path, expected, what, timeout=10):
    """The program writes its file after the save dialog has gone: waits
    (bounded) until `path` holds exactly `expected`."""
    deadline = time.monotonic() + timeout
    found = None
    while True:
        try:
            with open(path, "rb") as f:
                found = f.read()
        except FileNotFoundError:
            found = None
        if found == expected or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    check(found is not None, f"{what}: {path} was not written")
    check_equal(found, expected, what)


class Vemora:
    """The running program and what a scenario does with it."""

    def __init__(self, session, binary):
        self.s = session
        self.binary = binary
        self.main = None
        self.client = None
        self.origin = None

    def start(self):
        self.s.start_app(self.binary)

    def wait_main(self):
        self.main = self.s.wait_main_window()
        self.client = self.s.geometry(self.main)
        return self.main

    def caption(self):
        return self.s.name(self.main)

    def at_client(self, pos):
        return self.client[0] + pos[0], self.client[1] + pos[1]

    def click_control(self, pos):
        self.s.click(*self.at_client(pos))

    def scroll_region(self):
        cx, cy, cw, ch = self.client
        return cx, cy + TOOLBAR, cw, ch - TOOLBAR

    def locate(self, shot=None):
        """Finds surface pixel (0, 0) on the screen from the coded map."""
        shot = shot or self.s.shot()
        origin = h.locate_map(shot, self.scroll_region())
        check(origin is not None, "the map is not to be seen in the window")
        self.origin = origin
        return shot

    def screen_of(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def hover(self, x, y, expect=None):
        """Moves the pointer over surface pixel (x, y) and waits for the readout."""
        self.s.move(*self.screen_of(x, y))
        self.s.wait_name(self.main, expect or h.readout(x, y))

    def press(self, x, y, button=1):
        """Presses over surface pixel (x, y); returns the confirmation box."""
        title = h.readout(x, y)
        self.hover(x, y)
        self.s.x("xdotool", "click", str(button))
        return self.s.wait_dialog(title=title, what=f"the confirmation box for ({x}, {y})")

    def answer(self, box, *keys):
        self.s.key(*keys, win=box)
        self.s.wait_gone(box)

    def pick(self, x, y, key, button=1):
        box = self.press(x, y, button)
        self.answer(box, key)

    def close(self):
        """Closes the main window as a user does, through the window manager."""
        # Under load the window manager now and then misses a synthetic key
        # press; a user would press again. A window that went away without
        # the program ending is a real failure, so only a still-open window
        # gets another try.
        for _ in range(3):
            self.s.key("alt+F4", win=self.main)
            try:
                h.wait_until(lambda: self.main not in self.s.windows("."), 4,
                             "the main window to close")
                break
            except Failure:
                continue
        try:
            code = self.s.app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 10 s after its window was closed")
        check_equal(code, 0, "exit code after closing the window")

    def save_as(self, typed, select_all=False):
        """Runs "Save Clicked Points" and confirms the dialog with the typed name."""
        self.click_control(SAVE_BUTTON)
        dialog = self.s.wait_dialog(what="the save dialog")
        if select_all:
            self.s.key("ctrl+a", win=dialog)
        if typed:
            self.s.type(typed, win=dialog)
        self.confirm_dialog(dialog)

    def confirm_dialog(self, dialog):
        # A completion list may take the first Return; press again only while
        # the dialog is still there.
        for _ in range(3):
            self.s.key("Return", win=dialog)
            try:
                self.s.wait_gone(dialog, timeout=3)
                return
            except Failure:
                continue
        raise Failure("the save dialog did not accept the name")

    def no_box(self):
        time.sleep(NO_BOX_WAIT)
        boxes = self.s.dialogs()
        check(not boxes, f"unexpected box: {boxes}")


# ---------------------------------------------------------------------------
# Scenarios


def scenario_readout(s, binary):
    """Caption at start, readouts over known pixels (also scrolled), exit 0."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 3000, 3000)
    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    check_equal(app.caption(), "Vemora", "caption at start")
    cx, cy, cw, ch = app.client
    check_equal((cw, ch), (614, 400), "client area size")
    left, _, top, _ = s.frame_extents(app.main)
    check_equal((cx - left, cy - top), (201, 170),
                "window position on a 1024 x 768 screen (frame top-left)")

    shot = app.locate()
    ox, oy = app.origin
    check(0 <= ox - cx <= 3 and 0 <= oy - (cy + TOOLBAR) <= 3,
          f"map's top-left corner at {app.origin}, expected at the scroll box's top-left "
          f"{cx, cy + TOOLBAR}")
    vis = h.visible_map_box(shot, app.origin, app.scroll_region())
    log(f"map origin {app.origin}, visible part {vis}")

    for (x, y), text in [((0, 0), "Vemora - [-3000.0 3000.0]"),
                         ((1, 0), "Vemora - [-2998.0 3000.0]"),
                         ((0, 1), "Vemora - [-3000.0 2998.0]"),
                         ((500, 300), "Vemora - [-2000.0 2400.0]"),
                         ((104, 104), "Vemora - [-2792.0 2792.0]")]:
        app.hover(x, y, text)
    last = app.caption()

    # Off the map the caption keeps the last readout.
    s.move(*app.at_client((450, 10)))  # toolbar
    s.move(5, 5)                       # outside the window
    time.sleep(0.3)
    check_equal(app.caption(), last, "caption after leaving the map")

    # Scroll to the far corner with the scroll bars; the caption stays.
    vbar = (vis[2] + 8, (vis[1] + vis[3]) // 2)
    hbar = ((vis[0] + vis[2]) // 2, vis[3] + 8)
    s.move(*vbar)
    s.x("xdotool", "click", "--repeat", "80", "--delay", "5", "5")
    s.move(*hbar)
    s.x("xdotool", "click", "--repeat", "80", "--delay", "5", "5")
    time.sleep(0.3)
    check_equal(app.caption(), last, "caption after scrolling")

    def scrolled_to_end():
        shot = s.shot()
        origin = h.locate_map(shot, app.scroll_region())
        return origin if origin and (vis[2] - origin[0], vis[3] - origin[1]) == (2999, 2999) \
            else None
    app.origin = h.wait_until(scrolled_to_end, 5, "the view to scroll to the map's last pixel")
    app.hover(2999, 2999, "Vemora - [2998.0 -2998.0]")
    app.hover(2500, 2700, "Vemora - [2000.0 -2400.0]")
    app.hover(2999, vis[1] - app.origin[1], None)

    # Back to the middle of the map, a few notches at a time.
    def bring_into_view(x, y):
        for _ in range(40):
            app.locate()
            sx, sy = app.screen_of(x, y)
            if sx < vis[0] + 20:
                s.move(*hbar)
                s.x("xdotool", "click", "--repeat", "3", "4")
            elif sy < vis[1] + 20:
                s.move(*vbar)
                s.x("xdotool", "click", "--repeat", "3", "4")
            else:
                return
            time.sleep(0.1)
        raise Failure(f"could not scroll pixel ({x}, {y}) into view")
    bring_into_view(1499, 1499)
    for (x, y), text in [((1500, 1500), "Vemora - [0.0 0.0]"),
                         ((1501, 1499), "Vemora - [2.0 2.0]"),
                         ((1499, 1501), "Vemora - [-2.0 -2.0]")]:
        app.hover(x, y, text)

    app.close()


def scenario_missing_map(s, binary):
    """No Map.png at start: the error box before the window, then an empty
    105 x 105 picture area without scroll bars."""
    app = Vemora(s, binary)
    app.start()
    box = s.wait_dialog(title="Vemora", timeout=20, what="the error box at start")
    # Its text is drawn, not published, so the title and the stop icon are
    # what can be checked here; the window tests read the text.
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    time.sleep(0.5)
    check(not [t for t in s.app_windows() if t[2] == "NORMAL"],
          "the main window showed while the error box was up")
    app.answer(box, "Return")
    app.wait_main()
    check_equal(app.caption(), "Vemora", "caption after the error box")

    # The scroll box is one plain colour inside its frame: no map, no scroll
    # bars, nothing drawn where the picture control stands.
    shot = s.shot()
    cx, cy, cw, ch = app.client
    inner = (cx + 3, cy + TOOLBAR + 3, cw - 6, ch - TOOLBAR - 6)
    colours = {}
    for y in range(inner[1], inner[1] + inner[3]):
        for x in range(inner[0], inner[0] + inner[2]):
            c = shot.pixel(x, y)
            colours[c] = colours.get(c, 0) + 1
    check(len(colours) == 1, f"the empty picture area is not plain: {len(colours)} colours, "
          f"most common {sorted(colours.items(), key=lambda kv: -kv[1])[:4]}")

    # The picture control is 105 x 105 at the scroll box's top-left: find
    # where its (0, 0) is from the readout, then probe its edges.
    probe = (cx + 20, cy + TOOLBAR + 20)
    s.move(*probe)
    h.wait_until(lambda: app.caption() != "Vemora", 5, "a readout over the picture area")
    wx, wy = parse_readout(app.caption())
    px, py = wx // 2 + 1500, 1500 - wy // 2
    app.origin = (probe[0] - px, probe[1] - py)
    check(0 <= app.origin[0] - cx <= 3 and 0 <= app.origin[1] - cy - TOOLBAR <= 3,
          f"picture control's top-left at {app.origin}")
    app.hover(104, 104, "Vemora - [-2792.0 2792.0]")
    app.hover(0, 0, "Vemora - [-3000.0 3000.0]")
    for outside in [(105, 50), (50, 105), (200, 200)]:
        s.move(*app.screen_of(*outside))
        time.sleep(0.3)
        check_equal(app.caption(), "Vemora - [-3000.0 3000.0]",
                    f"caption over {outside}, beyond the 105 x 105 picture control")

    # Drawing without a map: the first press makes the control a white
    # surface of its own size and places the pen; the next one draws.
    (background,) = colours
    check(background != (255, 255, 255), "the empty picture area is white already")
    app.click_control(DRAW_LINES)
    app.pick(50, 50, "n")
    shot = s.shot()
    square = [(x, y) for y in range(105) for x in range(105)]
    wrong = [p for p in square if shot.pixel(*app.screen_of(*p)) != (255, 255, 255)]
    check(not wrong, f"the picture control is not a white square: {wrong[:5]}")
    for outside in [(105, 50), (50, 105), (105, 105)]:
        check_equal(shot.pixel(*app.screen_of(*outside)), background,
                    f"colour at {outside}, beside the white square")
    app.pick(104, 50, "y")
    shot = s.shot()
    line = [(x, 50) for x in range(50, 104)]
    wrong = [p for p in line if shot.pixel(*app.screen_of(*p)) != (0, 0, 0)]
    check(not wrong, f"line on the white square: pixels not black {wrong[:5]}")
    wrong = [p for p in [(104, 50), (49, 50), (50, 49), (50, 51), (103, 51)]
             if shot.pixel(*app.screen_of(*p)) != (255, 255, 255)]
    check(not wrong, f"pixels beside the line are not white: {wrong}")
    app.close()


def parse_readout(caption):
    prefix = "Vemora - ["
    check(caption.startswith(prefix) and caption.endswith(".0]"), f"not a readout: {caption!r}")
    a, b = caption[len(prefix):-1].split(" ")
    return int(a[:-2]), int(b[:-2])


def scenario_small_map(s, binary):
    """A small map is drawn unscaled at the top-left, white beyond it."""
    mw, mh = 200, 120
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), mw, mh)
    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    shot = app.locate()
    ox, oy = app.origin
    # 580 x 340 surface pixels fit in the scroll box beside its scroll bars.
    bad = []
    for y in range(340):
        for x in range(580):
            got = shot.pixel(ox + x, oy + y)
            want = h.code_colour(x, y) if x < mw and y < mh else (255, 255, 255)
            if got != want:
                bad.append(((x, y), got, want))
    check(not bad, f"{len(bad)} surface pixels differ from the map, first: {bad[:5]}")
    app.hover(mw - 1, mh - 1)
    app.hover(mw, mh)  # the white surface goes on beyond the map picture
    app.close()


def scenario_points(s, binary):
    """Presses answered in every way, then the list saved through the dialog."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 700, 500)
    csv = os.path.join(s.workdir, "route.csv")
    txt = os.path.join(s.workdir, "route.txt")
    with open(csv, "wb") as f:
        f.write(b"keep me\n")
    with open(txt, "wb") as f:
        f.write(b"an older list that gets replaced\r\n" * 3)

    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    app.locate()

    box = app.press(100, 50)
    check(s.has_no_icon(box), f"the confirmation box shows an icon: {s.colours_in(box)}")
    app.answer(box, "y")                   # Yes by its access key
    app.pick(200, 100, "n", button=3)      # right button, No by its key
    app.pick(300, 150, "Escape", button=2)  # middle button, Esc answers No
    app.pick(300, 150, "Return")           # Enter on the default button: Yes
    box = app.press(400, 250)
    app.answer(box, "alt+F4")              # closed without an answer
    app.no_box()
    app.pick(0, 0, "Y")                    # upper case Y is Yes too
    app.pick(300, 150, "y")    # the same point twice gives two lines

    # Cancel writes nothing.
    app.click_control(SAVE_BUTTON)
    dialog = s.wait_dialog(what="the save dialog")
    app.answer(dialog, "Escape")
    app.no_box()
    with open(txt, "rb") as f:
        check(f.read().startswith(b"an older list"), "Cancel touched route.txt")

    # Typing route.csv writes route.txt, replacing it without a question, and
    # leaves route.csv alone.
    app.save_as(csv)
    app.no_box()
    expected = (b"-2800.0 2900.0\r\n"
                b"-2400.0 2700.0\r\n"
                b"-3000.0 3000.0\r\n"
                b"-2400.0 2700.0\r\n")
    wait_bytes(txt, expected, "bytes of route.txt")
    with open(csv, "rb") as f:
        check_equal(f.read(), b"keep me\n", "route.csv after saving")

    # The list is kept after saving; the dialog offers the last name again.
    app.pick(1, 2, "y")
    app.save_as("")
    app.no_box()
    wait_bytes(txt, expected + b"-2998.0 2996.0\r\n", "route.txt after a second save")

    # A folder that does not exist: the error box, titled with the last
    # readout; nothing written, the list kept for a later save.
    title = app.caption()
    app.save_as(os.path.join(s.workdir, "no such folder", "lost.csv"), select_all=True)
    box = s.wait_dialog(title=title, what="the error box of a failed save")
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    app.answer(box, "Return")
    app.no_box()
    check(not os.path.exists(os.path.join(s.workdir, "no such folder")),
          "the failed save made a folder")
    again = os.path.join(s.workdir, "again.txt")
    app.save_as(again, select_all=True)
    app.no_box()
    wait_bytes(again, expected + b"-2998.0 2996.0\r\n", "list saved after a failed save")

    # Clean empties the list: a save now gives an empty file.
    app.click_control(CLEAN_BUTTON)
    app.no_box()
    app.save_as(os.path.join(s.workdir, "empty"), select_all=True)
    app.no_box()
    wait_bytes(os.path.join(s.workdir, "empty.txt"), b"", "the list saved after Clean")

    # Closing with points in the list ends the program without a question.
    app.pick(10, 10, "y")
    app.close()


def scenario_save_again(s, binary):
    """A second save through the dialog, pre-filled with the first name, goes
    to the name typed over it, also when the pre-filled file is listed (and so
    selected) in the dialog."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 400, 300)
    other = os.path.join(s.workdir, "other.csv")
    with open(other, "wb") as f:
        f.write(b"keep me too\n")

    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    app.locate()
    app.pick(100, 50, "y")
    app.save_as("first.csv")
    app.no_box()
    first = b"-2800.0 2900.0\r\n"
    wait_bytes(os.path.join(s.workdir, "first.txt"), first, "bytes of first.txt")

    # The dialog comes back with "first.csv", whose ".txt" twin is listed;
    # the name typed over it wins.
    app.pick(200, 100, "y")
    app.save_as("second.csv", select_all=True)
    app.no_box()
    both = first + b"-2600.0 2800.0\r\n"
    wait_bytes(os.path.join(s.workdir, "second.txt"), both, "bytes of second.txt")
    with open(os.path.join(s.workdir, "first.txt"), "rb") as f:
        check_equal(f.read(), first, "first.txt after the save under another name")

    # The name of a file that exists, typed over the pre-filled one.
    app.save_as("other.csv", select_all=True)
    app.no_box()
    wait_bytes(os.path.join(s.workdir, "other.txt"), both, "bytes of other.txt")
    with open(other, "rb") as f:
        check_equal(f.read(), b"keep me too\n", "other.csv after saving")
    with open(os.path.join(s.workdir, "second.txt"), "rb") as f:
        check_equal(f.read(), both, "second.txt after the save under another name")
    app.close()


def check_path(shot, app, black, unpainted, what):
    wrong = [p for p in black if shot.pixel(*app.screen_of(*p)) != (0, 0, 0)]
    check(not wrong, f"{what}: {len(wrong)} pixels not black, first {wrong[:5]}")
    wrong = [(p, shot.pixel(*app.screen_of(*p))) for p in unpainted
             if shot.pixel(*app.screen_of(*p)) != h.code_colour(*p)]
    check(not wrong, f"{what}: pixels that should show the map: {wrong[:5]}")


def around(points):
    """Pixels next to a set of pixels, not in it."""
    near = set()
    for (x, y) in points:
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            near.add((x + dx, y + dy))
    return sorted(p for p in near - set(points) if p[0] >= 0 and p[1] >= 0)


def scenario_path(s, binary):
    """Lines between the presses with "Draw Lines" checked, wiped by Clean."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 700, 500)
    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    app.locate()

    app.click_control(DRAW_LINES)
    app.pick(20, 40, "y")        # places the pen only
    shot = s.shot()
    check_path(shot, app, [], [(20, 40), (0, 0), (10, 20)], "after the first press")

    app.pick(120, 40, "n")       # a refused point is a corner all the same
    app.pick(120, 40, "Escape")  # a line to the same pixel paints nothing
    box = app.press(120, 140)
    app.answer(box, "alt+F4")                # so is a press whose box was closed
    app.click_control(DRAW_LINES)            # unchecked: the press leaves the pen alone
    app.pick(30, 30, "y")
    app.click_control(DRAW_LINES)
    app.pick(220, 140, "y", button=3)

    first = [(x, 40) for x in range(20, 120)]
    second = [(120, y) for y in range(40, 140)]
    third = [(x, 140) for x in range(120, 220)]
    line = first + second + third
    shot = s.shot()
    check_path(shot, app, line, around(line) + [(30, 30)], "after three lines")
    check(shot.pixel(*app.screen_of(220, 140)) == h.code_colour(220, 140),
          "the last pressed pixel was painted")

    # Clean wipes the lines; the next press draws from the new surface's (0, 0).
    app.click_control(CLEAN_BUTTON)
    app.no_box()
    app.pick(150, 150, "n")
    diagonal = [(i, i) for i in range(150)]
    shot = s.shot()
    check_path(shot, app, diagonal,
               [p for p in line if p not in diagonal] + [(150, 150), (1, 0), (0, 1), (149, 148)],
               "after Clean and one press")
    app.close()


def scenario_clean_missing(s, binary):
    """Clean with Map.png gone: the error box; map, lines and list stay."""
    map_path = os.path.join(s.workdir, "Map.png")
    h.write_coded_map(map_path, 700, 500)
    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    app.locate()

    app.click_control(DRAW_LINES)
    app.pick(50, 60, "y")
    app.pick(250, 60, "y")
    line = [(x, 60) for x in range(50, 250)]
    app.hover(80, 90)  # the last readout, the error box's title
    title = app.caption()
    os.remove(map_path)

    app.click_control(CLEAN_BUTTON)
    box = s.wait_dialog(title=title, what="the error box of Clean")
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    app.answer(box, "Return")
    app.no_box()
    shot = s.shot()
    check_path(shot, app, line, around(line), "map and line after the failed Clean")

    out = os.path.join(s.workdir, "kept.txt")
    app.save_as(out)
    wait_bytes(out, b"-2900.0 2880.0\r\n-2500.0 2880.0\r\n", "point list after the failed Clean")
    app.close()


def scenario_keyboard(s, binary):
    """Focus starts on "Clean" and Tab runs Clean, Draw Lines, Save Clicked
    Points, Clean; Space works the focused control."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 700, 500)
    app = Vemora(s, binary)
    app.start()
    app.wait_main()
    app.locate()

    s.key("Tab", "space", win=app.main)      # "Draw Lines" checked
    s.key("Tab", "space", win=app.main)      # "Save Clicked Points"
    dialog = s.wait_dialog(what="the save dialog opened from the keyboard")
    app.answer(dialog, "Escape")
    app.no_box()

    app.pick(40, 60, "y")
    app.pick(140, 60, "y")
    line = [(x, 60) for x in range(40, 140)]
    check_path(s.shot(), app, line, around(line), "line drawn after checking by keyboard")

    s.key("Tab", "space", win=app.main)      # back to "Clean", which wipes the line
    app.no_box()
    check_path(s.shot(), app, [], line, "after Clean from the keyboard")
    app.close()


def scenario_cancel_load(s, binary):
    """A map that takes long to load: the load box opens at start, its bar
    moves, Esc cancels; the window opens without a map, and a later Clean
    with a small map shows it."""
    map_path = os.path.join(s.workdir, "Map.png")
    # About 34 GB of image data in a 35 MB file: seconds to load, whatever
    # the inflater.
    h.write_zero_map(map_path, 65535, 65535)
    app = Vemora(s, binary)
    app.start()
    box = s.wait_dialog(title="Vemora", timeout=20, what="the load box at start")
    check(not [t for t in s.app_windows() if t[2] == "NORMAL"],
          "the main window showed while the map was loading at start")
    check(not s.has_stop_icon(box), "the load box looks like an error box")

    # Its text, selected as a user would and read back from the selection.
    bx, by, bw, bh = s.geometry(box)
    s.move(bx + 16, by + 18)
    s.x("xdotool", "click", "--repeat", "3", "--delay", "60", "1")
    h.wait_until(lambda: s.selected_text() == f'Loading "{map_path}"', 5,
                 f"the load box's text (selected: {s.selected_text()!r})")

    # The program stays alive: the bar grows as the image data comes in.
    start = s.colours_in(box)[1]
    h.wait_until(lambda: s.colours_in(box)[1] > start + 50, 20, "the progress bar to grow")

    s.activate(box)
    before = time.monotonic()
    s.key("Escape")
    s.wait_gone(box, what="the load box to close on Esc")
    log(f"the box was gone {time.monotonic() - before:.2f} s after Esc was sent")
    app.wait_main()
    app.no_box()
    check_equal(app.caption(), "Vemora", "caption after the cancelled load")
    shot = s.shot()
    cx, cy, cw, ch = app.client
    inner = (cx + 3, cy + TOOLBAR + 3, cw - 6, ch - TOOLBAR - 6)
    colours = {shot.pixel(x, y) for y in range(inner[1], inner[1] + inner[3], 2)
               for x in range(inner[0], inner[0] + inner[2], 2)}
    check(len(colours) == 1, f"the picture area is not empty: {len(colours)} colours")

    # A small map in its place: Clean shows it at once, without a box.
    os.remove(map_path)
    h.write_coded_map(map_path, 200, 120)
    app.click_control(CLEAN_BUTTON)
    app.no_box()
    app.locate()
    shot = s.shot()
    for x, y in [(0, 0), (199, 119), (100, 60)]:
        check_equal(shot.pixel(*app.screen_of(x, y)), h.code_colour(x, y), f"map pixel {(x, y)}")
    check_equal(shot.pixel(*app.screen_of(200, 120)), (255, 255, 255), "beside the map")
    app.close()


SCENARIOS = {
    "cancel_load": scenario_cancel_load,
    "keyboard": scenario_keyboard,
    "readout": scenario_readout,
    "missing_map": scenario_missing_map,
    "small_map": scenario_small_map,
    "points": scenario_points,
    "save_again": scenario_save_again,
    "path": scenario_path,
    "clean_missing_map": scenario_clean_missing,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="path of the built vemora program")
    parser.add_argument("--shot-on-failure", help="write a screenshot here when a scenario fails")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    binary = os.path.abspath(args.app)
    missing = [tool for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import")
               if not shutil.which(tool)]
    if missing:
        print(f"missing tools: {', '.join(missing)} (install scripts/packages.txt)",
              file=sys.stderr)
        return 2
    if not os.access(binary, os.X_OK):
        print(f"not an executable program: {binary}", file=sys.stderr)
        return 2
    started = time.monotonic()
    with h.Session() as s:
        try:
            SCENARIOS[args.scenario](s, binary)
        except Exception:
            traceback.print_exc()
            output = s.app_output()
            if output:
                print("--- program output ---\n" + output, file=sys.stderr)
            if args.shot_on_failure:
                try:
                    shot = s.shot()
                    with open(args.shot_on_failure, "wb") as f:
                        f.write(shot.crop_png(0, 0, shot.width, shot.height))
                    print(f"screenshot: {args.shot_on_failure}", file=sys.stderr)
                except Exception as e:  # the display may be gone
                    print(f"no screenshot: {e}", file=sys.stderr)
            print(f"FAILED: {args.scenario} after {time.monotonic() - started:.1f} s")
            return 1
    print(f"passed: {args.scenario} in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
