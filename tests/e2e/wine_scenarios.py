#!/usr/bin/env python3
"""The Windows program under Wine, in a private X server, driven with the
pointer and the keys as a user drives it, and read from the screen, the
window names and the files it writes; and the window tests of the Windows
window layer, in the same X server and Wine prefix.

    wine_scenarios.py --app vemora.exe --inspect vemora-inspect.exe
                      [--window-test TEST.exe ...] [--repeat N]
                      [--shots DIR] [SCENARIO ...]

One X session and one Wine prefix serve every scenario (setting them up is
the slow part); each scenario still starts the program afresh, in a folder of
its own, and ends it. With no SCENARIO named, all run, after the window tests.

Wine draws the controls of a Windows program into its top-level X window, so
what the X side cannot tell (a box's text, where a control stands, which
control has the focus) is read with vemora-inspect.exe, a small window
inspector run in the same prefix.
"""

import argparse
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import time
import traceback

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness as h  # noqa: E402
from harness import Failure, check, check_equal  # noqa: E402
from scenarios import CLEAN_BUTTON, DRAW_LINES, SAVE_BUTTON, Vemora, around, log  # noqa: E402

# A window test program runs many cases, each with a few boxes.
WINDOW_TEST_TIMEOUT = 300
# The windows a freshly started program shows within this, also on a loaded machine.
START_TIMEOUT = 30

# System error codes whose texts the error boxes quote.
ERROR_FILE_NOT_FOUND = 2
ERROR_ACCESS_DENIED = 5

INVALID_HEADER = ('The file being readed is not a valid "Portable Network Graphics" image '
                  'because it contains an invalid header. This file may be corruped, try '
                  'obtaining it again.')


def windows_path(path):
    """The name under which a Windows program in the prefix sees a Linux path
    (Wine's drive Z: is the Linux root)."""
    return "Z:" + path.replace("/", "\\")


def system_text(s, code):
    """The system's text for an error code, as the program's messages quote
    it: trailing blanks, control characters and full stops removed."""
    text = json.loads(s.run_wine([s.inspector, "system-text", str(code)]))
    return text.rstrip(" .\r\n\t\x00")


def inspect(s):
    """Every visible top-level window of the prefix's programs, each with its
    descendants (see vemora-inspect.exe)."""
    out = s.run_wine([s.inspector, "windows"])
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def descendants(node):
    for child in node["children"]:
        yield child
        yield from descendants(child)


def find_child(node, what, **fields):
    hits = [c for c in descendants(node) if all(c[k] == v for k, v in fields.items())]
    check(len(hits) == 1, f"{len(hits)} controls with {fields} in {what}")
    return hits[0]


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_bytes(path, expected, what, timeout=10):
    """Waits for the file that the program is writing to hold `expected`
    (the save goes on after its dialog has closed)."""
    try:
        h.wait_until(lambda: read_bytes(path) == expected, timeout, what)
    except Failure:
        check_equal(read_bytes(path), expected, what)


def size_of(rect):
    return rect[2] - rect[0], rect[3] - rect[1]


def relative(rect, origin_rect):
    """rect's left, top, width, height relative to the top-left of origin_rect."""
    return (rect[0] - origin_rect[0], rect[1] - origin_rect[1]) + size_of(rect)


class WinVemora(Vemora):
    """vemora.exe under Wine. Its X window is the whole Windows window (the
    prefix draws the frames itself), so the client area and the controls
    come from the inspector."""

    def wait_top(self, matches, timeout, what):
        """The X window of the program's top-level window that the
        inspector describes as matching; returns (X window, description)."""
        def find():
            self.s.check_app_alive()
            tops = [w for w in inspect(self.s) if matches(w)]
            if len(tops) != 1:
                return None
            x, y, right, bottom = tops[0]["rect"]
            for win, name, _ in self.s.app_windows():
                if name == tops[0]["text"] and \
                        self.s.geometry(win) == (x, y, right - x, bottom - y):
                    return win, tops[0]
            return None
        return h.wait_until(find, timeout, what, interval=0.1)

    def wait_main(self, timeout=START_TIMEOUT):
        self.main, _ = self.wait_top(lambda w: w["class"] == "VemoraMain", timeout,
                                     "the main window")
        self.refresh()
        return self.main

    def wait_box(self, title, timeout=10, what=None):
        """A box (the system's dialog class) titled `title`, owned by the main
        window or, at start, standing on its own."""
        return self.wait_top(lambda w: w["class"] == "#32770" and w["text"] == title, timeout,
                             what or f"a box titled {title!r}")[0]

    def has_no_icon(self, xwin):
        """No icon control in the box, and nothing brightly coloured in its
        client area (every standard icon is)."""
        box = self.box(xwin)
        icons = [c for c in descendants(box) if c["class"].lower() == "static"
                 and c["style"] & 0x1F == 3]  # SS_ICON
        if icons:
            return False
        left, top, right, bottom = box["client"]
        # The default button has a coloured frame of its own.
        buttons = [c["rect"] for c in descendants(box) if c["class"].lower() == "button"]

        def plain():
            shot = self.s.shot()
            return not any(max(px) - min(px) > 100
                           for y in range(top, bottom) for x in range(left, right)
                           if not any(b[0] <= x < b[2] and b[1] <= y < b[3] for b in buttons)
                           for px in [shot.pixel(x, y)])
        # Until the box has painted, the window under it shows through.
        try:
            h.wait_until(plain, 5, "the box to paint")
            return True
        except Failure:
            return False

    def refresh(self):
        """Reads the main window and its controls afresh."""
        hits = [w for w in inspect(self.s) if w["class"] == "VemoraMain"]
        check(len(hits) == 1, f"{len(hits)} main windows in the inspector's list")
        self.info = hits[0]
        left, top, right, bottom = self.info["client"]
        self.client = (left, top, right - left, bottom - top)
        return self.info

    def control(self, **fields):
        return find_child(self.info, "the main window", **fields)

    def scroll_box(self):
        return self.control(**{"class": "VemoraScrollBox"})

    def scroll_region(self):
        """The part of the screen where the scroll box shows the map: its
        client area, inside the border and beside the scroll bars."""
        left, top, right, bottom = self.scroll_box()["client"]
        return left, top, right - left, bottom - top

    def locate(self, shot=None):
        self.refresh()
        return super().locate(shot)

    def box(self, xwin):
        """The inspector's view of the box that X shows as xwin."""
        x, y, w, ht = self.s.geometry(xwin)
        name = self.s.name(xwin)
        hits = [b for b in inspect(self.s)
                if b["rect"] == [x, y, x + w, y + ht] and b["text"] == name]
        check(len(hits) == 1, f"{len(hits)} windows in the inspector's list for box {name!r}")
        return hits[0]

    def box_text(self, xwin):
        """The message of a message box: its one static control with text."""
        texts = [c["text"] for c in descendants(self.box(xwin))
                 if c["class"].lower() == "static" and c["text"]]
        check(len(texts) == 1, f"texts of the box: {texts}")
        return texts[0]

    def show_all(self, pixels):
        """Scrolls until every one of pixels is in view."""
        for _ in range(4):
            for p in pixels:
                if len(in_view(self, pixels)) == len(pixels):
                    return
                self.bring_into_view(*p)
        check(len(in_view(self, pixels)) == len(pixels), f"{pixels} do not fit in one view")

    def scroll_bars(self):
        """Screen rectangles (left, top, right, bottom) of the vertical and
        the horizontal scroll bar of the scroll box."""
        box = self.scroll_box()
        cl, ct, cr, cb = box["client"]
        # The bars stand between the client area and the 2-pixel sunken edge.
        wl, wt, wr, wb = box["rect"]
        return (cr, ct, wr - 2, cb), (cl, cb, cr, wb - 2)

    def bring_into_view(self, x, y, margin=30):
        """Scrolls with the scroll bars' arrows and troughs, as a user does,
        until surface pixel (x, y) is `margin` inside the view, or as far
        inside as the map's edge allows."""
        vbar, hbar = self.scroll_bars()
        arrow = vbar[2] - vbar[0]
        size = 3000  # the map surface's side
        stalls = 0
        for _ in range(80):
            self.locate()
            ox, oy = self.origin
            sx, sy = self.screen_of(x, y)
            rl, rt, rw, rh = self.scroll_region()
            moves = []
            # (where the pixel is, view start, view length, map start on the
            # screen, the bar, which coordinate of the bar runs along it)
            for at, start, length, origin, bar, axis in ((sx, rl, rw, ox, hbar, 0),
                                                         (sy, rt, rh, oy, vbar, 1)):
                lo, hi = bar[axis], bar[axis + 2]
                across = (bar[1 - axis] + bar[3 - axis]) // 2
                if at < start + margin and origin < start:
                    far = at < start - length // 2
                    along = lo + arrow + 2 if far else lo + arrow // 2
                elif at >= start + length - margin and origin + size > start + length:
                    far = at >= start + length + length // 2
                    along = hi - arrow - 2 if far else hi - arrow // 2
                else:
                    continue
                moves.append((along, across) if axis == 0 else (across, along))
            if not moves:
                return
            before = self.origin
            for at in moves:
                self.s.click(*at)
            # Wait for the view to move before looking again. Now and then a
            # click right after a box has closed goes missing; a user would
            # click again, and so does the next round, a few times at most.
            try:
                h.wait_until(lambda: h.locate_map(self.s.shot(), self.scroll_region()) != before,
                             3, "the view to scroll")
            except Failure:
                stalls += 1
                check(stalls <= 3, f"the view does not scroll towards pixel ({x}, {y})")
        raise Failure(f"could not scroll pixel ({x}, {y}) into view")


# ---------------------------------------------------------------------------
# Scenarios. Each gets the session with a fresh working folder and the
# program's path, and ends the program before it returns.


def start(s, binary):
    app = WinVemora(s, binary)
    app.start()
    return app


def scenario_startup(s, binary):
    """The window at start: where it is, its controls, the map at the scroll
    box's top-left, the focus on "Clean"; closing it ends the program with 0."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 3000, 3000)
    app = start(s, binary)
    app.wait_main()
    check_equal(app.caption(), "Vemora", "caption at start")
    # Centred on the 1024 x 768 screen by the designed outer size.
    check_equal(s.geometry(app.main), (201, 170, 622, 428), "window on the screen")
    check_equal(app.info["rect"], [201, 170, 823, 598], "the Windows window's rectangle")
    check_equal(app.client[2:], (614, 400), "client area size")

    client = app.info["client"]
    # The toolbar: the main window's child that holds the buttons.
    toolbars = [c for c in app.info["children"]
                if any(d["text"] == "Clean" for d in descendants(c))]
    check_equal(len(toolbars), 1, "toolbars holding \"Clean\"")
    check_equal(relative(toolbars[0]["rect"], client), (0, 0, 614, 29), "the toolbar")
    layout = {}
    for text in ("Clean", "Save Clicked Points", "Draw Lines"):
        layout[text] = relative(app.control(text=text)["rect"], client)
    check_equal(layout["Clean"], (0, 2, 75, 23), "\"Clean\" in the client area")
    check_equal(layout["Save Clicked Points"], (83, 2, 126, 23),
                "\"Save Clicked Points\" in the client area")
    check_equal(layout["Draw Lines"], (217, 2, 80, 23), "\"Draw Lines\" in the client area")
    check_equal(relative(app.scroll_box()["rect"], client), (0, 29, 614, 371),
                "the scroll box in the client area")
    focused = [c for c in descendants(app.info) if c["hwnd"] == app.info["focus"]]
    check(focused and focused[0]["text"] == "Clean",
          f"focus at start on {focused[0]['text'] if focused else app.info['focus']!r}")

    # The map, unscaled, at the scroll box's top-left, and both bars shown.
    shot = app.locate()
    region = app.scroll_region()
    check_equal(app.origin, region[:2], "surface pixel (0, 0) on the screen")
    check(region[2] < 614 - 4 and region[3] < 371 - 4,
          f"the scroll box's view {region[2:]} leaves no room for scroll bars")
    for x, y in [(0, 0), (region[2] - 1, region[3] - 1), (123, 45)]:
        check_equal(shot.pixel(*app.screen_of(x, y)), h.code_colour(x, y), f"map pixel {(x, y)}")

    # Alt+F4 ends the program at once, with exit code 0.
    app.close()


def scenario_readout(s, binary):
    """The readout over known pixels, unscrolled and scrolled to the far
    corner; leaving the map and scrolling keep the last readout."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 3000, 3000)
    app = start(s, binary)
    app.wait_main()
    app.locate()
    for (x, y), text in [((0, 0), "Vemora - [-3000.0 3000.0]"),
                         ((1, 0), "Vemora - [-2998.0 3000.0]"),
                         ((0, 1), "Vemora - [-3000.0 2998.0]"),
                         ((500, 300), "Vemora - [-2000.0 2400.0]"),
                         ((104, 104), "Vemora - [-2792.0 2792.0]")]:
        app.hover(x, y, text)
    last = app.caption()

    # Off the map (the toolbar, outside the window) the caption stays.
    s.move(*app.at_client((450, 10)))
    s.move(5, 5)
    app.no_box()
    check_equal(app.caption(), last, "caption after leaving the map")

    # To the far corner with the scroll bars: the caption stays until the
    # pointer moves over the map again.
    app.bring_into_view(2999, 2999, margin=1)
    check_equal(app.caption(), last, "caption after scrolling")
    rl, rt, rw, rh = app.scroll_region()
    check_equal(app.screen_of(2999, 2999), (rl + rw - 1, rt + rh - 1),
                "the map's last pixel at the view's bottom-right once scrolled to the end")
    app.hover(2999, 2999, "Vemora - [2998.0 -2998.0]")
    app.hover(2500, 2700, "Vemora - [2000.0 -2400.0]")
    app.bring_into_view(1500, 1500)
    for (x, y), text in [((1500, 1500), "Vemora - [0.0 0.0]"),
                         ((1501, 1499), "Vemora - [2.0 2.0]"),
                         ((1499, 1501), "Vemora - [-2.0 -2.0]")]:
        app.hover(x, y, text)
    app.close()


def scenario_missing_map(s, binary):
    """No Map.png: the error box before the window, titled "Vemora", with the
    full name and the system's text; then the window with the empty 105 x 105
    picture control."""
    app = start(s, binary)
    box = app.wait_box("Vemora", timeout=START_TIMEOUT, what="the error box at start")
    check(not [w for w in inspect(s) if w["class"] == "VemoraMain"],
          "the main window showed while the error box was up")
    map_name = windows_path(os.path.join(s.workdir, "Map.png"))
    check_equal(app.box_text(box),
                f'Cannot open file "{map_name}". {system_text(s, ERROR_FILE_NOT_FOUND)}.',
                "the error box's text")
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    app.answer(box, "Return")
    app.wait_main()
    check_equal(app.caption(), "Vemora", "caption after the error box")

    # No scroll bars: the view is the whole scroll box inside its border.
    check_equal(app.scroll_region()[2:], (614 - 4, 371 - 4), "the scroll box's view")
    image = app.control(**{"class": "VemoraImage"})
    check_equal(relative(image["rect"], app.scroll_box()["client"]), (0, 0, 105, 105),
                "the picture control in the scroll box")
    app.origin = tuple(image["rect"][:2])
    app.hover(104, 104, "Vemora - [-2792.0 2792.0]")
    app.hover(0, 0, "Vemora - [-3000.0 3000.0]")
    for outside in [(105, 50), (50, 105), (200, 200)]:
        s.move(*app.screen_of(*outside))
    app.no_box()
    check_equal(app.caption(), "Vemora - [-3000.0 3000.0]",
                "caption after moves beyond the 105 x 105 picture control")
    app.close()


def scenario_broken_map(s, binary):
    """An empty Map.png: the reader's message in the error box, before the
    window, titled "Vemora"."""
    with open(os.path.join(s.workdir, "Map.png"), "wb"):
        pass
    app = start(s, binary)
    box = app.wait_box("Vemora", timeout=START_TIMEOUT, what="the error box at start")
    check_equal(app.box_text(box), INVALID_HEADER, "the error box's text")
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    app.answer(box, "Return")
    app.wait_main()
    app.close()


def scenario_points(s, binary):
    """Presses answered in every way a user answers, then the list saved
    through Wine's save dialog: the name forced to ".txt", CR LF lines."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 700, 500)
    app = start(s, binary)
    app.wait_main()
    app.locate()

    box = app.press(100, 50)
    check_equal(app.box_text(box), "You clicked at: -2800.0 2900.0 - Add to Point List?",
                "the question")
    check(app.has_no_icon(box), "the confirmation box shows an icon")
    app.answer(box, "y")                    # Yes by its access key
    app.pick(200, 100, "N", button=3)       # right button, No by its key in upper case
    app.pick(300, 150, "Escape", button=2)  # middle button, Esc answers No
    app.pick(300, 150, "Return")            # Enter on the default button: Yes
    box = app.press(400, 250)
    app.answer(box, "alt+F4")               # closed without an answer
    app.no_box()
    app.pick(0, 0, "Y")
    app.pick(300, 150, "space")             # Space on the focused default button: Yes

    # Cancel writes nothing.
    txt = os.path.join(s.workdir, "route.txt")
    csv = os.path.join(s.workdir, "route.csv")
    with open(txt, "wb") as f:
        f.write(b"an older list that gets replaced\r\n" * 3)
    with open(csv, "wb") as f:
        f.write(b"keep me\n")
    app.click_control(SAVE_BUTTON)
    dialog = s.wait_dialog(what="the save dialog")
    # Centred across the screen, its top a third of the way down the free height.
    x, y, w, ht = s.geometry(dialog)
    check_equal((x, y), ((h.SCREEN_W - w) // 2, (h.SCREEN_H - ht) // 3),
                f"the save dialog's top-left ({w} x {ht})")
    app.answer(dialog, "Escape")
    app.no_box()
    with open(txt, "rb") as f:
        check(f.read().startswith(b"an older list"), "Cancel touched route.txt")

    # "route.csv" typed: route.txt replaced without a question, route.csv kept.
    app.save_as(windows_path(csv))
    app.no_box()
    expected = (b"-2800.0 2900.0\r\n"
                b"-2400.0 2700.0\r\n"
                b"-3000.0 3000.0\r\n"
                b"-2400.0 2700.0\r\n")
    wait_bytes(txt, expected, "bytes of route.txt")
    with open(csv, "rb") as f:
        check_equal(f.read(), b"keep me\n", "route.csv after saving")
    app.close()


def scenario_save(s, binary):
    """The two points of the 30-byte example saved, then a save onto a
    read-only file: the error box with the full name and the system's text,
    the file and the list unchanged, and a later save under another name."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 3000, 3000)
    app = start(s, binary)
    app.wait_main()
    app.locate()
    # World (-2000, 1500) and (600, -250).
    app.bring_into_view(500, 750)
    app.pick(500, 750, "y")
    app.bring_into_view(1800, 1625)
    app.pick(1800, 1625, "y")
    worked = b"-2000.0 1500.0\r\n600.0 -250.0\r\n"
    check_equal(len(worked), 30, "length of the example")

    app.save_as(windows_path(os.path.join(s.workdir, "example")))
    app.no_box()
    wait_bytes(os.path.join(s.workdir, "example.txt"), worked, "bytes of example.txt")

    locked = os.path.join(s.workdir, "locked.txt")
    with open(locked, "wb") as f:
        f.write(b"read-only\r\n")
    os.chmod(locked, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    app.hover(1700, 1600)
    title = app.caption()
    app.save_as(windows_path(os.path.join(s.workdir, "locked.csv")), select_all=True)
    box = s.wait_dialog(title=title, what="the error box of the failed save")
    check_equal(app.box_text(box),
                f'Cannot create file "{windows_path(locked)}". '
                f'{system_text(s, ERROR_ACCESS_DENIED)}.',
                "the error box's text")
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    app.answer(box, "Return")
    app.no_box()
    with open(locked, "rb") as f:
        check_equal(f.read(), b"read-only\r\n", "the read-only file after the failed save")
    check(not os.path.exists(os.path.join(s.workdir, "locked.csv")), "locked.csv was written")

    app.save_as(windows_path(os.path.join(s.workdir, "after.txt")), select_all=True)
    app.no_box()
    wait_bytes(os.path.join(s.workdir, "after.txt"), worked,
               "the list saved after the failed save")
    app.close()


def check_pixels(shot, app, black, kept, what):
    """black must be black on the screen; kept must still show the map."""
    wrong = [p for p in black if shot.pixel(*app.screen_of(*p)) != (0, 0, 0)]
    check(not wrong, f"{what}: {len(wrong)} of {len(black)} pixels not black, first {wrong[:5]}")
    wrong = [(p, shot.pixel(*app.screen_of(*p))) for p in kept
             if shot.pixel(*app.screen_of(*p)) != h.code_colour(*p)]
    check(not wrong, f"{what}: {len(wrong)} pixels that should show the map, first {wrong[:5]}")


def in_view(app, pixels):
    rl, rt, rw, rh = app.scroll_region()
    return [p for p in pixels
            if rl <= app.screen_of(*p)[0] < rl + rw and rt <= app.screen_of(*p)[1] < rt + rh]


def scenario_path(s, binary):
    """The lines of one run with "Draw Lines" checked before the first
    press, pixel for pixel, each press answered one way or the other."""
    h.write_coded_map(os.path.join(s.workdir, "Map.png"), 3000, 3000)
    app = start(s, binary)
    app.wait_main()
    app.locate()
    app.click_control(DRAW_LINES)
    # The corners of the path, (100, 200) to (600, 400), all in one view.
    corners = [(100, 200), (300, 200), (300, 400), (600, 400)]
    app.show_all(corners)

    app.pick(100, 200, "y")  # places the pen only
    check_pixels(s.shot(), app, [], [(100, 200), (99, 200), (101, 200), (100, 199)],
                 "after the first press")
    app.pick(300, 200, "n")  # a refused point is a corner all the same
    first = [(x, 200) for x in range(100, 300)]
    check_pixels(s.shot(), app, first, around(first), "after the second press")
    app.pick(300, 200, "Escape")  # to the same pixel: nothing
    check_pixels(s.shot(), app, first, around(first), "after the press on the same pixel")
    box = app.press(300, 400)
    app.answer(box, "alt+F4")  # closed without an answer: a corner too
    second = [(300, y) for y in range(200, 400)]
    check_pixels(s.shot(), app, first + second, around(first + second),
                 "after the third line")

    app.click_control(DRAW_LINES)  # unchecked: the press leaves the pen alone
    app.bring_into_view(50, 50)
    app.pick(50, 50, "y")
    app.click_control(DRAW_LINES)
    app.show_all(corners)
    app.pick(600, 400, "y", button=3)
    third = [(x, 400) for x in range(300, 600)]
    line = first + second + third
    shot = s.shot()
    check_pixels(shot, app, line, in_view(app, around(line) + [(50, 50)]),
                 "after the fifth press")

    # Clean wipes the lines; the next press draws from the new surface's
    # (0, 0): 1500 pixels, (0, 0) to (1499, 1499).
    app.click_control(CLEAN_BUTTON)
    app.no_box()
    app.bring_into_view(1500, 1500)
    app.pick(1500, 1500, "n")
    diagonal = [(i, i) for i in range(1500)]
    shot = s.shot()
    seen = in_view(app, diagonal)
    check(len(seen) > 100, f"only {len(seen)} pixels of the diagonal in view")
    check_pixels(shot, app, seen,
                 in_view(app, [(1500, 1500), (1499, 1498), (1498, 1499), (1400, 1401)]),
                 "the diagonal's far end")
    app.bring_into_view(0, 0, margin=1)
    shot = s.shot()
    seen = in_view(app, diagonal)
    check(len(seen) > 100, f"only {len(seen)} pixels of the diagonal in view")
    check_pixels(shot, app, seen,
                 in_view(app, [p for p in line if p not in diagonal] + [(1, 0), (0, 1)]),
                 "the diagonal's start, and the old lines gone")
    app.close()


def scenario_clean_missing_map(s, binary):
    """Clean with Map.png gone: the error box, titled with the last readout;
    the map, its line and the point list stay."""
    map_path = os.path.join(s.workdir, "Map.png")
    h.write_coded_map(map_path, 700, 500)
    app = start(s, binary)
    app.wait_main()
    app.locate()
    app.click_control(DRAW_LINES)
    app.pick(50, 60, "y")
    app.pick(250, 60, "y")
    line = [(x, 60) for x in range(50, 250)]
    app.hover(80, 90)
    title = app.caption()
    os.remove(map_path)

    app.click_control(CLEAN_BUTTON)
    box = s.wait_dialog(title=title, what="the error box of Clean")
    check_equal(app.box_text(box),
                f'Cannot open file "{windows_path(map_path)}". '
                f'{system_text(s, ERROR_FILE_NOT_FOUND)}.', "the error box's text")
    check(s.has_stop_icon(box), "the error box shows no stop icon")
    app.answer(box, "Return")
    app.no_box()
    check_pixels(s.shot(), app, line, around(line), "map and line after the failed Clean")

    out = os.path.join(s.workdir, "kept.txt")
    app.save_as(windows_path(out))
    wait_bytes(out, b"-2900.0 2880.0\r\n-2500.0 2880.0\r\n", "point list after the failed Clean")
    app.close()


def scenario_cancel_load(s, binary):
    """Clean on a map that takes long to load: the load box, its Cancel;
    the map, its line and the point list stay as they were."""
    map_path = os.path.join(s.workdir, "Map.png")
    h.write_coded_map(map_path, 700, 500)
    app = start(s, binary)
    app.wait_main()
    app.locate()
    app.click_control(DRAW_LINES)
    app.pick(50, 60, "y")
    app.pick(250, 60, "y")
    line = [(x, 60) for x in range(50, 250)]
    title = app.caption()

    # About 34 GB of image data in a 35 MB file: far more than a second to load.
    os.remove(map_path)
    h.write_zero_map(map_path, 65535, 65535)
    app.click_control(CLEAN_BUTTON)
    box = s.wait_dialog(title=title, timeout=20, what="the load box")
    check_equal(app.box_text(box), f'Loading "{windows_path(map_path)}"', "the load box's text")
    cancel = find_child(app.box(box), "the load box", text="Cancel")
    left, top, right, bottom = cancel["rect"]
    before = time.monotonic()
    s.click((left + right) // 2, (top + bottom) // 2)
    s.wait_gone(box, what="the load box to close on Cancel")
    log(f"the load box was gone {time.monotonic() - before:.2f} s after the click")
    app.no_box()
    shot = s.shot()
    check_pixels(shot, app, line, around(line), "map and line after the cancelled load")

    out = os.path.join(s.workdir, "kept.txt")
    app.save_as(windows_path(out))
    wait_bytes(out, b"-2900.0 2880.0\r\n-2500.0 2880.0\r\n",
                    "point list after the cancelled load")
    app.close()


SCENARIOS = {
    "startup": scenario_startup,
    "readout": scenario_readout,
    "missing_map": scenario_missing_map,
    "broken_map": scenario_broken_map,
    "points": scenario_points,
    "save": scenario_save,
    "path": scenario_path,
    "clean_missing_map": scenario_clean_missing_map,
    "cancel_load": scenario_cancel_load,
}


# ---------------------------------------------------------------------------
# Running


def fresh_folder(s, name):
    folder = os.path.join(s.tmp, "runs", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def end_program(s):
    """Makes sure the scenario's program is gone, whatever the scenario did."""
    if s.app is not None and s.app.poll() is None:
        s.app.kill()
        try:
            s.app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
    s.app = None
    # Its windows go with it.
    h.wait_until(lambda: not s.app_windows(), 10, "the program's windows to go")


def save_shot(s, path):
    try:
        shot = s.shot()
        with open(path, "wb") as f:
            f.write(shot.crop_png(0, 0, shot.width, shot.height))
        print(f"screenshot: {path}", file=sys.stderr)
    except Exception as e:  # the display may be gone
        print(f"no screenshot: {e}", file=sys.stderr)


def run_window_test(s, exe, name, shots):
    started = time.monotonic()
    s.workdir = fresh_folder(s, name)
    s.move(0, 0)
    # Output to a file, not a pipe (see Session.run_wine).
    log_path = os.path.join(s.workdir, "..", f"{name}.log")
    with open(log_path, "wb") as log_file:
        p = subprocess.Popen(["wine", exe, "--gtest_brief=1"], env=s.env, cwd=s.workdir,
                             stdin=subprocess.DEVNULL, stdout=log_file, stderr=subprocess.STDOUT)
        try:
            code = p.wait(timeout=WINDOW_TEST_TIMEOUT)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            code = None
    with open(log_path, "rb") as log_file:
        print(log_file.read().decode(errors="replace").rstrip())
    if code is None:
        print(f"{name} did not end within {WINDOW_TEST_TIMEOUT} s")
    ok = code == 0
    if not ok and shots:
        save_shot(s, os.path.join(shots, f"{name}-failure.png"))
    print(f"{'passed' if ok else 'FAILED'}: {name} in {time.monotonic() - started:.1f} s",
          flush=True)
    return ok


def run_scenario(s, name, binary, shots):
    started = time.monotonic()
    s.workdir = fresh_folder(s, name)
    s.move(0, 0)  # away from where the window will show
    try:
        SCENARIOS[name](s, binary)
        ok = True
    except Exception:
        traceback.print_exc()
        output = s.app_output()
        if output:
            print("--- program output ---\n" + output, file=sys.stderr)
        if shots:
            save_shot(s, os.path.join(shots, f"{name}-failure.png"))
        ok = False
    try:
        end_program(s)
    except Failure as e:
        print(f"after {name}: {e}", file=sys.stderr)
        ok = False
    print(f"{'passed' if ok else 'FAILED'}: {name} in {time.monotonic() - started:.1f} s",
          flush=True)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="vemora.exe")
    parser.add_argument("--inspect", required=True, help="vemora-inspect.exe")
    parser.add_argument("--window-test", action="append", default=[],
                        help="a window test program to run in the session (repeatable)")
    parser.add_argument("--window-tests-only", action="store_true",
                        help="run the window tests and no scenario")
    parser.add_argument("--repeat", type=int, default=1, help="run everything this many times")
    parser.add_argument("--shots", help="folder for screenshots of failures")
    parser.add_argument("scenario", nargs="*", help=f"of: {', '.join(SCENARIOS)}")
    args = parser.parse_args()
    unknown = [name for name in args.scenario if name not in SCENARIOS]
    if unknown:
        parser.error(f"no such scenario: {', '.join(unknown)}")
    missing = [tool for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import",
                                 "wine", "wineserver", "wineboot") if not shutil.which(tool)]
    if missing:
        print(f"missing tools: {', '.join(missing)} (install scripts/packages.txt)",
              file=sys.stderr)
        return 2
    for path in [args.app, args.inspect] + args.window_test:
        if not os.path.isfile(path):
            print(f"no such program: {path}", file=sys.stderr)
            return 2
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    binary = os.path.abspath(args.app)
    names = [] if args.window_tests_only else args.scenario or list(SCENARIOS)
    tests = [os.path.abspath(t) for t in args.window_test] if not args.scenario else []

    # A run stopped from outside still ends every program it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = time.monotonic()
    results = []
    with h.Session(wine=True) as s:
        s.inspector = os.path.abspath(args.inspect)
        log(f"X server and Wine prefix ready in {time.monotonic() - started:.1f} s "
            f"(the prefix alone {s.wine_ready_seconds:.1f} s)")
        for round_ in range(args.repeat):
            for exe in tests:
                name = os.path.splitext(os.path.basename(exe))[0]
                results.append((name, run_window_test(s, exe, name, args.shots)))
            for name in names:
                results.append((name, run_scenario(s, name, binary, args.shots)))
    failed = [name for name, ok in results if not ok]
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed "
          f"in {time.monotonic() - started:.0f} s")
    if failed:
        print("failed: " + ", ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
