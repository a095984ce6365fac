"""Drives the real Vemora program in a private X server.

Each session starts its own Xvfb (on a display number the server picks
itself), the openbox window manager so that closing, focus and placement
behave as on a desktop, and the program in a fresh working folder. Every wait
is a poll with a deadline, and everything started here is killed on every
path, also when the harness itself dies (the children get SIGKILL when their
parent goes away).

With wine=True the session also makes a Wine prefix of its own (in its
temporary folder, removed with it) and runs Windows programs there: Wine's
server is kept running for the whole session, so that later programs start
quickly, and is told to end everything of the prefix when the session closes.

Screen contents are read from dumps of the root window (ImageMagick's
`import`, as binary PPM, parsed here), so a test can compare exact pixel
values. Test maps are "coded": the colour of map pixel (X, Y)
names X and Y, so any pixel of the map seen on the screen tells which surface
pixel it is, independently of the program's own readout.
"""

import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_W, SCREEN_H = 1024, 768
APP_TITLE = "Vemora"

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child between fork and exec.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class Failure(AssertionError):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns a true value; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------------------
# Pictures


def png_bytes(width, height, rows):
    """An 8-bit RGB PNG; rows are width*3 bytes each."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in rows:
        raw += b"\0" + row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 1)) + chunk(b"IEND", b""))


def code_colour(x, y):
    """Colour of pixel (x, y) of a coded map. Never black, white or grey."""
    return (x & 255, y & 255, 64 + (x >> 8) * 12 + (y >> 8))


def decode_colour(rgb):
    """Surface pixel named by a coded colour, or None."""
    r, g, b = rgb
    if not 64 <= b < 64 + 12 * 12:
        return None
    hx, hy = divmod(b - 64, 12)
    return (hx << 8) | r, (hy << 8) | g


def coded_map_rows(width, height):
    low = bytes(range(256)) * ((width + 255) // 256)
    rows = []
    templates = {}
    for y in range(height):
        hy = y >> 8
        row = templates.get(hy)
        if row is None:
            row = bytearray(width * 3)
            row[0::3] = low[:width]
            row[2::3] = bytes(64 + (x >> 8) * 12 + hy for x in range(width))
            templates[hy] = row
        row[1::3] = bytes([y & 255]) * width
        rows.append(bytes(row))
    return rows


def write_coded_map(path, width, height):
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, coded_map_rows(width, height)))


def write_zero_map(path, width, height):
    """A 16-bit RGBA PNG whose every sample is 0, written in well under a second
    however large: one row compressed with a full flush (so that it stands on
    its own, byte aligned and with no reference before it) is repeated for
    every row, then the stream ends with an empty final block and its
    Adler-32, which for all-zero data is a = 1, b = length mod 65521."""
    row_length = 1 + width * 8
    packer = zlib.compressobj(9)
    first = packer.compress(bytes(row_length)) + packer.flush(zlib.Z_FULL_FLUSH)
    header, row = first[:2], first[2:]
    adler = ((height * row_length) % 65521) << 16 | 1
    stream = header + row * height + b"\x03\x00" + struct.pack(">I", adler)

    def write_chunk(f, kind, data):
        f.write(struct.pack(">I", len(data)) + kind)
        f.write(data)
        f.write(struct.pack(">I", zlib.crc32(data, zlib.crc32(kind))))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        write_chunk(f, b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0))
        view = memoryview(stream)
        step = 1 << 20
        for at in range(0, len(stream), step):
            write_chunk(f, b"IDAT", view[at:at + step])
        write_chunk(f, b"IEND", b"")


class Shot:
    """A screen dump: pixel(x, y) -> (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height = width, height
        self._data = data

    @classmethod
    def from_ppm(cls, blob):
        # Binary PPM, 8 bits per channel: "P6 <w> <h> 255" and one whitespace.
        fields = []
        i = 0
        while len(fields) < 4:
            while blob[i:i + 1].isspace():
                i += 1
            if blob[i:i + 1] == b"#":
                i = blob.index(b"\n", i)
                continue
            j = i
            while not blob[j:j + 1].isspace():
                j += 1
            fields.append(blob[i:j])
            i = j
        check(fields[0] == b"P6" and fields[3] == b"255", f"unexpected screen dump {fields}")
        width, height = int(fields[1]), int(fields[2])
        data = blob[i + 1:i + 1 + width * height * 3]
        check(len(data) == width * height * 3, "short screen dump")
        return cls(width, height, data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self._data[i:i + 3])

    def crop_png(self, x0, y0, w, h):
        rows = [self._data[((y * self.width) + x0) * 3:((y * self.width) + x0 + w) * 3]
                for y in range(y0, y0 + h)]
        return png_bytes(w, h, rows)


# ---------------------------------------------------------------------------
# The X session


# The Wine prefix's settings, chosen so that windows land where the program
# puts them, with sizes that do not depend on the window manager:
# - not decorated: Wine draws the frame and caption itself, inside the X
#   window, which is then exactly the Windows window (the window manager
#   still stacks, focuses and closes it, but adds no frame of its own);
# - a caption 20 pixels high with the 4-pixel sizing frame, the metrics for
#   which a 622 x 428 window has a 614 x 400 client area.
WINE_REGISTRY = r"""REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"

[HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics]
"CaptionHeight"="19"
"BorderWidth"="1"
"""

# Wine's own fonts (package fonts-wine).
WINE_FONTS = "/usr/share/wine/fonts"

# Setting up a fresh prefix takes seconds; on a loaded machine, more.
WINEBOOT_TIMEOUT = 300


class Session:
    """Xvfb + openbox + (optionally) a Wine prefix and the program, torn
    down by close()."""

    def __init__(self, workdir=None, wine=False):
        self._procs = []
        self._own_tmp = None
        self.app = None
        self.app_log = None
        self.wine = wine
        try:
            self._own_tmp = tempfile.mkdtemp(prefix="vemora-e2e-")
            self.tmp = os.path.realpath(self._own_tmp)
            self.workdir = os.path.realpath(workdir) if workdir else os.path.join(self.tmp, "work")
            os.makedirs(self.workdir, exist_ok=True)
            self._start_x()
            if wine:
                self._start_wine()
        except BaseException:
            self.close()
            raise

    # -- processes ----------------------------------------------------------

    def _spawn(self, argv, **kw):
        p = subprocess.Popen(argv, preexec_fn=_die_with_parent, start_new_session=True, **kw)
        self._procs.append(p)
        return p

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        try:
            self._spawn(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp",
                         "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-dpi", "96",
                         "-noreset"],
                        pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                        stderr=open(os.path.join(self.tmp, "xvfb.log"), "wb"))
            os.close(write_fd)
            write_fd = -1
            number = self._read_display_number(read_fd, 15)
        finally:
            if write_fd >= 0:
                os.close(write_fd)
            os.close(read_fd)
        self.display = f":{number}"
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            "NO_AT_BRIDGE": "1",
        }
        # Start with the pointer away from where the window will show, so the
        # caption at start is not already a readout.
        self.x("xdotool", "mousemove", "0", "0")
        self._spawn(["openbox", "--sm-disable"], env=self.env, cwd=home,
                    stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(self.tmp, "openbox.log"), "wb"))
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                   self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   10, "the window manager")

    def _start_wine(self):
        prefix = os.path.join(self.tmp, "wine-prefix")
        os.makedirs(prefix)
        self.env.update({
            "WINEPREFIX": prefix,
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No Mono or Gecko install prompts.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        # In the foreground, so that it is one of this session's processes.
        self._spawn(["wineserver", "--persistent", "--foreground"], env=self.env,
                    stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(self.tmp, "wineserver.log"), "wb"))
        started = time.monotonic()
        with open(os.path.join(self.tmp, "wineboot.log"), "wb") as log:
            r = subprocess.run(["wineboot", "--init"], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT, timeout=WINEBOOT_TIMEOUT)
        check(r.returncode == 0, f"wineboot --init failed ({r.returncode})")
        # Debian's Wine does not look for its own fonts (the Windows
        # program's "MS Sans Serif", the boxes' Tahoma); in the prefix it
        # finds them.
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        if os.path.isdir(WINE_FONTS) and os.path.isdir(fonts):
            for name in os.listdir(WINE_FONTS):
                shutil.copy(os.path.join(WINE_FONTS, name), fonts)
        settings = os.path.join(self.tmp, "settings.reg")
        with open(settings, "w", newline="\r\n") as f:
            f.write(WINE_REGISTRY)
        self.run_wine(["reg", "import", settings], timeout=60)
        self.wine_ready_seconds = time.monotonic() - started

    def run_wine(self, argv, timeout=30, cwd=None):
        """Runs a Windows program to its end; returns its standard output.
        The output goes through files, not pipes: a process that Wine starts
        on the way (the desktop's explorer.exe, when it has to start again)
        inherits them and may outlive the program by far."""
        with tempfile.TemporaryFile(dir=self.tmp) as out, \
                tempfile.TemporaryFile(dir=self.tmp) as err:
            p = subprocess.Popen(["wine"] + list(argv), env=self.env, cwd=cwd or self.workdir,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            try:
                code = p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                raise Failure(f"wine {' '.join(argv)} did not end within {timeout} s")
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        if code != 0:
            raise Failure(f"wine {' '.join(argv)} failed ({code}): "
                          f"{stderr.decode(errors='replace').strip()}")
        return stdout.decode("utf-8", errors="replace")

    @staticmethod
    def _read_display_number(fd, timeout):
        import select
        deadline = time.monotonic() + timeout
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0, "Xvfb did not report a display number")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                part = os.read(fd, 64)
                check(part, "Xvfb exited before it was ready")
                text += part
        return int(text.strip())

    def x(self, *argv, check=True, timeout=10):
        """Runs an X client against this display; returns its standard output."""
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout)
        if check and r.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed ({r.returncode}): "
                          f"{r.stderr.decode(errors='replace').strip()}")
        return r.stdout.decode(errors="replace")

    def start_app(self, binary, args=()):
        self.app_log = os.path.join(self.tmp, "vemora.log")
        argv = (["wine"] if self.wine else []) + [binary] + list(args)
        self.app = self._spawn(argv, cwd=self.workdir, env=self.env,
                               stdin=subprocess.DEVNULL,
                               stdout=open(self.app_log, "wb"), stderr=subprocess.STDOUT)
        return self.app

    def app_output(self):
        if not self.app_log or not os.path.exists(self.app_log):
            return ""
        with open(self.app_log, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.wine and self._procs:
            # Ends every process of the prefix, and the server with them.
            try:
                subprocess.run(["wineserver", "--kill"], env=self.env, timeout=15,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except (OSError, subprocess.TimeoutExpired):
                pass
        for p in reversed(self._procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        self._procs = []
        if self._own_tmp:
            shutil.rmtree(self._own_tmp, ignore_errors=True)
            self._own_tmp = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- windows ------------------------------------------------------------

    def windows(self, name_regex=".*"):
        """Visible top-level client windows whose name matches (search semantics)."""
        out = self.x("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False)
        return [int(w) for w in out.split()]

    def name(self, win):
        out = self.x("xprop", "-id", str(win), "-notype", "_NET_WM_NAME", check=False)
        m = re.match(r'_NET_WM_NAME = "(.*)"\s*$', out, re.S)
        if not m:
            return None
        return re.sub(r'\\(.)', r'\1', m.group(1))

    def window_type(self, win):
        out = self.x("xprop", "-id", str(win), "-notype", "_NET_WM_WINDOW_TYPE", check=False)
        m = re.search(r"_NET_WM_WINDOW_TYPE_(\w+)", out)
        return m.group(1) if m else None

    def geometry(self, win):
        """Client area on the screen: (x, y, width, height)."""
        out = self.x("xwininfo", "-id", str(win))
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"),
                get("Width"), get("Height"))

    def frame_extents(self, win):
        out = self.x("xprop", "-id", str(win), "-notype", "_NET_FRAME_EXTENTS", check=False)
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)

    def top_windows(self):
        """(id, name, type) of every visible window that has a name."""
        result = []
        for w in self.windows("."):
            name = self.name(w)
            if name is not None:
                result.append((w, name, self.window_type(w)))
        return result

    def app_windows(self):
        """Visible windows of the program: (id, name, type). The program is the
        only client besides the window manager, whose windows have no type
        NORMAL/DIALOG with a name here."""
        return [t for t in self.top_windows() if t[2] in ("NORMAL", "DIALOG")]

    def wait_window(self, predicate, timeout, what):
        def find():
            self.check_app_alive()
            hits = [t for t in self.app_windows() if predicate(*t)]
            return hits[0] if hits else None
        return wait_until(find, timeout, what, interval=0.1)

    def wait_main_window(self, timeout=20):
        return self.wait_window(lambda w, n, t: t == "NORMAL", timeout, "the main window")[0]

    def wait_dialog(self, title=None, timeout=10, what=None):
        return self.wait_window(
            lambda w, n, t: t == "DIALOG" and (title is None or n == title),
            timeout, what or f"a box titled {title!r}")[0]

    def wait_gone(self, win, timeout=10, what="the box to close"):
        wait_until(lambda: win not in self.windows("."), timeout, what)

    def dialogs(self):
        return [t for t in self.app_windows() if t[2] == "DIALOG"]

    def check_app_alive(self):
        if self.app is not None and self.app.poll() is not None:
            raise Failure(f"the program ended unexpectedly with code {self.app.returncode}; "
                          f"its output:\n{self.app_output()}")

    def wait_name(self, win, expected, timeout=5):
        wait_until(lambda: self.name(win) == expected, timeout,
                   f"caption {expected!r} (last: {self.name(win)!r})")

    # -- input --------------------------------------------------------------

    def pointer(self):
        out = self.x("xdotool", "getmouselocation", "--shell")
        return tuple(int(re.search(k + r"=(-?\d+)", out).group(1)) for k in ("X", "Y"))

    def move(self, x, y):
        # Not "mousemove --sync": it waits for a movement that never comes
        # when the pointer is already there.
        self.x("xdotool", "mousemove", str(x), str(y))
        wait_until(lambda: self.pointer() == (x, y), 5, f"the pointer to reach {(x, y)}")

    def click(self, x, y, button=1):
        self.move(x, y)
        self.x("xdotool", "click", str(button))

    def activate(self, win):
        self.x("xdotool", "windowactivate", "--sync", str(win), check=False, timeout=5)
        wait_until(lambda: self.x("xdotool", "getactivewindow", check=False).strip() == str(win),
                   5, f"window {win} to take the focus")

    def key(self, *keys, win=None):
        if win is not None:
            self.activate(win)
        self.x("xdotool", "key", "--delay", "30", *keys)

    def type(self, text, win=None):
        if win is not None:
            self.activate(win)
        self.x("xdotool", "type", "--delay", "20", text)

    # -- pictures -----------------------------------------------------------

    def shot(self):
        # Not xwd: its dump of the root window leaves some windows black.
        blob = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, timeout=20, check=True).stdout
        return Shot.from_ppm(blob)

    def save_shot(self, path):
        """Writes a screen dump to path as PNG, for a look at a failure; says
        so, or why not, on standard error."""
        try:
            shot = self.shot()
            with open(path, "wb") as f:
                f.write(shot.crop_png(0, 0, shot.width, shot.height))
            print(f"screenshot: {path}", file=sys.stderr)
        except Exception as e:  # the display may be gone
            print(f"no screenshot: {e}", file=sys.stderr)

    def painted_shot(self, win, timeout=5):
        """A screen dump taken once the window has painted (a fresh window is
        black until it has)."""
        x0, y0, w, ht = self.geometry(win)

        def painted():
            shot = self.shot()
            black = sum(shot.pixel(x, y) == (0, 0, 0)
                        for y in range(y0, y0 + ht, 4) for x in range(x0, x0 + w, 4))
            return shot if black * 2 < len(range(y0, y0 + ht, 4)) * len(range(x0, x0 + w, 4)) \
                else None
        return wait_until(painted, timeout, f"window {win} to paint")

    def colours_in(self, win, top_part=1.0):
        """(strong red pixels, strongly coloured pixels) inside a window, or
        inside its top part only."""
        shot = self.painted_shot(win)
        x0, y0, w, ht = self.geometry(win)
        red = colourful = 0
        for y in range(y0, y0 + int(ht * top_part)):
            for x in range(x0, x0 + w):
                r, g, b = shot.pixel(x, y)
                if max(r, g, b) - min(r, g, b) > 100:
                    colourful += 1
                    if r > 170 and g < 90 and b < 90:
                        red += 1
        return red, colourful

    def has_stop_icon(self, win):
        return self.colours_in(win)[0] >= 40

    def selected_text(self):
        """The text the program holds as the X primary selection."""
        return self.x("xclip", "-o", "-selection", "primary", check=False, timeout=5)

    def has_no_icon(self, win):
        # Every standard message box icon is brightly coloured and stands
        # beside the text, above the buttons (the focused button has a
        # coloured frame of its own).
        return self.colours_in(win, top_part=0.4)[1] == 0

# ---------------------------------------------------------------------------
# Where the map is on the screen


def locate_map(shot, region, min_votes=200, step=3):
    """Screen position of surface pixel (0, 0), found by decoding coded map
    pixels in region (x, y, w, h). Returns (ox, oy) or None."""
    x0, y0, w, h = region
    votes = {}
    for sy in range(max(0, y0), min(shot.height, y0 + h), step):
        for sx in range(max(0, x0), min(shot.width, x0 + w), step):
            d = decode_colour(shot.pixel(sx, sy))
            if d:
                key = (sx - d[0], sy - d[1])
                votes[key] = votes.get(key, 0) + 1
    if not votes:
        return None
    best = max(votes, key=votes.get)
    return best if votes[best] >= min_votes else None


def visible_map_box(shot, origin, region):
    """Bounding box (x0, y0, x1, y1), in screen pixels, inclusive, of the
    screen pixels inside region that show the coded pixel they should."""
    ox, oy = origin
    x0, y0, w, h = region
    xs, ys = [], []
    for sy in range(y0, y0 + h):
        for sx in range(x0, x0 + w, 1 if sy % 16 == 0 else 16):
            if decode_colour(shot.pixel(sx, sy)) == (sx - ox, sy - oy):
                xs.append(sx)
                ys.append(sy)
    check(xs, "no map pixel is visible")
    return min(xs), min(ys), max(xs), max(ys)


def readout(x, y):
    """The caption for surface pixel (x, y), worked out here on its own."""
    wx = (x - 1500) * 2
    wy = (1500 - y) * 2
    return f"{APP_TITLE} - [{wx}.0 {wy}.0]"
